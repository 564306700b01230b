/*
 * Grants lines within a window that opens with its first granted line, and counts refusals until
 * the next grant.
 */
#include "log_budget.h"

namespace halvern {

bool LogBudget::take(Clock::time_point now, std::size_t& skipped)
{
    if (used_ == 0 || now - windowStart_ >= window_) {
        windowStart_ = now;
        used_ = 0;
    }
    if (used_ >= lines_) {
        ++skipped_;
        return false;
    }
    ++used_;
    skipped = skipped_;
    skipped_ = 0;
    return true;
}

}  // namespace halvern
