// The real Pellinor console, logged in through its server dialog, through
// the burst.
#pragma once

#include "switch_process.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellinor::bench {

struct ConsoleResult {
    std::int64_t uiCpuNs = 0;               // the UI thread from the burst's start until it has settled
    std::chrono::nanoseconds wall{};        // the same span in wall-clock time
    std::int64_t idleUiCpuNsPerSecond = 0;  // the UI thread with the console idle and the probe running
    std::chrono::nanoseconds longestGap{};  // the UI loop's longest stall over the burst
    int listPaints = 0;                     // paints of the call list's viewport over the burst
    long uiWakeUps = 0;                     // the UI thread's voluntary context switches over the burst
    std::vector<std::string> messageBoxes;  // whatever the console said meanwhile
};

// Opens the console, logs in to `server` as the console user on the watched
// device, plays `commands` with halvernctl and waits until the list is empty
// again and the burst is over; nothing when the console could not be run
// (`error` says why).
std::optional<ConsoleResult> RunConsoleBurst(const halvern::test::SwitchProcess& phones, const std::string& server,
                                             const std::string& commands, std::string& error);

}  // namespace pellinor::bench
