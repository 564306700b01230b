#pragma once

#include <chrono>
#include <functional>

namespace halvern {

// Runs work later on the switch's own thread. The call model uses it for
// robot phones and far ends; tests drive a manual implementation.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

} // namespace halvern
