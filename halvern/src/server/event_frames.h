#pragma once

#include "call_event.h"

#include <csta/framing.hpp>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvern {

// One event's frames for the monitors it goes to. Each monitor's frame
// differs from another's only in the cross-reference ID (and in the CSTA
// namespace, for a monitor started in another edition), so the event is
// encoded once per namespace and each monitor's ID is spliced into a copy
// of that encoding.
class EventFrames {
public:
    explicit EventFrames(const CallEvent& event) : event_(event) {}

    // The complete frame for monitor `crossRef` in namespace `ns` (empty:
    // the switch's own), as pieces to be sent one after another: the header,
    // the encoding up to the ID, the ID and the rest. Empty when the event
    // cannot be encoded. Valid until the next call.
    std::span<const std::string_view> frameFor(std::string_view crossRef, std::string_view ns);

private:
    struct View {
        std::string ns;
        std::string body;          // the document, without the frame header
        std::size_t idBegin = 0;   // where the cross-reference ID's text starts
        std::size_t idLength = 0;  // 0: no splice; encode each frame whole
    };

    const View& viewFor(std::string_view crossRef, std::string_view ns);

    const CallEvent& event_;
    std::vector<View> views_;  // one per namespace seen; nearly always one
    std::array<char, mv::csta::kFrameHeaderSize> header_{};
    std::array<std::string_view, 4> pieces_;
    std::string whole_;  // a frame encoded whole, for an ID that cannot be spliced
};

}  // namespace halvern
