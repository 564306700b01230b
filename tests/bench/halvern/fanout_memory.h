// One user's fan-out against the switch's output budget: many sessions
// each monitoring one device a great many times, then one call on it.
// Figures only.
#pragma once

#include <cstddef>
#include <string>

namespace halvern::load {

// `sessions` sessions of one user, each with `monitors` monitors on one
// phone and reading normally; one more session makes a call from that
// phone. Prints the events read, the sessions cut and halvernd's peak
// resident memory against `budget` (max_total_queued_output_bytes).
void fanOutMemory(const std::string& halvernd, int sessions, int monitors, std::size_t budget);

}  // namespace halvern::load
