#pragma once

#include "log_budget.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace halvern {

// A LogBudget per source address: a flood from one address costs a line per
// window, and never silences the lines about another address. The number of
// addresses remembered is bounded; past it the oldest windows are forgotten.
class AddressLogBudget {
public:
    AddressLogBudget(std::size_t linesPerWindow, LogBudget::Clock::duration window, std::size_t maxAddresses = 4096);

    // Whether a line about `address` may be written at `now`; `skipped` as
    // for LogBudget::take.
    bool take(std::string_view address, LogBudget::Clock::time_point now, std::size_t& skipped);

private:
    struct Entry {
        LogBudget budget;
        LogBudget::Clock::time_point last;
    };
    std::size_t lines_;
    LogBudget::Clock::duration window_;
    std::size_t maxAddresses_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace halvern
