/*
 * Keeps a running total of queued bytes, cuts links through a callback when more bytes would pass
 * the limit, and after a big drop sets one timer that returns freed heap memory to the system.
 */
#include "output_budget.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace halvern {
namespace {

// Smaller releases are left to the allocator's own reuse.
constexpr std::size_t kTrimAfterBytes = std::size_t{1} << 20;
constexpr auto kTrimInterval = std::chrono::seconds(1);

}  // namespace

OutputBudget::OutputBudget(std::size_t limit, Scheduler& scheduler, std::function<bool()> cutLargest)
    : limit_(limit), scheduler_(scheduler), cutLargest_(std::move(cutLargest))
{}

OutputBudget::~OutputBudget() { scheduler_.cancel(trimTimer_); }

void OutputBudget::makeRoom(std::size_t bytes)
{
    // The total is read again after each cut, so a cut must lead to release() before it returns;
    // false ends the loop even above the limit.
    while (total_ + bytes > limit_ && cutLargest_()) {
    }
}

void OutputBudget::add(std::size_t bytes) { total_ += bytes; }

void OutputBudget::release(std::size_t bytes) { total_ -= bytes < total_ ? bytes : total_; }

void OutputBudget::dropped(std::size_t bytes)
{
    release(bytes);
    if (bytes < kTrimAfterBytes || trimTimer_ != 0) {
        return;
    }
    const auto now = Clock::now();
    // With the last trim 300 ms ago this waits 700 ms; drops in the meantime share the pending
    // timer.
    const auto wait = lastTrim_ == Clock::time_point{} || now - lastTrim_ >= kTrimInterval
                          ? std::chrono::milliseconds(0)
                          : std::chrono::duration_cast<std::chrono::milliseconds>(kTrimInterval - (now - lastTrim_));
    trimTimer_ = scheduler_.after(wait, [this] {
        trimTimer_ = 0;
        trim();
    });
}

void OutputBudget::trim()
{
    lastTrim_ = Clock::now();
    ++trims_;
#if defined(__GLIBC__)
    malloc_trim(0);  // glibc keeps freed small blocks otherwise, at the peak
#endif
}

}  // namespace halvern
