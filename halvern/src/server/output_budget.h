#pragma once

#include "scheduler.h"

#include <chrono>
#include <cstddef>
#include <functional>

namespace halvern {

// The memory that output waiting for its peers holds, all links together,
// against one limit; and handing that memory back to the system once a link
// that held much of it is dropped. Single-threaded, like the switch.
class OutputBudget {
public:
    using Clock = std::chrono::steady_clock;

    // `overLimit` runs at the next loop turn after the total passes the
    // limit, never inside the send that passed it: it drops links.
    OutputBudget(std::size_t limit, Scheduler& scheduler, std::function<void()> overLimit);
    ~OutputBudget();
    OutputBudget(const OutputBudget&) = delete;
    OutputBudget& operator=(const OutputBudget&) = delete;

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
    std::function<void()> overLimit_;
    std::size_t total_ = 0;
    Scheduler::TimerId checkTimer_ = 0;
    Scheduler::TimerId trimTimer_ = 0;
    Clock::time_point lastTrim_{};
    std::size_t trims_ = 0;
};

}  // namespace halvern
