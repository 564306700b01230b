#pragma once

#include <chrono>
#include <cstddef>

namespace halvern {

// Bounds the lines one source may write: at most `lines` per `window`.
// Lines beyond that are counted, and the count is handed to the first line
// allowed afterwards, so a flood costs a few lines and nothing goes unsaid.
class LogBudget {
public:
    using Clock = std::chrono::steady_clock;

    LogBudget(std::size_t lines, Clock::duration window) : lines_(lines), window_(window) {}

    // Whether a line may be written at `now`. When it may, `skipped` is the
    // number of lines refused since the last one allowed.
    bool take(Clock::time_point now, std::size_t& skipped);

private:
    std::size_t lines_;
    Clock::duration window_;
    Clock::time_point windowStart_{};
    std::size_t used_ = 0;
    std::size_t skipped_ = 0;
};

}  // namespace halvern
