#pragma once

#include "call_event.h"

#include <cstddef>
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
    // the switch's own); empty when the event cannot be encoded.
    std::string frameFor(std::string_view crossRef, std::string_view ns);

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
};

}  // namespace halvern
