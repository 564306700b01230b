#pragma once

#include <pugixml.hpp>

#include "context.hpp"
#include "csta/event_view.hpp"

namespace mv::csta::detail {

// Reads the body of a monitor event of `type` into `event` by the event's
// field description. Errors go to `context`, as for the message structs.
bool readEventBody(pugi::xml_node root, EventType type, EventView& event, Context& context);

}  // namespace mv::csta::detail
