#pragma once

#include <algorithm>
#include <chrono>

namespace halvern {

// The pause before accepting again after accept failed: out of file
// descriptors, for one, fails again at once until a link closes, so the
// listener waits, twice as long after each failure in a row (up to a
// second), rather than spinning.
class AcceptBackoff {
public:
    static constexpr std::chrono::milliseconds kFirst{10};
    static constexpr std::chrono::milliseconds kLongest{1000};

    std::chrono::milliseconds failed()
    {
        next_ = next_.count() == 0 ? kFirst : std::min(next_ * 2, kLongest);
        return next_;
    }
    void succeeded() { next_ = std::chrono::milliseconds{0}; }

private:
    std::chrono::milliseconds next_{0};
};

}  // namespace halvern
