#pragma once

#include "scheduler.h"

#include <chrono>
#include <cstddef>
#include <functional>

namespace halvern {

// The memory that output waiting for its peers holds, all links together,
// against one limit, enforced as output is queued; and handing that memory
// back to the system once a link that held much of it is dropped.
// Single-threaded, like the switch.
class OutputBudget {
public:
    using Clock = std::chrono::steady_clock;

    // `cutLargest` cuts the link holding the most output that can be freed
    // at once and says whether it freed anything. It runs inside a send,
    // before the frame is queued, so it must not call back into sessions
    // there (the link's session learns of it at the next loop turn).
    OutputBudget(std::size_t limit, Scheduler& scheduler, std::function<bool()> cutLargest);
    ~OutputBudget();
    OutputBudget(const OutputBudget&) = delete;
    OutputBudget& operator=(const OutputBudget&) = delete;

    // Before `bytes` more are queued: while they would take the total past
    // the limit, the links holding the most are cut. So the total stays
    // within the limit plus the frame being queued, at every moment.
    void makeRoom(std::size_t bytes);
    void add(std::size_t bytes);
    void release(std::size_t bytes);
    // A link was dropped with `bytes` of output unsent: a big release is
    // handed back to the system, at most once a second (a trim walks the
    // whole heap).
    void dropped(std::size_t bytes);

    std::size_t total() const { return total_; }
    std::size_t limit() const { return limit_; }
    bool exceeded() const { return total_ > limit_; }
    std::size_t trims() const { return trims_; }

private:
    void trim();

    std::size_t limit_;
    Scheduler& scheduler_;
    std::function<bool()> cutLargest_;
    std::size_t total_ = 0;
    Scheduler::TimerId trimTimer_ = 0;
    Clock::time_point lastTrim_{};
    std::size_t trims_ = 0;
};

}  // namespace halvern
