#include "record_builder.h"

#include "error_codes.h"

namespace mirva {
namespace {

constexpr std::string_view kLibraryVersion = "MIRVA 1.0";

// The call-number key of a connection the switch names by its device alone.
// A wire call ID never holds the control character, so the keys of the two
// kinds cannot meet.
constexpr char kDeviceKeyMark = '\x01';

std::string DeviceKey(std::string_view device, bool dynamic)
{
    std::string key(1, kDeviceKeyMark);
    key += dynamic ? 'd' : 's';
    key += device;
    return key;
}

// The key under which a connection's call number is kept: its call ID, or
// its device when it has none; nothing when it names neither.
std::optional<std::string> CallKey(const csta::ConnectionID& wire)
{
    if (wire.callID) {
        return *wire.callID;
    }
    if (wire.deviceID) {
        return DeviceKey(*wire.deviceID, wire.dynamic);
    }
    return std::nullopt;
}

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

MvErrorCode_t ErrorCodeOf(const csta::CSTAErrorCode& error)
{
    return CstaErrorCode(csta::toString(error.category), error.reason.text());
}

MvLocalConnectionState_t StateOf(std::optional<csta::LocalConnectionState> state)
{
    using S = csta::LocalConnectionState;
    if (!state) {
        return MV_CS_NONE;
    }
    switch (*state) {
        case S::null: return MV_CS_NULL;
        case S::initiated: return MV_CS_INITIATED;
        case S::alerting: return MV_CS_ALERTING;
        case S::connected: return MV_CS_CONNECTED;
        case S::hold: return MV_CS_HOLD;
        case S::queued: return MV_CS_QUEUED;
        case S::fail: return MV_CS_FAIL;
    }
    return MV_CS_NONE;
}

MvEventCause_t CauseOf(const csta::Cause& cause)
{
    using C = csta::EventCause;
    switch (cause.code()) {
        case C::newCall: return MV_CAUSE_NEW_CALL;
        case C::makeCall: return MV_CAUSE_MAKE_CALL;
        case C::normalClearing: return MV_CAUSE_NORMAL_CLEARING;
        case C::transfer: return MV_CAUSE_TRANSFER;
        case C::conference:
        case C::conferenceCall: return MV_CAUSE_CONFERENCE;
        case C::redirected: return MV_CAUSE_REDIRECTED;
        case C::callForward:
        case C::callForwardBusy:
        case C::callForwardImmediate:
        case C::callForwardNoAnswer: return MV_CAUSE_CALL_FORWARD;
        case C::busy: return MV_CAUSE_BUSY;
        case C::noAnswer:
        case C::callNotAnswered: return MV_CAUSE_NO_ANSWER;
        case C::callCancelled: return MV_CAUSE_CALL_CANCELLED;
        case C::destNotObtainable: return MV_CAUSE_DESTINATION_NOT_OBTAINABLE;
        case C::networkCongestion: return MV_CAUSE_NETWORK_CONGESTION;
        case C::resourcesNotAvailable: return MV_CAUSE_RESOURCES_NOT_AVAILABLE;
        case C::trunksBusy: return MV_CAUSE_TRUNKS_BUSY;
        case C::callPickup: return MV_CAUSE_CALL_PICKUP;
        case C::networkSignal: return MV_CAUSE_NETWORK_SIGNAL;
        case C::alternate: return MV_CAUSE_ALTERNATE;
        case C::singleStepTransfer: return MV_CAUSE_SINGLE_STEP_TRANSFER;
        case C::other: return cause.text().empty() ? MV_CAUSE_NONE : MV_CAUSE_OTHER;
        default: return MV_CAUSE_OTHER;
    }
}

CSTAEvent_t RecordBuilder::Header(std::uint16_t event_class, std::uint16_t type) const
{
    CSTAEvent_t event;
    std::memset(&event, 0, sizeof event);
    event.header.acs_handle = handle_;
    event.header.event_class = event_class;
    event.header.event_type = type;
    return event;
}

bool RecordBuilder::ToRecord(const csta::ConnectionID& wire, ConnectionID_t& record)
{
    record.call_id = 0;
    const auto key = CallKey(wire);
    if (!key || (wire.callID && wire.callID->size() > csta::kMaxIdLength)) {
        return false;
    }
    record.call_id = ids_.calls.ToNumber(*key);
    if (record.call_id == 0) {
        return false;
    }
    calls_in_message_.push_back(record.call_id);
    ids_.devices.ToRecord(wire.deviceID ? std::string_view(*wire.deviceID) : std::string_view(), record.device_id);
    record.device_id_type = wire.dynamic ? MV_DEVICE_DYNAMIC : MV_DEVICE_STATIC;
    return true;
}

void RecordBuilder::ToRecord(const csta::EventDevice& wire, MvEventDeviceID_t& record)
{
    using F = csta::DeviceForm;
    switch (wire.form) {
        case F::deviceIdentifier:
            record.id_status = MV_ID_PROVIDED;
            ids_.devices.ToRecord(wire.id, record.device_id);
            return;
        case F::numberDialed:
            record.id_status = MV_ID_NUMBER_DIALED;
            ids_.devices.ToRecord(wire.id, record.device_id);
            return;
        case F::notKnown: record.id_status = MV_ID_NOT_KNOWN; break;
        case F::restricted: record.id_status = MV_ID_RESTRICTED; break;
        case F::notRequired: record.id_status = MV_ID_NOT_REQUIRED; break;
        case F::notSpecified: record.id_status = MV_ID_NOT_SPECIFIED; break;
    }
    record.device_id[0] = '\0';
}

void RecordBuilder::ToRecord(const std::optional<csta::EventDevice>& wire, MvEventDeviceID_t& record)
{
    if (wire) {
        ToRecord(*wire, record);
    } else {
        record.device_id[0] = '\0';
        record.id_status = MV_ID_NOT_SPECIFIED;
    }
}

bool RecordBuilder::FillList(const csta::ConnectionList& wire, std::vector<MvConnectionListEntry_t>& entries)
{
    if (wire.size() > kMaxListEntries) {
        return false;
    }
    entries.resize(wire.size());
    for (std::size_t i = 0; i < wire.size(); ++i) {
        auto& entry = entries[i];
        std::memset(&entry, 0, sizeof entry);
        if (!ToRecord(wire[i].newConnection, entry.party)) {
            return false;
        }
        if (wire[i].endpoint) {
            ToRecord(csta::EventDevice::known(*wire[i].endpoint), entry.static_device);
        } else {
            entry.static_device.id_status = MV_ID_NOT_KNOWN;
        }
    }
    return true;
}

void RecordBuilder::EndReplacedCalls(const csta::ConnectionID& primary,
                                     const std::optional<csta::ConnectionID>& secondary,
                                     const csta::ConnectionList& result)
{
    // Switches often carry one of the old calls on as the new one: only a
    // call that none of the parties is in any more has ended.
    auto end = [&](const csta::ConnectionID& old) {
        if (!old.callID) {
            return;
        }
        for (const auto& item : result) {
            if (item.newConnection.callID == old.callID) {
                return;
            }
        }
        EndCall(*old.callID);
    };
    end(primary);
    if (secondary) {
        end(*secondary);
    }
}

std::optional<csta::ConnectionID> RecordBuilder::ToWire(const ConnectionID_t& record) const
{
    if (std::memchr(record.device_id, '\0', sizeof record.device_id) == nullptr) {
        return std::nullopt;
    }
    const auto call = ids_.calls.ToWire(record.call_id);
    if (!call) {
        return std::nullopt;
    }
    csta::ConnectionID wire;
    if (call->size() >= 2 && call->front() == kDeviceKeyMark) {
        // A number keyed by its device: the switch gets back what it sent.
        wire.deviceID = std::string(call->substr(2));
        wire.dynamic = (*call)[1] == 'd';
        return wire;
    }
    wire.callID = std::string(*call);
    if (record.device_id[0] != '\0') {
        wire.deviceID = std::string(ids_.devices.ToWire(record.device_id));
    }
    wire.dynamic = record.device_id_type == MV_DEVICE_DYNAMIC;
    return wire;
}

void RecordBuilder::EndCall(const std::string& key) { ids_.devices.CallsForgotten(ids_.calls.Ended(key)); }

void RecordBuilder::SettleDevices()
{
    ids_.devices.UsedBy(calls_in_message_);
    calls_in_message_.clear();
}

// One branch per event type, long on purpose: a one-pass decoder into the records is to replace it whole.
BuildResult RecordBuilder::MonitorEvent(const csta::Message& message)
{
    calls_in_message_.clear();
    struct Settle {
        RecordBuilder& builder;
        ~Settle() { builder.SettleDevices(); }
    } settle{*this};
    BuildResult result;
    bool ok = true;
    auto start = [&](std::uint16_t type, const std::string& xref) {
        auto event = Header(MV_CLASS_MONITOR_EVENT, type);
        if (xref.size() > csta::kMaxIdLength) {
            ok = false;
        } else {
            event.body.monitor_event.monitor_xref = ids_.monitors.ToNumber(xref);
        }
        return event;
    };
    auto conn = [&](const csta::ConnectionID& wire, ConnectionID_t& record) { ok = ToRecord(wire, record) && ok; };
    auto dev = [&](const auto& wire, MvEventDeviceID_t& record) { ToRecord(wire, record); };

    std::optional<CSTAEvent_t> fixed;
    bool too_large = false;
    std::vector<MvConnectionListEntry_t> entries;
    const MvConnectionList_t* list = nullptr;

    std::visit(Overloaded{
                   [&](const csta::ServiceInitiatedEvent& m) {
                       auto e = start(MV_EV_SERVICE_INITIATED, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.service_initiated;
                       conn(m.initiatedConnection, r.initiated_connection);
                       dev(m.initiatingDevice, r.initiating_device);
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                   },
                   [&](const csta::OriginatedEvent& m) {
                       auto e = start(MV_EV_ORIGINATED, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.originated;
                       conn(m.originatedConnection, r.originated_connection);
                       dev(m.callingDevice, r.calling_device);
                       dev(m.calledDevice, r.called_device);
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                   },
                   [&](const csta::DeliveredEvent& m) {
                       auto e = start(MV_EV_DELIVERED, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.delivered;
                       conn(m.connection, r.connection);
                       dev(m.alertingDevice, r.alerting_device);
                       dev(m.callingDevice, r.calling_device);
                       dev(m.calledDevice, r.called_device);
                       dev(m.lastRedirectionDevice, r.last_redirection_device);
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                   },
                   [&](const csta::NetworkReachedEvent& m) {
                       auto e = start(MV_EV_NETWORK_REACHED, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.network_reached;
                       conn(m.outboundConnection, r.connection);
                       dev(m.networkInterfaceUsed, r.trunk_used);
                       dev(m.callingDevice, r.calling_device);
                       dev(m.calledDevice, r.called_device);
                       dev(m.lastRedirectionDevice, r.last_redirection_device);
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                   },
                   [&](const csta::EstablishedEvent& m) {
                       auto e = start(MV_EV_ESTABLISHED, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.established;
                       conn(m.establishedConnection, r.established_connection);
                       dev(m.answeringDevice, r.answering_device);
                       dev(m.callingDevice, r.calling_device);
                       dev(m.calledDevice, r.called_device);
                       dev(m.lastRedirectionDevice, r.last_redirection_device);
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                   },
                   [&](const csta::HeldEvent& m) {
                       auto e = start(MV_EV_HELD, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.held;
                       conn(m.heldConnection, r.held_connection);
                       dev(m.holdingDevice, r.holding_device);
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                   },
                   [&](const csta::RetrievedEvent& m) {
                       auto e = start(MV_EV_RETRIEVED, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.retrieved;
                       conn(m.retrievedConnection, r.retrieved_connection);
                       dev(m.retrievingDevice, r.retrieving_device);
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                   },
                   [&](const csta::DivertedEvent& m) {
                       auto e = start(MV_EV_DIVERTED, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.diverted;
                       conn(m.connection, r.connection);
                       dev(m.divertingDevice, r.diverting_device);
                       dev(m.newDestination, r.new_destination);
                       dev(m.callingDevice, r.calling_device);
                       dev(m.calledDevice, r.called_device);
                       dev(m.lastRedirectionDevice, r.last_redirection_device);
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                   },
                   [&](const csta::ConnectionClearedEvent& m) {
                       auto e = start(MV_EV_CONNECTION_CLEARED, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.connection_cleared;
                       conn(m.droppedConnection, r.dropped_connection);
                       dev(m.releasingDevice, r.releasing_device);
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                       // A number keyed by a device stands for that
                       // device's connection, which ends here.
                       if (!m.droppedConnection.callID && ok) {
                           EndCall(*CallKey(m.droppedConnection));
                       }
                   },
                   [&](const csta::CallClearedEvent& m) {
                       auto e = start(MV_EV_CALL_CLEARED, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.call_cleared;
                       conn(m.clearedCall, r.cleared_call);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                       if (const auto key = CallKey(m.clearedCall)) {
                           EndCall(*key);
                       }
                   },
                   [&](const csta::ConferencedEvent& m) {
                       fixed = start(MV_EV_CONFERENCED, m.monitorCrossRefID);
                       auto& r = fixed->body.monitor_event.u.conferenced;
                       conn(m.primaryOldCall, r.primary_old_call);
                       if (m.secondaryOldCall) {
                           conn(*m.secondaryOldCall, r.secondary_old_call);
                       }
                       dev(m.conferencingDevice, r.conferencing_device);
                       dev(m.addedParty, r.added_party);
                       too_large = m.conferenceConnections.size() > kMaxListEntries;
                       ok = FillList(m.conferenceConnections, entries) && ok;
                       EndReplacedCalls(m.primaryOldCall, m.secondaryOldCall, m.conferenceConnections);
                       r.conf_connections.count = static_cast<std::int32_t>(entries.size());
                       list = &r.conf_connections;
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                   },
                   [&](const csta::TransferredEvent& m) {
                       fixed = start(MV_EV_TRANSFERRED, m.monitorCrossRefID);
                       auto& r = fixed->body.monitor_event.u.transferred;
                       conn(m.primaryOldCall, r.primary_old_call);
                       if (m.secondaryOldCall) {
                           conn(*m.secondaryOldCall, r.secondary_old_call);
                       }
                       dev(m.transferringDevice, r.transferring_device);
                       dev(m.transferredToDevice, r.transferred_to_device);
                       too_large = m.transferredConnections.size() > kMaxListEntries;
                       ok = FillList(m.transferredConnections, entries) && ok;
                       EndReplacedCalls(m.primaryOldCall, m.secondaryOldCall, m.transferredConnections);
                       r.transferred_connections.count = static_cast<std::int32_t>(entries.size());
                       list = &r.transferred_connections;
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                   },
                   [&](const csta::FailedEvent& m) {
                       auto e = start(MV_EV_FAILED, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.failed;
                       conn(m.failedConnection, r.failed_connection);
                       dev(m.failingDevice, r.failing_device);
                       dev(m.callingDevice, r.calling_device);
                       dev(m.calledDevice, r.called_device);
                       dev(m.lastRedirectionDevice, r.last_redirection_device);
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                   },
                   [&](const csta::QueuedEvent& m) {
                       auto e = start(MV_EV_QUEUED, m.monitorCrossRefID);
                       auto& r = e.body.monitor_event.u.queued;
                       conn(m.queuedConnection, r.queued_connection);
                       dev(m.queue, r.queue);
                       dev(m.callingDevice, r.calling_device);
                       dev(m.calledDevice, r.called_device);
                       dev(m.lastRedirectionDevice, r.last_redirection_device);
                       r.local_state = StateOf(m.localConnectionInfo);
                       r.cause = CauseOf(m.cause);
                       fixed = e;
                   },
                   [](const auto&) {},
               },
               message);

    if (!fixed) {
        return result;
    }
    if (!ok) {
        result.error = too_large ? BuildError::TooLarge : BuildError::BadIdentifier;
        return result;
    }
    if (list != nullptr) {
        result.image.emplace(*fixed, *list, entries);
    } else {
        result.image.emplace(*fixed);
    }
    return result;
}

BuildResult RecordBuilder::MonitorEnded(const std::string& monitor_xref)
{
    BuildResult result;
    if (monitor_xref.size() > csta::kMaxIdLength) {
        result.error = BuildError::BadIdentifier;
        return result;
    }
    auto event = Header(MV_CLASS_MONITOR_EVENT, MV_EV_MONITOR_ENDED);
    event.body.monitor_event.monitor_xref = ids_.monitors.ToNumber(monitor_xref);
    event.body.monitor_event.u.monitor_ended.cause = MV_CAUSE_NONE;
    ids_.monitors.Ended(monitor_xref);
    result.image.emplace(event);
    return result;
}

BuildResult RecordBuilder::CallConfirmation(InvokeID_t invoke_id, std::uint16_t type, const csta::Message& message)
{
    calls_in_message_.clear();
    struct Settle {
        RecordBuilder& builder;
        ~Settle() { builder.SettleDevices(); }
    } settle{*this};
    BuildResult result;
    auto event = Header(MV_CLASS_CALL_CONFIRMATION, type);
    auto& conf = event.body.call_confirmation;
    conf.invoke_id = invoke_id;
    bool ok = true;
    bool too_large = false;
    std::vector<MvConnectionListEntry_t> entries;
    const MvConnectionList_t* list = nullptr;

    std::visit(Overloaded{
                   [&](const csta::MonitorStartResponse& m) {
                       if (m.monitorCrossRefID.size() > csta::kMaxIdLength) {
                           ok = false;
                           return;
                       }
                       conf.u.monitor.monitor_xref = ids_.monitors.ToNumber(m.monitorCrossRefID);
                   },
                   [&](const csta::MakeCallResponse& m) { ok = ToRecord(m.callingDevice, conf.u.make_call.new_call); },
                   [&](const csta::ConferenceCallResponse& m) {
                       ok = ToRecord(m.conferenceCall, conf.u.conference_call.new_call);
                       too_large = m.connections.size() > kMaxListEntries;
                       ok = FillList(m.connections, entries) && ok;
                       conf.u.conference_call.connections.count = static_cast<std::int32_t>(entries.size());
                       list = &conf.u.conference_call.connections;
                   },
                   [&](const csta::TransferCallResponse& m) {
                       ok = ToRecord(m.transferredCall, conf.u.transfer_call.new_call);
                       too_large = m.connections.size() > kMaxListEntries;
                       ok = FillList(m.connections, entries) && ok;
                       conf.u.transfer_call.connections.count = static_cast<std::int32_t>(entries.size());
                       list = &conf.u.transfer_call.connections;
                   },
                   [](const auto&) {},
               },
               message);

    if (!ok) {
        result.error = too_large ? BuildError::TooLarge : BuildError::BadIdentifier;
        return result;
    }
    if (list != nullptr) {
        result.image.emplace(event, *list, entries);
    } else {
        result.image.emplace(event);
    }
    return result;
}

BuildResult RecordBuilder::CallFailure(InvokeID_t invoke_id, MvErrorCode_t error)
{
    auto event = Header(MV_CLASS_CALL_CONFIRMATION, MV_CONF_CALL_FAILURE);
    event.body.call_confirmation.invoke_id = invoke_id;
    event.body.call_confirmation.u.failure.error = error;
    BuildResult result;
    result.image.emplace(event);
    return result;
}

EventImage RecordBuilder::OpenConfirmation(InvokeID_t invoke_id, std::string_view api_version,
                                           std::string_view server_version)
{
    auto event = Header(MV_CLASS_STREAM_CONFIRMATION, MV_CONF_OPEN_STREAM);
    auto& conf = event.body.stream_confirmation;
    conf.invoke_id = invoke_id;
    CopyText(conf.u.open_stream.api_version, api_version);
    CopyText(conf.u.open_stream.library_version, kLibraryVersion);
    CopyText(conf.u.open_stream.server_version, server_version);
    return EventImage(event);
}

EventImage RecordBuilder::OpenFailure(InvokeID_t invoke_id, MvErrorCode_t error)
{
    auto event = Header(MV_CLASS_STREAM_CONFIRMATION, MV_CONF_STREAM_FAILURE);
    event.body.stream_confirmation.invoke_id = invoke_id;
    event.body.stream_confirmation.u.failure.error = error;
    return EventImage(event);
}

EventImage RecordBuilder::StreamFailed(MvErrorCode_t error)
{
    auto event = Header(MV_CLASS_STREAM_UNSOLICITED, MV_EV_STREAM_FAILED);
    event.body.stream_unsolicited.error = error;
    return EventImage(event);
}

}  // namespace mirva
