#pragma once

#include "call_event.h"

#include <csta/event_view.hpp>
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
// encoded once per namespace, from views of the call model's strings, and
// each monitor's ID is spliced in between the pieces of that encoding.
class EventFrames {
public:
    // `event` must outlive this.
    explicit EventFrames(const CallEvent& event);

    // The complete frame for monitor `crossRef` in namespace `ns` (empty:
    // the switch's own), as pieces to be sent one after another: the header,
    // the encoding up to the ID, the ID and the rest. Empty when the event
    // cannot be encoded. Valid until the next call.
    std::span<const std::string_view> frameFor(std::string_view crossRef, std::string_view ns);

private:
    struct Encoding {
        std::string ns;
        std::string frame;         // header and document, for the first monitor's ID
        std::size_t idBegin = 0;   // where the cross-reference ID's text starts in the document
        std::size_t idLength = 0;  // 0: no splice; encode each frame whole
    };

    const Encoding& encodingFor(std::string_view crossRef, std::string_view ns);
    // The frame for `crossRef` encoded whole, or empty.
    std::string encode(std::string_view crossRef, std::string_view ns);

    mv::csta::EventView event_;
    std::vector<Encoding> encodings_;  // one per namespace seen; nearly always one
    std::array<char, mv::csta::kFrameHeaderSize> header_{};
    std::array<std::string_view, 4> pieces_;
    std::string whole_;  // a frame encoded whole, for an ID that cannot be spliced
};

}  // namespace halvern
