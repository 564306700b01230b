// What a monitor event record says, in one shape for every event type: its
// name, the connection it is about, the devices it names, the monitored
// device's connection state and the cause.
#pragma once

#include <mirva/mirva.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace mirva_tool {

struct EventFields {
    std::string_view name;                // "delivered", "connection-cleared", ...
    const ConnectionID_t* connection{};   // the event's subject; null for monitor-ended
    const ConnectionID_t* otherCall{};    // conferenced, transferred: the secondary old call
    const MvConnectionList_t* parties{};  // conferenced, transferred: the resulting call
    std::vector<std::pair<std::string_view, const MvEventDeviceID_t*>> devices;
    MvLocalConnectionState_t localState = MV_CS_NONE;
    MvEventCause_t cause = MV_CAUSE_NONE;
};

// The fields of a class-4 event of `eventType`; nothing for a type this
// tool does not know (a newer library may add some).
std::optional<EventFields> fieldsOf(const MvMonitorEvent_t& event, std::uint16_t eventType);

std::string_view stateName(MvLocalConnectionState_t state);
std::string_view causeName(MvEventCause_t cause);

}  // namespace mirva_tool
