#include <mirva_fake/Event.h>

#include <winlayer/fixed_text.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace mirva_fake {

namespace {

Event Monitor(uint16_t type, CSTAMonitorCrossRefID_t xref)
{
    Event event(MV_CLASS_MONITOR_EVENT, type);
    event.Record().body.monitor_event.monitor_xref = xref;
    return event;
}

Event CallConf(uint16_t type, InvokeID_t invokeID)
{
    Event event(MV_CLASS_CALL_CONFIRMATION, type);
    event.Record().body.call_confirmation.invoke_id = invokeID;
    return event;
}

// Local state and cause of the monitor records that have them.
template <class Record>
void Unreported(Record& record)
{
    record.local_state = MV_CS_NONE;
    record.cause = MV_CAUSE_NONE;
}

}  // namespace

Event::Event(uint16_t eventClass, uint16_t eventType)
{
    m_record.header.event_class = eventClass;
    m_record.header.event_type = eventType;
}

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

Event& Event::WithEntries(std::vector<MvConnectionListEntry_t> entries)
{
    m_entries = std::move(entries);
    return *this;
}

Event& Event::PaddedTo(std::size_t size)
{
    const std::size_t unpadded = sizeof(CSTAEvent_t) + m_entries.size() * sizeof(MvConnectionListEntry_t);
    m_padding = size > unpadded ? size - unpadded : 0;
    return *this;
}

std::size_t Event::Size() const
{
    return sizeof(CSTAEvent_t) + m_entries.size() * sizeof(MvConnectionListEntry_t) + m_padding;
}

std::ptrdiff_t Event::ListOffset() const
{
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
    return list == nullptr ? -1 : reinterpret_cast<const char*>(list) - base;
}

void Event::CopyTo(void* buffer, std::size_t capacity) const
{
    std::vector<unsigned char> bytes(Size(), 0);
    std::memcpy(bytes.data(), &m_record, sizeof m_record);
    if (!m_entries.empty()) {
        std::memcpy(bytes.data() + sizeof m_record, m_entries.data(), m_entries.size() * sizeof m_entries[0]);
    }
    const std::ptrdiff_t offset = ListOffset();
    if (offset >= 0 && capacity >= bytes.size()) {
        MvConnectionList_t list{};
        list.count = static_cast<int32_t>(m_entries.size());
        list.entries =
            m_entries.empty()
                ? nullptr
                : reinterpret_cast<MvConnectionListEntry_t*>(static_cast<unsigned char*>(buffer) + sizeof m_record);
        std::memcpy(bytes.data() + offset, &list, sizeof list);
    }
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

MvEventDeviceID_t NotProvided(MvDeviceIDStatus_t status)
{
    MvEventDeviceID_t id{};
    id.id_status = status;
    return id;
}

MvConnectionListEntry_t Party(const ConnectionID_t& party, const MvEventDeviceID_t& staticDevice)
{
    return MvConnectionListEntry_t{party, staticDevice};
}

Event StreamFailed(MvErrorCode_t error, uint16_t eventType)
{
    Event event(MV_CLASS_STREAM_UNSOLICITED, eventType);
    event.Record().body.stream_unsolicited.error = error;
    return event;
}

Event OpenStreamConf(InvokeID_t invokeID, std::string_view apiVersion)
{
    Event event = StreamConfirmation(invokeID, MV_CONF_OPEN_STREAM);
    MvOpenStreamConf_t& open = event.Record().body.stream_confirmation.u.open_stream;
    winlayer::CopyTextZeroFilled(open.api_version, apiVersion);
    winlayer::CopyTextZeroFilled(open.library_version, "mirva-fake");
    winlayer::CopyTextZeroFilled(open.server_version, "fake");
    return event;
}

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
    return std::move(event.WithEntries(std::move(entries)));
}

Event TransferCallConf(InvokeID_t invokeID, const ConnectionID_t& newCall, std::vector<MvConnectionListEntry_t> entries)
{
    Event event = CallConf(MV_CONF_TRANSFER_CALL, invokeID);
    event.Record().body.call_confirmation.u.transfer_call.new_call = newCall;
    return std::move(event.WithEntries(std::move(entries)));
}

Event CallFailureConf(InvokeID_t invokeID, MvErrorCode_t error)
{
    Event event = CallConf(MV_CONF_CALL_FAILURE, invokeID);
    event.Record().body.call_confirmation.u.failure.error = error;
    return event;
}

Event CallConfirmation(InvokeID_t invokeID, uint16_t eventType) { return CallConf(eventType, invokeID); }

Event ServiceInitiated(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& initiated,
                       const MvEventDeviceID_t& initiating)
{
    Event event = Monitor(MV_EV_SERVICE_INITIATED, xref);
    MvServiceInitiatedEvent_t& r = event.Record().body.monitor_event.u.service_initiated;
    r.initiated_connection = initiated;
    r.initiating_device = initiating;
    Unreported(r);
    return event;
}

Event Originated(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& originated, const MvEventDeviceID_t& calling,
                 const MvEventDeviceID_t& called)
{
    Event event = Monitor(MV_EV_ORIGINATED, xref);
    MvOriginatedEvent_t& r = event.Record().body.monitor_event.u.originated;
    r.originated_connection = originated;
    r.calling_device = calling;
    r.called_device = called;
    Unreported(r);
    return event;
}

Event Delivered(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& connection, const MvEventDeviceID_t& alerting,
                const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called,
                const MvEventDeviceID_t& lastRedirection)
{
    Event event = Monitor(MV_EV_DELIVERED, xref);
    MvDeliveredEvent_t& r = event.Record().body.monitor_event.u.delivered;
    r.connection = connection;
    r.alerting_device = alerting;
    r.calling_device = calling;
    r.called_device = called;
    r.last_redirection_device = lastRedirection;
    Unreported(r);
    return event;
}

Event NetworkReached(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& connection, const MvEventDeviceID_t& trunkUsed,
                     const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called,
                     const MvEventDeviceID_t& lastRedirection)
{
    Event event = Monitor(MV_EV_NETWORK_REACHED, xref);
    MvNetworkReachedEvent_t& r = event.Record().body.monitor_event.u.network_reached;
    r.connection = connection;
    r.trunk_used = trunkUsed;
    r.calling_device = calling;
    r.called_device = called;
    r.last_redirection_device = lastRedirection;
    Unreported(r);
    return event;
}

Event Established(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& established, const MvEventDeviceID_t& answering,
                  const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called,
                  const MvEventDeviceID_t& lastRedirection)
{
    Event event = Monitor(MV_EV_ESTABLISHED, xref);
    MvEstablishedEvent_t& r = event.Record().body.monitor_event.u.established;
    r.established_connection = established;
    r.answering_device = answering;
    r.calling_device = calling;
    r.called_device = called;
    r.last_redirection_device = lastRedirection;
    Unreported(r);
    return event;
}

Event Held(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& held, const MvEventDeviceID_t& holding)
{
    Event event = Monitor(MV_EV_HELD, xref);
    MvHeldEvent_t& r = event.Record().body.monitor_event.u.held;
    r.held_connection = held;
    r.holding_device = holding;
    Unreported(r);
    return event;
}

Event Retrieved(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& retrieved, const MvEventDeviceID_t& retrieving)
{
    Event event = Monitor(MV_EV_RETRIEVED, xref);
    MvRetrievedEvent_t& r = event.Record().body.monitor_event.u.retrieved;
    r.retrieved_connection = retrieved;
    r.retrieving_device = retrieving;
    Unreported(r);
    return event;
}

Event Diverted(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& connection, const MvEventDeviceID_t& diverting,
               const MvEventDeviceID_t& newDestination, const MvEventDeviceID_t& calling,
               const MvEventDeviceID_t& called, const MvEventDeviceID_t& lastRedirection)
{
    Event event = Monitor(MV_EV_DIVERTED, xref);
    MvDivertedEvent_t& r = event.Record().body.monitor_event.u.diverted;
    r.connection = connection;
    r.diverting_device = diverting;
    r.new_destination = newDestination;
    r.calling_device = calling;
    r.called_device = called;
    r.last_redirection_device = lastRedirection;
    Unreported(r);
    return event;
}

Event ConnectionCleared(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& dropped, const MvEventDeviceID_t& releasing)
{
    Event event = Monitor(MV_EV_CONNECTION_CLEARED, xref);
    MvConnectionClearedEvent_t& r = event.Record().body.monitor_event.u.connection_cleared;
    r.dropped_connection = dropped;
    r.releasing_device = releasing;
    Unreported(r);
    return event;
}

Event CallCleared(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& cleared)
{
    Event event = Monitor(MV_EV_CALL_CLEARED, xref);
    MvCallClearedEvent_t& r = event.Record().body.monitor_event.u.call_cleared;
    r.cleared_call = cleared;
    r.cause = MV_CAUSE_NONE;
    return event;
}

Event Conferenced(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& primaryOld, const ConnectionID_t& secondaryOld,
                  const MvEventDeviceID_t& conferencing, const MvEventDeviceID_t& addedParty,
                  std::vector<MvConnectionListEntry_t> entries)
{
    Event event = Monitor(MV_EV_CONFERENCED, xref);
    MvConferencedEvent_t& r = event.Record().body.monitor_event.u.conferenced;
    r.primary_old_call = primaryOld;
    r.secondary_old_call = secondaryOld;
    r.conferencing_device = conferencing;
    r.added_party = addedParty;
    Unreported(r);
    return std::move(event.WithEntries(std::move(entries)));
}

Event Transferred(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& primaryOld, const ConnectionID_t& secondaryOld,
                  const MvEventDeviceID_t& transferring, const MvEventDeviceID_t& transferredTo,
                  std::vector<MvConnectionListEntry_t> entries)
{
    Event event = Monitor(MV_EV_TRANSFERRED, xref);
    MvTransferredEvent_t& r = event.Record().body.monitor_event.u.transferred;
    r.primary_old_call = primaryOld;
    r.secondary_old_call = secondaryOld;
    r.transferring_device = transferring;
    r.transferred_to_device = transferredTo;
    Unreported(r);
    return std::move(event.WithEntries(std::move(entries)));
}

Event Failed(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& failed, const MvEventDeviceID_t& failing,
             const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called)
{
    Event event = Monitor(MV_EV_FAILED, xref);
    MvFailedEvent_t& r = event.Record().body.monitor_event.u.failed;
    r.failed_connection = failed;
    r.failing_device = failing;
    r.calling_device = calling;
    r.called_device = called;
    r.last_redirection_device = NotProvided();
    Unreported(r);
    return event;
}

Event Queued(CSTAMonitorCrossRefID_t xref, const ConnectionID_t& queued, const MvEventDeviceID_t& queue,
             const MvEventDeviceID_t& calling, const MvEventDeviceID_t& called)
{
    Event event = Monitor(MV_EV_QUEUED, xref);
    MvQueuedEvent_t& r = event.Record().body.monitor_event.u.queued;
    r.queued_connection = queued;
    r.queue = queue;
    r.calling_device = calling;
    r.called_device = called;
    r.last_redirection_device = NotProvided();
    Unreported(r);
    return event;
}

Event MonitorEnded(CSTAMonitorCrossRefID_t xref, MvEventCause_t cause)
{
    Event event = Monitor(MV_EV_MONITOR_ENDED, xref);
    event.Record().body.monitor_event.u.monitor_ended.cause = cause;
    return event;
}

Event Raw(uint16_t eventClass, uint16_t eventType) { return Event(eventClass, eventType); }

}  // namespace mirva_fake
