#pragma once

// What loopback TCP on this machine carries when nothing but framing runs:
// the physical ceiling the switch's event rate is measured against, taken
// in the same run so that the ratio compares across machines.

#include <cstddef>
#include <string>

namespace halvern::load {

struct LoopbackAnchor {
    std::size_t frameBytes = 0;
    double batchedFramesPerSecond = 0;   // frames gathered into 64 KiB writes
    double perFrameFramesPerSecond = 0;  // one write per frame
};

// A frame of the switch's typical event: a Delivered to a monitor.
std::string typicalEventFrame();

// A writer sends `frame` over loopback for about `seconds` in each mode; a
// reader on another thread counts the frames by their length headers alone.
LoopbackAnchor measureLoopbackAnchor(const std::string& frame, double seconds);

}  // namespace halvern::load
