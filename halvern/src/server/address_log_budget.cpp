/*
 * Limits log lines by giving each address its own LogBudget, made on first use. A sweep for idle
 * addresses runs only when a new address finds the table full.
 */
#include "address_log_budget.h"

namespace halvern {

AddressLogBudget::AddressLogBudget(std::size_t linesPerWindow, LogBudget::Clock::duration window,
                                   std::size_t maxAddresses)
    : lines_(linesPerWindow), window_(window), maxAddresses_(maxAddresses)
{}

bool AddressLogBudget::take(std::string_view address, LogBudget::Clock::time_point now, std::size_t& skipped)
{
    auto it = entries_.find(std::string(address));
    if (it == entries_.end()) {
        if (entries_.size() >= maxAddresses_) {
            // Addresses quiet for a whole window have nothing left to report.
            for (auto e = entries_.begin(); e != entries_.end();) {
                // With a 10 s window, an address last seen exactly 10 s ago is dropped.
                e = now - e->second.last >= window_ ? entries_.erase(e) : std::next(e);
            }
            if (entries_.size() >= maxAddresses_) {
                entries_.clear();
            }
        }
        it = entries_.emplace(std::string(address), Entry{LogBudget(lines_, window_), now}).first;
    }
    // Updated even if the line is then refused, so an address that keeps flooding does not look
    // quiet to the sweep.
    it->second.last = now;
    return it->second.budget.take(now, skipped);
}

}  // namespace halvern
