// Window timers: WM_TIMER with the timer's ID in wParam, or a call of the
// timer procedure. A timer that is killed before it falls due never fires.
#include "internal.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace winlayer {
namespace {

using Clock = std::chrono::steady_clock;
using Key = std::pair<HWND, UINT_PTR>;

struct Timer {
    std::chrono::milliseconds interval;
    Clock::time_point due;
    TIMERPROC procedure;
    std::uint64_t generation;
};

struct Timers {
    std::mutex mutex;
    std::map<Key, Timer> timers;
    std::uint64_t nextGeneration = 0;
    UINT_PTR nextThreadTimerID = 0x7000;
};

Timers& TheTimers()
{
    static Timers timers;
    return timers;
}

}  // namespace

namespace detail {

void KillTimersOf(HWND hwnd)
{
    Timers& t = TheTimers();
    std::lock_guard lock(t.mutex);
    std::erase_if(t.timers, [hwnd](const auto& entry) { return entry.first.first == hwnd; });
}

std::size_t FireDueTimers()
{
    Timers& t = TheTimers();
    std::vector<std::pair<Key, std::uint64_t>> due;
    const auto now = Clock::now();
    {
        std::lock_guard lock(t.mutex);
        for (const auto& [key, timer] : t.timers) {
            if (timer.due <= now) {
                due.emplace_back(key, timer.generation);
            }
        }
    }
    std::size_t fired = 0;
    for (const auto& [key, generation] : due) {
        TIMERPROC procedure = nullptr;
        {
            // Killed or replaced by an earlier handler of this round: skip it.
            std::lock_guard lock(t.mutex);
            auto it = t.timers.find(key);
            if (it == t.timers.end() || it->second.generation != generation || it->second.due > Clock::now()) {
                continue;
            }
            it->second.due = Clock::now() + it->second.interval;
            procedure = it->second.procedure;
        }
        const auto [hwnd, id] = key;
        if (procedure != nullptr) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
            procedure(hwnd, WM_TIMER, id, static_cast<DWORD>(ms.count()));
        } else {
            SendMessage(hwnd, WM_TIMER, id, 0);
        }
        ++fired;
    }
    return fired;
}

}  // namespace detail

std::optional<std::chrono::milliseconds> TimeUntilNextTimer()
{
    Timers& t = TheTimers();
    std::lock_guard lock(t.mutex);
    if (t.timers.empty()) {
        return std::nullopt;
    }
    auto earliest = Clock::time_point::max();
    for (const auto& entry : t.timers) {
        earliest = std::min(earliest, entry.second.due);
    }
    const auto left = earliest - Clock::now();
    if (left <= Clock::duration::zero()) {
        return std::chrono::milliseconds(0);
    }
    // Rounded up, so that a loop waking after this time finds the timer due.
    return std::chrono::ceil<std::chrono::milliseconds>(left);
}

}  // namespace winlayer

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    using namespace winlayer;
    if (hwnd != nullptr && !IsWindow(hwnd)) {
        return 0;
    }
    if (hwnd == nullptr && proc == nullptr) {
        return 0;  // nobody to tell
    }
    Timers& t = TheTimers();
    UINT_PTR result = 0;
    {
        std::lock_guard lock(t.mutex);
        if (hwnd == nullptr) {
            id = ++t.nextThreadTimerID;  // a timer without window gets a fresh ID
        }
        const std::chrono::milliseconds interval(std::max<UINT>(elapseMs, 1));
        t.timers[{hwnd, id}] = Timer{interval, Clock::now() + interval, proc, ++t.nextGeneration};
        result = hwnd == nullptr ? id : (id != 0 ? id : 1);
    }
    detail::WakeUp();
    return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    using namespace winlayer;
    Timers& t = TheTimers();
    std::lock_guard lock(t.mutex);
    return t.timers.erase({hwnd, id}) != 0 ? TRUE : FALSE;
}
