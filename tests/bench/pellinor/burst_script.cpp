/*
 * Builds the burst as one string: each batch places all its calls before it hangs up the first, so
 * the calls of a batch stand at the same time.
 */
#include "burst_script.h"

namespace pellinor::bench {

std::string BurstCommands(int batches, int callsPerBatch)
{
    // The callers are 202, 203, ...: internal numbers of the test switch.
    constexpr int kFirstCaller = 202;
    std::string commands;
    const auto add = [&commands](const std::string& command) {
        // One batch of two calls gives "call 202 201; call 203 201; hangup 202; hangup 203".
        if (!commands.empty()) {
            commands += "; ";
        }
        commands += command;
    };
    for (int batch = 0; batch < batches; ++batch) {
        for (int caller = kFirstCaller; caller < kFirstCaller + callsPerBatch; ++caller) {
            add("call " + std::to_string(caller) + " " + kWatchedDevice);
        }
        for (int caller = kFirstCaller; caller < kFirstCaller + callsPerBatch; ++caller) {
            add("hangup " + std::to_string(caller));
        }
    }
    return commands;
}

}  // namespace pellinor::bench
