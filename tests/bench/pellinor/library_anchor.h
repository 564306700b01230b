// The anchor: the client library alone, read as the consoles read it, over
// the same burst.
#pragma once

#include "switch_process.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pellinor::bench {

struct AnchorResult {
    std::int64_t events = 0;
    std::int64_t processCpuNs = 0;  // the library's thread and the reader together
    std::int64_t readerCpuNs = 0;   // the reading thread alone
};

// Logs in to `server` as the console user, watches the device and reads
// every event of the burst that `commands` plays; nothing when the stream
// or the burst failed (`error` says why).
std::optional<AnchorResult> RunLibraryAnchor(const halvern::test::SwitchProcess& phones, const std::string& server,
                                             const std::string& commands, std::string& error);

}  // namespace pellinor::bench
