// The posted-message queue, the wake-up hook and the minimal loop.
#include "internal.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace winlayer {
namespace {

struct PostedMessage {
    std::uint64_t sequence;
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<PostedMessage> messages;
    std::uint64_t lastSequence = 0;
    std::uint64_t wakeCount = 0;

    // Held while the hook runs, so that removing the hook waits for calls in flight.
    std::mutex hookMutex;
    std::function<void()> hook;
};

Queue& TheQueue()
{
    static Queue queue;
    return queue;
}

std::uint64_t LastSequence()
{
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return q.lastSequence;
}

// Takes the oldest message if it was posted no later than `upTo`; tells
// whether more messages wait behind it.
bool PopUpTo(std::uint64_t upTo, PostedMessage& out, bool& moreWaiting)
{
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    if (q.messages.empty() || q.messages.front().sequence > upTo) {
        return false;
    }
    out = q.messages.front();
    q.messages.pop_front();
    moreWaiting = !q.messages.empty();
    return true;
}

std::uint64_t WakeCount()
{
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return q.wakeCount;
}

}  // namespace

namespace detail {

void WakeUp()
{
    Queue& q = TheQueue();
    {
        std::lock_guard lock(q.mutex);
        ++q.wakeCount;
    }
    q.wake.notify_all();
    std::lock_guard hookLock(q.hookMutex);
    if (q.hook) {
        q.hook();
    }
}

void DiscardMessagesFor(HWND hwnd)
{
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    std::erase_if(q.messages, [hwnd](const PostedMessage& m) { return m.hwnd == hwnd; });
}

}  // namespace detail

void SetWakeUpHook(std::function<void()> hook)
{
    Queue& q = TheQueue();
    std::lock_guard hookLock(q.hookMutex);
    q.hook = std::move(hook);
}

std::size_t DispatchPending()
{
    // Only what was queued on entry: a handler that keeps posting cannot
    // starve the caller's loop. A nested call takes its own snapshot.
    const std::uint64_t upTo = LastSequence();
    std::size_t delivered = 0;
    PostedMessage m{};
    bool moreWaiting = false;
    while (PopUpTo(upTo, m, moreWaiting)) {
        if (moreWaiting) {
            // The handler may run a nested loop (a message box): it must be
            // woken for the messages behind this one.
            detail::WakeUp();
        }
        // A window destroyed meanwhile has no procedure: its message is dropped.
        if (WindowProcedure* procedure = ProcedureOf(m.hwnd)) {
            procedure->HandleMessage(m.hwnd, m.message, m.wParam, m.lParam);
            ++delivered;
        }
    }
    return delivered + detail::FireDueTimers();
}

bool RunMessageLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    // `done` may turn true without a message (another thread's flag), so
    // the wait is never longer than this.
    constexpr auto kPollInterval = std::chrono::milliseconds(10);
    for (;;) {
        const std::uint64_t seen = WakeCount();
        DispatchPending();
        if (done()) {
            return true;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        auto wait = std::min<Clock::duration>(deadline - now, kPollInterval);
        if (auto next = TimeUntilNextTimer()) {
            wait = std::min<Clock::duration>(wait, *next);
        }
        Queue& q = TheQueue();
        std::unique_lock lock(q.mutex);
        q.wake.wait_for(lock, wait, [&] { return q.wakeCount != seen; });
    }
}

}  // namespace winlayer

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    using namespace winlayer;
    if (!IsWindow(hwnd)) {
        return FALSE;
    }
    {
        Queue& q = TheQueue();
        std::lock_guard lock(q.mutex);
        q.messages.push_back(PostedMessage{++q.lastSequence, hwnd, message, wParam, lParam});
    }
    detail::WakeUp();
    return TRUE;
}
