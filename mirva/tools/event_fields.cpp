/*
 * Flattens the record of a monitor event into an EventFields, so that printing and call tracking
 * need not know the layouts in the union. fieldsOf picks the union member by event type and mostly
 * hands it to one of a few templates, which add devices and calls to what callEvent fills in. The
 * result holds pointers into the event, so the event has to outlive it. stateName and causeName
 * turn numbers into words by their position in a table.
 */
#include "event_fields.h"

#include <array>

namespace mirva_tool {
namespace {

// The fields every event of a call has, whatever its type.
template <typename Record>
EventFields callEvent(std::string_view name, const ConnectionID_t& connection, const Record& record)
{
    EventFields fields;
    fields.name = name;
    // Keeps the address, so callers have to pass a member of the event and not a temporary. The
    // same goes for the device references in the templates below.
    fields.connection = &connection;
    fields.localState = record.local_state;
    fields.cause = record.cause;
    return fields;
}

// ServiceInitiated, Held, Retrieved and ConnectionCleared name one device.
template <typename Record>
EventFields withDevice(std::string_view name, const ConnectionID_t& connection, const Record& record,
                       std::string_view deviceKey, const MvEventDeviceID_t& device)
{
    EventFields fields = callEvent(name, connection, record);
    fields.devices = {{deviceKey, &device}};
    return fields;
}

// Delivered, NetworkReached, Established, Failed, Queued and Diverted share
// the calling, called and last redirection devices.
template <typename Record>
EventFields withParties(std::string_view name, const ConnectionID_t& connection, const Record& record,
                        std::string_view deviceKey, const MvEventDeviceID_t& device)
{
    EventFields fields = callEvent(name, connection, record);
    // The event's own device comes first, under a key that differs by event, then the three shared
    // ones. describeMonitorEvent adds them to its line in this order.
    fields.devices = {{deviceKey, &device},
                      {"calling", &record.calling_device},
                      {"called", &record.called_device},
                      {"redirected-from", &record.last_redirection_device}};
    return fields;
}

// Conferenced and Transferred take up two old calls and leave one. The primary old call becomes
// the connection, the secondary one otherCall, and the resulting call is found only in parties.
// CallBook takes a non-null parties as the sign of such an event.
template <typename Record>
EventFields joined(std::string_view name, const Record& record, const MvEventDeviceID_t& by, std::string_view toKey,
                   const MvEventDeviceID_t& to, const MvConnectionList_t& list)
{
    EventFields fields = callEvent(name, record.primary_old_call, record);
    fields.otherCall = &record.secondary_old_call;
    fields.parties = &list;
    fields.devices = {{"by", &by}, {toKey, &to}};
    return fields;
}

}  // namespace

// eventType selects the union member that is read, so it has to be the type that came with this
// very event. For a type without a case the result is empty, and describeMonitorEvent then prints
// the bare type number.
std::optional<EventFields> fieldsOf(const MvMonitorEvent_t& event, std::uint16_t eventType)
{
    const auto& u = event.u;
    switch (eventType) {
        case MV_EV_SERVICE_INITIATED:
            return withDevice("service-initiated", u.service_initiated.initiated_connection, u.service_initiated,
                              "initiating", u.service_initiated.initiating_device);
        // Lists the calling and called devices only, with no key of its own, so neither device
        // template fits.
        case MV_EV_ORIGINATED: {
            auto fields = callEvent("originated", u.originated.originated_connection, u.originated);
            fields.devices = {{"calling", &u.originated.calling_device}, {"called", &u.originated.called_device}};
            return fields;
        }
        case MV_EV_DELIVERED:
            return withParties("delivered", u.delivered.connection, u.delivered, "alerting",
                               u.delivered.alerting_device);
        case MV_EV_NETWORK_REACHED:
            return withParties("network-reached", u.network_reached.connection, u.network_reached, "trunk",
                               u.network_reached.trunk_used);
        case MV_EV_ESTABLISHED:
            return withParties("established", u.established.established_connection, u.established, "answering",
                               u.established.answering_device);
        case MV_EV_FAILED:
            return withParties("failed", u.failed.failed_connection, u.failed, "failing", u.failed.failing_device);
        case MV_EV_QUEUED: return withParties("queued", u.queued.queued_connection, u.queued, "queue", u.queued.queue);
        case MV_EV_DIVERTED: {
            auto fields =
                withParties("diverted", u.diverted.connection, u.diverted, "diverting", u.diverted.diverting_device);
            // Goes in second, next to the diverting device, which gives diverting,
            // new-destination, calling, called, redirected-from. begin() + 1 is valid because
            // withParties has just put in four devices.
            fields.devices.insert(fields.devices.begin() + 1, {"new-destination", &u.diverted.new_destination});
            return fields;
        }
        case MV_EV_HELD: return withDevice("held", u.held.held_connection, u.held, "holding", u.held.holding_device);
        case MV_EV_RETRIEVED:
            return withDevice("retrieved", u.retrieved.retrieved_connection, u.retrieved, "retrieving",
                              u.retrieved.retrieving_device);
        case MV_EV_CONNECTION_CLEARED:
            return withDevice("connection-cleared", u.connection_cleared.dropped_connection, u.connection_cleared,
                              "releasing", u.connection_cleared.releasing_device);
        // Built without callEvent, so localState stays MV_CS_NONE and no state is printed.
        // CallBook recognises the event by this name and drops the whole call, so the two
        // spellings have to match.
        case MV_EV_CALL_CLEARED: {
            EventFields fields;
            fields.name = "call-cleared";
            fields.connection = &u.call_cleared.cleared_call;
            fields.cause = u.call_cleared.cause;
            return fields;
        }
        case MV_EV_CONFERENCED:
            return joined("conferenced", u.conferenced, u.conferenced.conferencing_device, "added",
                          u.conferenced.added_party, u.conferenced.conf_connections);
        case MV_EV_TRANSFERRED:
            return joined("transferred", u.transferred, u.transferred.transferring_device, "to",
                          u.transferred.transferred_to_device, u.transferred.transferred_connections);
        // This concerns the monitor and not a call: connection stays null, and users of the fields
        // have to test it first.
        case MV_EV_MONITOR_ENDED: {
            EventFields fields;
            fields.name = "monitor-ended";
            fields.cause = u.monitor_ended.cause;
            return fields;
        }
        default: return std::nullopt;
    }
}

// The value is the index into the table, so the order of the names has to follow the enum: 0 gives
// null, 3 gives connected. A negative value, or 7 and above, gives an empty view, for which
// addNamed prints the number instead.
std::string_view stateName(MvLocalConnectionState_t state)
{
    static constexpr std::array<std::string_view, 7> kNames = {"null", "initiated", "alerting", "connected",
                                                               "held", "queued",    "fail"};
    if (state >= 0 && static_cast<std::size_t>(state) < kNames.size()) {
        return kNames[static_cast<std::size_t>(state)];
    }
    return {};
}

// Works like stateName: 0 gives other, 8 gives busy and 18 single-step-transfer. A further cause
// needs its name at the index equal to its value and a larger array size.
std::string_view causeName(MvEventCause_t cause)
{
    static constexpr std::array<std::string_view, 19> kNames = {"other",
                                                                "new-call",
                                                                "make-call",
                                                                "normal-clearing",
                                                                "transfer",
                                                                "conference",
                                                                "redirected",
                                                                "call-forward",
                                                                "busy",
                                                                "no-answer",
                                                                "call-cancelled",
                                                                "destination-not-obtainable",
                                                                "network-congestion",
                                                                "resources-not-available",
                                                                "trunks-busy",
                                                                "call-pickup",
                                                                "network-signal",
                                                                "alternate",
                                                                "single-step-transfer"};
    if (cause >= 0 && static_cast<std::size_t>(cause) < kNames.size()) {
        return kNames[static_cast<std::size_t>(cause)];
    }
    return {};
}

}  // namespace mirva_tool
