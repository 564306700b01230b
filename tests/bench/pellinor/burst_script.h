// The burst the benchmark drives: halvernctl's commands for calls that ring
// the watched device in batches and are hung up again.
#pragma once

#include <string>

namespace pellinor::bench {

inline constexpr char kWatchedDevice[] = "201";

// `batches` rounds of `callsPerBatch` phones calling the watched device,
// then hanging up, in one command line for halvernctl. A batch stays under
// the console's ten calls.
std::string BurstCommands(int batches, int callsPerBatch);

}  // namespace pellinor::bench
