#pragma once

#include <string>

#include "csta/event_view.hpp"
#include "csta/framing.hpp"
#include "csta/namespaces.hpp"
#include "csta/result.hpp"

// Monitor events written straight from their views, field by field as the
// event description (event_fields.hpp) lists them, with the same checks and
// the same bytes as encoding the event's message struct. A sender that holds
// its own strings fills an EventView with views of them and needs no struct.
namespace mv::csta {

// Appends the XML document of `event` to `out`; on failure `out` is
// unchanged. A field the event leaves empty is left out where the
// description makes it optional: a device that is optional as a whole
// when it is notSpecified (as reading its absence gives), the connection
// list when it has no item, the state when absent, the cause when it has
// no text.
Status encodeEvent(const EventView& event, std::string& out, Edition edition = Edition::ed4);

// As encodeEvent, as one complete frame with `invokeId` (kEventInvokeId for
// an event the switch sends), appended to `out`.
Status encodeEventFrame(InvokeId invokeId, const EventView& event, std::string& out, const EncodeOptions& options = {});

}  // namespace mv::csta
