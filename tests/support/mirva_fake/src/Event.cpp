/*
 * Builds test events as a fixed record plus optional connection entries and padding, and lays them
 * out as bytes in a reader's buffer. The confirmation builders set class, type and invoke ID and
 * then fill one part of the body. The monitor-event builders other than MonitorEnded collect their
 * values in Parts and go through Monitor, which places them with the field descriptions the
 * library uses. Entries stay in their own vector until CopyTo, because the address the list must
 * point to is known only then. Entries should be added before padding, since PaddedTo counts those
 * present at the time.
 */
#include <mirva_fake/Event.h>

#include <winlayer/fixed_text.h>

#include <csta/event_fields.hpp>
#include <event_records.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace mirva_fake {

namespace {

// Starting point of the call-control confirmations. Everything but class, type and invoke ID stays
// zero, so builders with nothing more to report return its result unchanged.
Event CallConf(uint16_t type, InvokeID_t invokeID)
{
    Event event(MV_CLASS_CALL_CONFIRMATION, type);
    event.Record().body.call_confirmation.invoke_id = invokeID;
    return event;
}

// The parts of a monitor event, by the role each plays in the event's
// description.
struct Parts {
    // Whatever a builder leaves out keeps these defaults: a zeroed connection, or a device with
    // status MV_ID_NOT_KNOWN. The builders name members with designated initialisers, which must
    // follow the order of declaration here, so reordering the members breaks them.
    ConnectionID_t subject{};
    ConnectionID_t secondaryOldCall{};
    MvEventDeviceID_t subjectDevice = NotProvided();
    MvEventDeviceID_t otherDevice = NotProvided();
    MvEventDeviceID_t callingDevice = NotProvided();
    MvEventDeviceID_t calledDevice = NotProvided();
    MvEventDeviceID_t lastRedirectionDevice = NotProvided();

    // Any role without a case of its own yields the subject's device, so a new device role needs a
    // case here as well as a member.
    const MvEventDeviceID_t& Device(mv::csta::Role role) const
    {
        switch (role) {
            case mv::csta::Role::otherDevice: return otherDevice;
            case mv::csta::Role::callingDevice: return callingDevice;
            case mv::csta::Role::calledDevice: return calledDevice;
            case mv::csta::Role::lastRedirectionDevice: return lastRedirectionDevice;
            default: return subjectDevice;
        }
    }
};

// The record of a monitor event, filled as the library fills it: each part
// where the event's description and the library's record table put its
// role. Local state and cause are not reported.
Event Monitor(mv::csta::EventType type, CSTAMonitorCrossRefID_t xref, const Parts& parts)
{
    // The type 0 is a placeholder; the lambda below replaces it with the number found in the
    // record table.
    Event event(MV_CLASS_MONITOR_EVENT, 0);
    CSTAEvent_t& record = event.Record();
    record.body.monitor_event.monitor_xref = xref;
    // fields.record is a pointer to member that selects this event's own record inside u. The
    // lambda is generic because the type of that description can differ from one event type to the
    // next.
    mirva::records::withRecordFields(type, [&](const auto& fields) {
        record.header.event_type = fields.eventType;
        mirva::records::forEachField(
            type, fields, record.body.monitor_event.u.*fields.record,
            [&](const mv::csta::EventField& field, auto& slot) {
                using Slot = std::remove_cvref_t<decltype(slot)>;
                // The slot's type picks the branch at compile time, since an assignment that suits
                // one slot type would not compile for another. The reference has to be stripped
                // from decltype(slot) first, or none of the comparisons would match.
                if constexpr (std::is_same_v<Slot, ConnectionID_t>) {
                    // An event can hold two connections, as a conference does: the one with the
                    // subject role gets the primary call, and any other gets the secondary old
                    // call.
                    slot = field.role == mv::csta::Role::subject ? parts.subject : parts.secondaryOldCall;
                } else if constexpr (std::is_same_v<Slot, MvEventDeviceID_t>) {
                    slot = parts.Device(field.role);
                } else if constexpr (std::is_same_v<Slot, int32_t>) {
                    // Both kinds of number share the type int32_t, so the field's kind has to tell
                    // local state from cause. A test that needs other values sets them with Edit.
                    slot = field.kind == mv::csta::FieldKind::localState ? int32_t{MV_CS_NONE} : int32_t{MV_CAUSE_NONE};
                }  // the list's entries are the event's own (WithEntries)
            });
    });
    return event;
}

}  // namespace

// The rest of the record is zero from the member's initialiser, including acs_handle until
// WithHandle sets it.
Event::Event(uint16_t eventClass, uint16_t eventType)
{
    m_record.header.event_class = eventClass;
    m_record.header.event_type = eventType;
}

// Runs the change at once on the stored record. The change may touch the header too, and a new
// class or type then alters whether ListOffset finds a list. An empty function throws
// std::bad_function_call.
Event& Event::Edit(const std::function<void(CSTAEvent_t&)>& change)
{
    change(m_record);
    return *this;
}

Event& Event::WithHandle(ACSHandle_t handle)
{
    m_record.header.acs_handle = handle;
    return *this;
}

// Replaces any earlier entries and leaves m_record alone; CopyTo works out the count and the
// pointer. Padding set before stays as it was, so the event grows by the entries added.
Event& Event::WithEntries(std::vector<MvConnectionListEntry_t> entries)
{
    m_entries = std::move(entries);
    return *this;
}

Event& Event::PaddedTo(std::size_t size)
{
    const std::size_t unpadded = sizeof(CSTAEvent_t) + m_entries.size() * sizeof(MvConnectionListEntry_t);
    // The comparison keeps the unsigned subtraction from wrapping. Padding is worked out afresh
    // from the unpadded size and not added to the earlier padding: for 1000 unpadded bytes,
    // PaddedTo(1200) sets 200 and PaddedTo(900) sets 0.
    m_padding = size > unpadded ? size - unpadded : 0;
    return *this;
}

std::size_t Event::Size() const
{
    // Record, entries and padding follow each other without gaps, the layout that CopyTo writes.
    return sizeof(CSTAEvent_t) + m_entries.size() * sizeof(MvConnectionListEntry_t) + m_padding;
}

std::ptrdiff_t Event::ListOffset() const
{
    // The place of the list is returned as an offset and not as a pointer, because CopyTo patches
    // a byte copy of the record and must leave m_record unchanged.
    const auto* base = reinterpret_cast<const char*>(&m_record);
    const MvConnectionList_t* list = nullptr;
    const uint16_t type = m_record.header.event_type;
    switch (m_record.header.event_class) {
        case MV_CLASS_MONITOR_EVENT:
            if (type == MV_EV_CONFERENCED) {
                list = &m_record.body.monitor_event.u.conferenced.conf_connections;
            }
            if (type == MV_EV_TRANSFERRED) {
                list = &m_record.body.monitor_event.u.transferred.transferred_connections;
            }
            break;
        case MV_CLASS_CALL_CONFIRMATION:
            if (type == MV_CONF_CONFERENCE_CALL) {
                list = &m_record.body.call_confirmation.u.conference_call.connections;
            }
            if (type == MV_CONF_TRANSFER_CALL) {
                list = &m_record.body.call_confirmation.u.transfer_call.connections;
            }
            break;
        default: break;
    }
    // Events of any other class or type give -1. Entries added to them are still copied and
    // counted in the size, but no list refers to them.
    return list == nullptr ? -1 : reinterpret_cast<const char*>(list) - base;
}

void Event::CopyTo(void* buffer, std::size_t capacity) const
{
    // The whole event is assembled here first, so that truncation is a single bounded copy at the
    // end. The zero fill supplies the padding bytes.
    std::vector<unsigned char> bytes(Size(), 0);
    std::memcpy(bytes.data(), &m_record, sizeof m_record);
    // An empty vector may return a null data pointer, which must not be passed to memcpy.
    if (!m_entries.empty()) {
        std::memcpy(bytes.data() + sizeof m_record, m_entries.data(), m_entries.size() * sizeof m_entries[0]);
    }
    const std::ptrdiff_t offset = ListOffset();
    // When the buffer is too small, the list keeps whatever m_record holds, zero unless edited, so
    // a truncated event does not point at entries that were not written.
    if (offset >= 0 && capacity >= bytes.size()) {
        MvConnectionList_t list{};
        list.count = static_cast<int32_t>(m_entries.size());
        // Points into the reader's buffer and not into `bytes`, which is gone when this function
        // returns. Three entries give count 3 and a pointer just past the fixed record; none gives
        // count 0 and null. The pointer holds only as long as that buffer stays in place, so
        // moving the event's bytes elsewhere leaves it referring to the old location.
        list.entries =
            m_entries.empty()
                ? nullptr
                : reinterpret_cast<MvConnectionListEntry_t*>(static_cast<unsigned char*>(buffer) + sizeof m_record);
        // Copied bytewise, since the vector holds raw bytes and not a list object that could be
        // assigned to.
        std::memcpy(bytes.data() + offset, &list, sizeof list);
    }
    // A 900-byte event with a capacity of 600 writes 600 bytes; with a capacity of 2000 it writes
    // 900 and leaves the rest of the buffer untouched.
    std::memcpy(buffer, bytes.data(), std::min(capacity, bytes.size()));
}

ConnectionID_t Connection(int32_t callID, std::string_view device, MvDeviceIDType_t type)
{
    ConnectionID_t connection{};
    connection.call_id = callID;
    winlayer::CopyTextZeroFilled(connection.device_id, device);
    connection.device_id_type = type;
    return connection;
}

MvEventDeviceID_t Provided(std::string_view device)
{
    MvEventDeviceID_t id{};
    winlayer::CopyTextZeroFilled(id.device_id, device);
    id.id_status = MV_ID_PROVIDED;
    return id;
}

// The device text stays zeroed; the status alone says why there is no device.
MvEventDeviceID_t NotProvided(MvDeviceIDStatus_t status)
{
    MvEventDeviceID_t id{};
    id.id_status = status;
    return id;
}

MvConnectionListEntry_t Party(const ConnectionID_t& party, const MvEventDeviceID_t& staticDevice)
{
    // Positional initialisation: the party comes first and its static device second, as
    // MvConnectionListEntry_t declares them.
    return MvConnectionListEntry_t{party, staticDevice};
}

// Carries an error but no invoke ID, as it answers no request. Another eventType puts the same
// body under a different type.
Event StreamFailed(MvErrorCode_t error, uint16_t eventType)
{
    Event event(MV_CLASS_STREAM_UNSOLICITED, eventType);
    event.Record().body.stream_unsolicited.error = error;
    return event;
}

Event OpenStreamConf(InvokeID_t invokeID, std::string_view apiVersion)
{
    Event event = StreamConfirmation(invokeID, MV_CONF_OPEN_STREAM);
    // A reference into the event's own record, so the texts land in the event that is returned.
    // Only the API version can be chosen; the library and server versions are fixed texts.
    MvOpenStreamConf_t& open = event.Record().body.stream_confirmation.u.open_stream;
    winlayer::CopyTextZeroFilled(open.api_version, apiVersion);
    winlayer::CopyTextZeroFilled(open.library_version, "mirva-fake");
    winlayer::CopyTextZeroFilled(open.server_version, "fake");
    return event;
}

// Same class as a successful open, so a reader tells the two apart by type and matches either to
// its request by invoke ID.
Event StreamFailureConf(InvokeID_t invokeID, MvErrorCode_t error)
{
    Event event = StreamConfirmation(invokeID, MV_CONF_STREAM_FAILURE);
    event.Record().body.stream_confirmation.u.failure.error = error;
    return event;
}

Event StreamConfirmation(InvokeID_t invokeID, uint16_t eventType)
{
    Event event(MV_CLASS_STREAM_CONFIRMATION, eventType);
    event.Record().body.stream_confirmation.invoke_id = invokeID;
    return event;
}

// The cross-reference given here is the one to pass to the monitor-event builders for events that
// belong to this monitor.
Event MonitorConf(InvokeID_t invokeID, CSTAMonitorCrossRefID_t monitorXref)
{
    Event event = CallConf(MV_CONF_MONITOR, invokeID);
    event.Record().body.call_confirmation.u.monitor.monitor_xref = monitorXref;
    return event;
}

Event MakeCallConf(InvokeID_t invokeID, const ConnectionID_t& newCall)
{
    Event event = CallConf(MV_CONF_MAKE_CALL, invokeID);
    event.Record().body.call_confirmation.u.make_call.new_call = newCall;
    return event;
}

Event AnswerCallConf(InvokeID_t invokeID) { return CallConf(MV_CONF_ANSWER_CALL, invokeID); }
Event ClearConnectionConf(InvokeID_t invokeID) { return CallConf(MV_CONF_CLEAR_CONNECTION, invokeID); }
Event HoldCallConf(InvokeID_t invokeID) { return CallConf(MV_CONF_HOLD_CALL, invokeID); }
Event RetrieveCallConf(InvokeID_t invokeID) { return CallConf(MV_CONF_RETRIEVE_CALL, invokeID); }

Event ConferenceCallConf(InvokeID_t invokeID, const ConnectionID_t& newCall,
                         std::vector<MvConnectionListEntry_t> entries)
{
    Event event = CallConf(MV_CONF_CONFERENCE_CALL, invokeID);
    event.Record().body.call_confirmation.u.conference_call.new_call = newCall;
    // WithEntries returns an lvalue reference, so without std::move the return would copy the
    // event and its vector. The result is built by value before the local is destroyed.
    return std::move(event.WithEntries(std::move(entries)));
}

Event TransferCallConf(InvokeID_t invokeID, const ConnectionID_t& newCall, std::vector<MvConnectionListEntry_t> entries)
{
    Event event = CallConf(MV_CONF_TRANSFER_CALL, invokeID);
    event.Record().body.call_confirmation.u.transfer_call.new_call = newCall;
    return std::move(event.WithEntries(std::move(entries)));
}

// One failure form serves every call-control request; the invoke ID is what ties it to the request
// that failed.
Event CallFailureConf(InvokeID_t invokeID, MvErrorCode_t error)
{
    Event event = CallConf(MV_CONF_CALL_FAILURE, invokeID);
    event.Record().body.call_confirmation.u.failure.error = error;
    return event;
}

// CallConf takes the type first, so the two arguments change places here.
Event CallConfirmation(InvokeID_t invokeID, uint16_t eventType) { return CallConf(eventType, invokeID); }

using Type = mv::csta::EventType;

Event ServiceInitiated(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& initiated,
                       const MvEventDeviceID_t& initiating)
{
    return Monitor(Type::serviceInitiated, xref, {.subject = initiated, .subjectDevice = initiating});
}

// Names no subject device, so a field that asks for it reports MV_ID_NOT_KNOWN.
Event Originated(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& originated, const MvEventDeviceID_t& calling,
                 const MvEventDeviceID_t& called)
{
    return Monitor(Type::originated, xref, {.subject = originated, .callingDevice = calling, .calledDevice = called});
}

Event Delivered(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& connection, const MvEventDeviceID_t& alerting,
                const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called,
                const MvEventDeviceID_t& lastRedirection)
{
    return Monitor(Type::delivered, xref,
                   {.subject = connection,
                    .subjectDevice = alerting,
                    .callingDevice = calling,
                    .calledDevice = called,
                    .lastRedirectionDevice = lastRedirection});
}

// The trunk takes the subject-device role, the one that the alerting device has in Delivered and
// the answering device in Established.
Event NetworkReached(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& connection, const MvEventDeviceID_t& trunkUsed,
                     const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called,
                     const MvEventDeviceID_t& lastRedirection)
{
    return Monitor(Type::networkReached, xref,
                   {.subject = connection,
                    .subjectDevice = trunkUsed,
                    .callingDevice = calling,
                    .calledDevice = called,
                    .lastRedirectionDevice = lastRedirection});
}

Event Established(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& established, const MvEventDeviceID_t& answering,
                  const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called,
                  const MvEventDeviceID_t& lastRedirection)
{
    return Monitor(Type::established, xref,
                   {.subject = established,
                    .subjectDevice = answering,
                    .callingDevice = calling,
                    .calledDevice = called,
                    .lastRedirectionDevice = lastRedirection});
}

Event Held(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& held, const MvEventDeviceID_t& holding)
{
    return Monitor(Type::held, xref, {.subject = held, .subjectDevice = holding});
}

Event Retrieved(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& retrieved, const MvEventDeviceID_t& retrieving)
{
    return Monitor(Type::retrieved, xref, {.subject = retrieved, .subjectDevice = retrieving});
}

// The new destination travels as otherDevice, the role that also carries the added party of a
// conference and the target of a transfer.
Event Diverted(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& connection, const MvEventDeviceID_t& diverting,
               const MvEventDeviceID_t& newDestination, const MvEventDeviceID_t& calling,
               const MvEventDeviceID_t& called, const MvEventDeviceID_t& lastRedirection)
{
    return Monitor(Type::diverted, xref,
                   {.subject = connection,
                    .subjectDevice = diverting,
                    .otherDevice = newDestination,
                    .callingDevice = calling,
                    .calledDevice = called,
                    .lastRedirectionDevice = lastRedirection});
}

Event ConnectionCleared(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& dropped, const MvEventDeviceID_t& releasing)
{
    return Monitor(Type::connectionCleared, xref, {.subject = dropped, .subjectDevice = releasing});
}

// Only the connection is given; any device field in the record reports MV_ID_NOT_KNOWN.
Event CallCleared(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& cleared)
{
    return Monitor(Type::callCleared, xref, {.subject = cleared});
}

Event Conferenced(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& primaryOld, const ConnectionID_t& secondaryOld,
                  const MvEventDeviceID_t& conferencing, const MvEventDeviceID_t& addedParty,
                  std::vector<MvConnectionListEntry_t> entries)
{
    Event event = Monitor(Type::conferenced, xref,
                          {.subject = primaryOld,
                           .secondaryOldCall = secondaryOld,
                           .subjectDevice = conferencing,
                           .otherDevice = addedParty});
    // The entries do not pass through Monitor. CopyTo links them to the record by the event type
    // that Monitor has set, so changing that type afterwards with Edit would detach them.
    return std::move(event.WithEntries(std::move(entries)));
}

// Filled like Conferenced, with the transferring device as subject device. An empty entries vector
// is accepted and yields a list with count 0 and a null pointer.
Event Transferred(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& primaryOld, const ConnectionID_t& secondaryOld,
                  const MvEventDeviceID_t& transferring, const MvEventDeviceID_t& transferredTo,
                  std::vector<MvConnectionListEntry_t> entries)
{
    Event event = Monitor(Type::transferred, xref,
                          {.subject = primaryOld,
                           .secondaryOldCall = secondaryOld,
                           .subjectDevice = transferring,
                           .otherDevice = transferredTo});
    return std::move(event.WithEntries(std::move(entries)));
}

Event Failed(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& failed, const MvEventDeviceID_t& failing,
             const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called)
{
    return Monitor(Type::failed, xref,
                   {.subject = failed, .subjectDevice = failing, .callingDevice = calling, .calledDevice = called});
}

Event Queued(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& queued, const MvEventDeviceID_t& queue,
             const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called)
{
    return Monitor(Type::queued, xref,
                   {.subject = queued, .subjectDevice = queue, .callingDevice = calling, .calledDevice = called});
}

// Written directly and not through Monitor, which would put MV_CAUSE_NONE in a cause field; here
// the caller chooses the cause.
Event MonitorEnded(CSTAMonitorCrossRefID_t xref, MvEventCause_t cause)
{
    Event event(MV_CLASS_MONITOR_EVENT, MV_EV_MONITOR_ENDED);
    event.Record().body.monitor_event.monitor_xref = xref;
    event.Record().body.monitor_event.u.monitor_ended.cause = cause;
    return event;
}

Event Raw(uint16_t eventClass, uint16_t eventType) { return Event(eventClass, eventType); }

}  // namespace mirva_fake
