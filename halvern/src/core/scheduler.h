#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace halvern {

// Runs work later on the switch's own thread. The call model and the
// sessions use it for robot phones, far ends and session timers; tests drive
// a manual implementation.
class Scheduler {
public:
    using TimerId = std::uint64_t;
    virtual ~Scheduler() = default;
    virtual TimerId after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // Cancelling a timer that already ran, or id 0, does nothing.
    virtual void cancel(TimerId id) = 0;
};

}  // namespace halvern
