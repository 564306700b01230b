#pragma once

#include "load_run.h"

#include <iosfwd>

namespace halvern::load {

// Prints the figures of a run: throughput, latency and the switch's memory.
void printReport(std::ostream& out, const LoadSettings& settings, LoadFigures& figures);

}  // namespace halvern::load
