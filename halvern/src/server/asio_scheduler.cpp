#include "asio_scheduler.h"

namespace halvern {

AsioScheduler::~AsioScheduler()
{
    // cancel() throws only when the reactor itself fails; a destructor must
    // not pass that on, and the timers go with the io_context anyway.
    try {
        for (auto& [id, timer] : timers_) {
            timer->cancel();
        }
    } catch (const std::exception&) {
    }
}

Scheduler::TimerId AsioScheduler::after(std::chrono::milliseconds delay, std::function<void()> work)
{
    const TimerId id = next_++;
    auto timer = std::make_unique<asio::steady_timer>(io_, delay);
    timer->async_wait([this, id, work = std::move(work)](const std::error_code& ec) {
        if (ec) {
            return;  // cancelled; the entry is already gone
        }
        timers_.erase(id);
        work();
    });
    timers_.emplace(id, std::move(timer));
    return id;
}

void AsioScheduler::cancel(TimerId id)
{
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        return;
    }
    // The handler still runs once, with operation_aborted, and touches nothing.
    it->second->cancel();
    timers_.erase(it);
}

}  // namespace halvern
