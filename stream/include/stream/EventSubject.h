// The connection a monitor event is about, and whether it names a call.
// Some switches send connections without a call ID; the library hands them
// on with call ID 0, the mark of a free call-table entry. Such a connection
// names no call the table could hold or find, so the consoles test it before
// they touch the table: stored, it would be a row whose slot counts as free.
#pragma once

#include <mirva/mirva.h>

#include <cstdint>

namespace stream {

// The first connection of the event's record, or null for an event that has
// none (Monitor Ended, and anything unknown). Conferenced and Transferred
// name several calls; their handlers test each connection themselves.
inline const ConnectionID_t* SubjectConnection(uint16_t eventType, const MvMonitorEvent_t& event)
{
    switch (eventType) {
        case MV_EV_SERVICE_INITIATED: return &event.u.service_initiated.initiated_connection;
        case MV_EV_ORIGINATED: return &event.u.originated.originated_connection;
        case MV_EV_DELIVERED: return &event.u.delivered.connection;
        case MV_EV_NETWORK_REACHED: return &event.u.network_reached.connection;
        case MV_EV_ESTABLISHED: return &event.u.established.established_connection;
        case MV_EV_HELD: return &event.u.held.held_connection;
        case MV_EV_RETRIEVED: return &event.u.retrieved.retrieved_connection;
        case MV_EV_DIVERTED: return &event.u.diverted.connection;
        case MV_EV_CALL_CLEARED: return &event.u.call_cleared.cleared_call;
        case MV_EV_CONNECTION_CLEARED: return &event.u.connection_cleared.dropped_connection;
        case MV_EV_FAILED: return &event.u.failed.failed_connection;
        case MV_EV_QUEUED: return &event.u.queued.queued_connection;
        default: return nullptr;
    }
}

// Whether the connection names a call at all.
inline bool HasCallID(const ConnectionID_t& connection) { return connection.call_id != 0; }

// An event about a connection without a call ID: it changes nothing, as for
// a connection that is not in the table.
inline bool IsAboutNoCall(uint16_t eventType, const MvMonitorEvent_t& event)
{
    const ConnectionID_t* subject = SubjectConnection(eventType, event);
    return subject != nullptr && !HasCallID(*subject);
}

// A connection with a call ID but no device: Call Cleared from a switch that
// does not repeat the device. It can match no stored connection whole, so
// the call is cleared by its call ID.
inline bool NamesOnlyTheCall(const ConnectionID_t& connection)
{
    return HasCallID(connection) && connection.device_id[0] == '\0';
}

}  // namespace stream
