#include "record_builder.h"

#include "error_codes.h"

#include <winlayer/fixed_text.h>

namespace mirva {
namespace {

constexpr std::string_view kLibraryVersion = "MIRVA 1.0";

// The call-number key of a connection the switch names by its device alone.
// A wire call ID never holds the control character, so the keys of the two
// kinds cannot meet.
constexpr char kDeviceKeyMark = '\x01';

std::string deviceKey(std::string_view device, bool dynamic)
{
    std::string key(1, kDeviceKeyMark);
    key += dynamic ? 'd' : 's';
    key += device;
    return key;
}

// The key under which a connection's call number is kept: its call ID, or
// its device when it has none; nothing when it names neither. `storage`
// holds a device's key.
std::optional<std::string_view> callKey(const csta::ConnectionView& wire, std::string& storage)
{
    if (wire.callID) {
        return *wire.callID;
    }
    if (wire.deviceID) {
        storage = deviceKey(*wire.deviceID, wire.dynamic);
        return storage;
    }
    return std::nullopt;
}

csta::ConnectionView viewOf(const csta::ConnectionID& wire)
{
    csta::ConnectionView view;
    if (wire.callID) {
        view.callID = *wire.callID;
    }
    if (wire.deviceID) {
        view.deviceID = *wire.deviceID;
    }
    view.dynamic = wire.dynamic;
    return view;
}

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::uint16_t eventTypeOf(csta::EventType type)
{
    using T = csta::EventType;
    switch (type) {
        case T::serviceInitiated: return MV_EV_SERVICE_INITIATED;
        case T::originated: return MV_EV_ORIGINATED;
        case T::delivered: return MV_EV_DELIVERED;
        case T::networkReached: return MV_EV_NETWORK_REACHED;
        case T::established: return MV_EV_ESTABLISHED;
        case T::held: return MV_EV_HELD;
        case T::retrieved: return MV_EV_RETRIEVED;
        case T::diverted: return MV_EV_DIVERTED;
        case T::connectionCleared: return MV_EV_CONNECTION_CLEARED;
        case T::callCleared: return MV_EV_CALL_CLEARED;
        case T::conferenced: return MV_EV_CONFERENCED;
        case T::transferred: return MV_EV_TRANSFERRED;
        case T::failed: return MV_EV_FAILED;
        case T::queued: return MV_EV_QUEUED;
    }
    return 0;
}

}  // namespace

MvErrorCode_t errorCodeOf(const csta::CSTAErrorCode& error)
{
    return cstaErrorCode(csta::toString(error.category), error.reason.text());
}

MvLocalConnectionState_t stateOf(std::optional<csta::LocalConnectionState> state)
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

MvEventCause_t causeOf(const csta::Cause& cause) { return causeOf(cause.code(), cause.text()); }

MvEventCause_t causeOf(csta::EventCause cause, std::string_view text)
{
    using C = csta::EventCause;
    switch (cause) {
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
        case C::other: return text.empty() ? MV_CAUSE_NONE : MV_CAUSE_OTHER;
        default: return MV_CAUSE_OTHER;
    }
}

CSTAEvent_t RecordBuilder::header(std::uint16_t eventClass, std::uint16_t type) const
{
    CSTAEvent_t event;
    std::memset(&event, 0, sizeof event);
    event.header.acs_handle = handle_;
    event.header.event_class = eventClass;
    event.header.event_type = type;
    return event;
}

bool RecordBuilder::toRecord(const csta::ConnectionID& wire, ConnectionID_t& record)
{
    return toRecord(viewOf(wire), record);
}

bool RecordBuilder::toRecord(const csta::ConnectionView& wire, ConnectionID_t& record)
{
    record.call_id = 0;
    std::string storage;
    const auto key = callKey(wire, storage);
    if (!key || (wire.callID && wire.callID->size() > csta::kMaxIdLength)) {
        return false;
    }
    record.call_id = ids_.calls.toNumber(*key);
    if (record.call_id == 0) {
        return false;
    }
    callsInMessage_.push_back(record.call_id);
    deviceText(wire.deviceID.value_or(std::string_view()), record.device_id);
    record.device_id_type = wire.dynamic ? MV_DEVICE_DYNAMIC : MV_DEVICE_STATIC;
    return true;
}

void RecordBuilder::deviceText(std::string_view wire, DeviceID_t& field)
{
    if (wire.size() <= DeviceMap::kMaxLength && !wire.starts_with(DeviceMap::kSyntheticPrefix)) {
        ids_.devices.toRecord(wire, field);  // the ID itself
        return;
    }
    if (!rememberDevices_) {
        ids_.devices.toRecord(wire, field);
        return;
    }
    for (const auto& seen : seenDevices_) {
        if (seen.wire == wire) {
            std::memcpy(field, seen.text, sizeof field);
            return;
        }
    }
    ids_.devices.toRecord(wire, field);
    auto& seen = seenDevices_.emplace_back();
    seen.wire = wire;
    std::memcpy(seen.text, field, sizeof field);
}

void RecordBuilder::toRecord(const csta::DeviceView& wire, MvEventDeviceID_t& record)
{
    using F = csta::DeviceForm;
    switch (wire.form) {
        case F::deviceIdentifier:
            record.id_status = MV_ID_PROVIDED;
            deviceText(wire.id, record.device_id);
            return;
        case F::numberDialed:
            record.id_status = MV_ID_NUMBER_DIALED;
            deviceText(wire.id, record.device_id);
            return;
        case F::notKnown: record.id_status = MV_ID_NOT_KNOWN; break;
        case F::restricted: record.id_status = MV_ID_RESTRICTED; break;
        case F::notRequired: record.id_status = MV_ID_NOT_REQUIRED; break;
        case F::notSpecified: record.id_status = MV_ID_NOT_SPECIFIED; break;
    }
    record.device_id[0] = '\0';
}

bool RecordBuilder::fillEntry(const csta::ConnectionView& party, std::optional<std::string_view> endpoint,
                              MvConnectionListEntry_t& entry)
{
    std::memset(&entry, 0, sizeof entry);
    if (!toRecord(party, entry.party)) {
        return false;
    }
    if (endpoint) {
        toRecord(csta::DeviceView{csta::DeviceForm::deviceIdentifier, *endpoint}, entry.static_device);
    } else {
        entry.static_device.id_status = MV_ID_NOT_KNOWN;
    }
    return true;
}

bool RecordBuilder::fillList(const csta::ConnectionList& wire, std::vector<MvConnectionListEntry_t>& entries)
{
    if (wire.size() > kMaxListEntries) {
        return false;
    }
    entries.resize(wire.size());
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const auto& endpoint = wire[i].endpoint;
        if (!fillEntry(viewOf(wire[i].newConnection),
                       endpoint ? std::optional<std::string_view>(*endpoint) : std::nullopt, entries[i])) {
            return false;
        }
    }
    return true;
}

bool RecordBuilder::fillList(const std::vector<csta::ConnectionListItemView>& wire,
                             std::vector<MvConnectionListEntry_t>& entries)
{
    if (wire.size() > kMaxListEntries) {
        return false;
    }
    entries.resize(wire.size());
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (!fillEntry(wire[i].newConnection, wire[i].endpoint, entries[i])) {
            return false;
        }
    }
    return true;
}

void RecordBuilder::endReplacedCalls(const csta::EventView& event)
{
    // Switches often carry one of the old calls on as the new one: only a
    // call that none of the parties is in any more has ended.
    auto end = [&](const csta::ConnectionView& old) {
        if (!old.callID) {
            return;
        }
        for (const auto& item : event.connections) {
            if (item.newConnection.callID == old.callID) {
                return;
            }
        }
        endCall(*old.callID);
    };
    end(event.subject);
    if (event.secondaryOldCall) {
        end(*event.secondaryOldCall);
    }
}

std::optional<csta::ConnectionID> RecordBuilder::toWire(const ConnectionID_t& record) const
{
    if (std::memchr(record.device_id, '\0', sizeof record.device_id) == nullptr) {
        return std::nullopt;
    }
    const auto call = ids_.calls.toWire(record.call_id);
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
        wire.deviceID = std::string(ids_.devices.toWire(record.device_id));
    }
    wire.dynamic = record.device_id_type == MV_DEVICE_DYNAMIC;
    return wire;
}

void RecordBuilder::endCall(std::string_view key) { ids_.devices.callsForgotten(ids_.calls.ended(key)); }

void RecordBuilder::settleDevices()
{
    rememberDevices_ = false;
    seenDevices_.clear();
    ids_.devices.usedBy(callsInMessage_);
    callsInMessage_.clear();
}

BuildResult RecordBuilder::monitorEvent(const csta::Message& message)
{
    BuildResult result;
    if (!csta::viewEvent(message, view_)) {
        return result;
    }
    result.image.emplace();
    result.error = monitorEvent(view_, *result.image);
    if (result.error != BuildError::none) {
        result.image.reset();
    }
    return result;
}

// One branch per event type: which record field each part of the event fills.
// The long switch is a table in code, read one case at a time; its cases go
// to one function per event type when the event records are reworked.
BuildError RecordBuilder::monitorEvent(const csta::EventView& m,  // NOLINT(readability-function-size)
                                       EventImage& image)
{
    callsInMessage_.clear();
    seenDevices_.clear();
    rememberDevices_ = true;  // the event's views stay put until it is built
    struct Settle {
        RecordBuilder& builder;
        ~Settle() { builder.settleDevices(); }
    } settle{*this};
    image.reset();
    CSTAEvent_t& event = image.record();
    event.header.acs_handle = handle_;
    event.header.event_class = MV_CLASS_MONITOR_EVENT;
    event.header.event_type = eventTypeOf(m.type);
    bool ok = true;
    if (m.monitorCrossRefID.size() > csta::kMaxIdLength) {
        ok = false;
    } else {
        event.body.monitor_event.monitor_xref = ids_.monitors.toNumber(m.monitorCrossRefID);
    }
    auto conn = [&](const csta::ConnectionView& wire, ConnectionID_t& record) { ok = toRecord(wire, record) && ok; };
    auto dev = [&](const csta::DeviceView& wire, MvEventDeviceID_t& record) { toRecord(wire, record); };
    auto tail = [&](auto& record) {
        record.local_state = stateOf(m.localConnectionInfo);
        record.cause = causeOf(m.cause, m.causeText);
    };
    // The parties of a conference or transfer.
    auto list = [&](MvConnectionList_t& record) {
        auto& entries = image.list(record);
        ok = fillList(m.connections, entries) && ok;
        endReplacedCalls(m);
        record.count = static_cast<std::int32_t>(entries.size());
    };
    // Delivered, NetworkReached, Established, Failed and Queued share their tail.
    auto progress = [&](auto& record, ConnectionID_t& subject, MvEventDeviceID_t& subjectDevice) {
        conn(m.subject, subject);
        dev(m.subjectDevice, subjectDevice);
        dev(m.callingDevice, record.calling_device);
        dev(m.calledDevice, record.called_device);
        dev(m.lastRedirectionDevice, record.last_redirection_device);
        tail(record);
    };

    auto& u = event.body.monitor_event.u;
    using T = csta::EventType;
    switch (m.type) {
        case T::serviceInitiated:
            conn(m.subject, u.service_initiated.initiated_connection);
            dev(m.subjectDevice, u.service_initiated.initiating_device);
            tail(u.service_initiated);
            break;
        case T::originated:
            conn(m.subject, u.originated.originated_connection);
            dev(m.callingDevice, u.originated.calling_device);
            dev(m.calledDevice, u.originated.called_device);
            tail(u.originated);
            break;
        case T::delivered: progress(u.delivered, u.delivered.connection, u.delivered.alerting_device); break;
        case T::networkReached:
            progress(u.network_reached, u.network_reached.connection, u.network_reached.trunk_used);
            break;
        case T::established:
            progress(u.established, u.established.established_connection, u.established.answering_device);
            break;
        case T::failed: progress(u.failed, u.failed.failed_connection, u.failed.failing_device); break;
        case T::queued: progress(u.queued, u.queued.queued_connection, u.queued.queue); break;
        case T::held:
            conn(m.subject, u.held.held_connection);
            dev(m.subjectDevice, u.held.holding_device);
            tail(u.held);
            break;
        case T::retrieved:
            conn(m.subject, u.retrieved.retrieved_connection);
            dev(m.subjectDevice, u.retrieved.retrieving_device);
            tail(u.retrieved);
            break;
        case T::diverted:
            conn(m.subject, u.diverted.connection);
            dev(m.subjectDevice, u.diverted.diverting_device);
            dev(m.otherDevice, u.diverted.new_destination);
            dev(m.callingDevice, u.diverted.calling_device);
            dev(m.calledDevice, u.diverted.called_device);
            dev(m.lastRedirectionDevice, u.diverted.last_redirection_device);
            tail(u.diverted);
            break;
        case T::connectionCleared: {
            conn(m.subject, u.connection_cleared.dropped_connection);
            dev(m.subjectDevice, u.connection_cleared.releasing_device);
            tail(u.connection_cleared);
            // A number keyed by a device stands for that device's
            // connection, which ends here.
            std::string storage;
            if (!m.subject.callID && ok) {
                endCall(*callKey(m.subject, storage));
            }
            break;
        }
        case T::callCleared: {
            conn(m.subject, u.call_cleared.cleared_call);
            u.call_cleared.cause = causeOf(m.cause, m.causeText);
            std::string storage;
            if (const auto key = callKey(m.subject, storage)) {
                endCall(*key);
            }
            break;
        }
        case T::conferenced:
            conn(m.subject, u.conferenced.primary_old_call);
            if (m.secondaryOldCall) {
                conn(*m.secondaryOldCall, u.conferenced.secondary_old_call);
            }
            dev(m.subjectDevice, u.conferenced.conferencing_device);
            dev(m.otherDevice, u.conferenced.added_party);
            list(u.conferenced.conf_connections);
            tail(u.conferenced);
            break;
        case T::transferred:
            conn(m.subject, u.transferred.primary_old_call);
            if (m.secondaryOldCall) {
                conn(*m.secondaryOldCall, u.transferred.secondary_old_call);
            }
            dev(m.subjectDevice, u.transferred.transferring_device);
            dev(m.otherDevice, u.transferred.transferred_to_device);
            list(u.transferred.transferred_connections);
            tail(u.transferred);
            break;
    }
    if (!ok) {
        return m.connections.size() > kMaxListEntries ? BuildError::tooLarge : BuildError::badIdentifier;
    }
    return BuildError::none;
}

BuildResult RecordBuilder::monitorEnded(const std::string& monitorXref)
{
    BuildResult result;
    if (monitorXref.size() > csta::kMaxIdLength) {
        result.error = BuildError::badIdentifier;
        return result;
    }
    auto event = header(MV_CLASS_MONITOR_EVENT, MV_EV_MONITOR_ENDED);
    event.body.monitor_event.monitor_xref = ids_.monitors.toNumber(monitorXref);
    event.body.monitor_event.u.monitor_ended.cause = MV_CAUSE_NONE;
    ids_.monitors.ended(monitorXref);
    result.image.emplace(event);
    return result;
}

BuildResult RecordBuilder::callConfirmation(InvokeID_t invokeId, std::uint16_t type, const csta::Message& message)
{
    callsInMessage_.clear();
    struct Settle {
        RecordBuilder& builder;
        ~Settle() { builder.settleDevices(); }
    } settle{*this};
    BuildResult result;
    auto event = header(MV_CLASS_CALL_CONFIRMATION, type);
    auto& conf = event.body.call_confirmation;
    conf.invoke_id = invokeId;
    bool ok = true;
    bool tooLarge = false;
    std::vector<MvConnectionListEntry_t> entries;
    const MvConnectionList_t* list = nullptr;

    std::visit(Overloaded{
                   [&](const csta::MonitorStartResponse& m) {
                       if (m.monitorCrossRefID.size() > csta::kMaxIdLength) {
                           ok = false;
                           return;
                       }
                       conf.u.monitor.monitor_xref = ids_.monitors.toNumber(m.monitorCrossRefID);
                   },
                   [&](const csta::MakeCallResponse& m) { ok = toRecord(m.callingDevice, conf.u.make_call.new_call); },
                   [&](const csta::ConferenceCallResponse& m) {
                       ok = toRecord(m.conferenceCall, conf.u.conference_call.new_call);
                       tooLarge = m.connections.size() > kMaxListEntries;
                       ok = fillList(m.connections, entries) && ok;
                       conf.u.conference_call.connections.count = static_cast<std::int32_t>(entries.size());
                       list = &conf.u.conference_call.connections;
                   },
                   [&](const csta::TransferCallResponse& m) {
                       ok = toRecord(m.transferredCall, conf.u.transfer_call.new_call);
                       tooLarge = m.connections.size() > kMaxListEntries;
                       ok = fillList(m.connections, entries) && ok;
                       conf.u.transfer_call.connections.count = static_cast<std::int32_t>(entries.size());
                       list = &conf.u.transfer_call.connections;
                   },
                   [](const auto&) {},
               },
               message);

    if (!ok) {
        result.error = tooLarge ? BuildError::tooLarge : BuildError::badIdentifier;
        return result;
    }
    if (list != nullptr) {
        result.image.emplace(event, *list, entries);
    } else {
        result.image.emplace(event);
    }
    return result;
}

BuildResult RecordBuilder::callFailure(InvokeID_t invokeId, MvErrorCode_t error)
{
    auto event = header(MV_CLASS_CALL_CONFIRMATION, MV_CONF_CALL_FAILURE);
    event.body.call_confirmation.invoke_id = invokeId;
    event.body.call_confirmation.u.failure.error = error;
    BuildResult result;
    result.image.emplace(event);
    return result;
}

EventImage RecordBuilder::openConfirmation(InvokeID_t invokeId, std::string_view apiVersion,
                                           std::string_view serverVersion)
{
    auto event = header(MV_CLASS_STREAM_CONFIRMATION, MV_CONF_OPEN_STREAM);
    auto& conf = event.body.stream_confirmation;
    conf.invoke_id = invokeId;
    winlayer::CopyTextTerminated(conf.u.open_stream.api_version, apiVersion);
    winlayer::CopyTextTerminated(conf.u.open_stream.library_version, kLibraryVersion);
    winlayer::CopyTextTerminated(conf.u.open_stream.server_version, serverVersion);
    return EventImage(event);
}

EventImage RecordBuilder::openFailure(InvokeID_t invokeId, MvErrorCode_t error)
{
    auto event = header(MV_CLASS_STREAM_CONFIRMATION, MV_CONF_STREAM_FAILURE);
    event.body.stream_confirmation.invoke_id = invokeId;
    event.body.stream_confirmation.u.failure.error = error;
    return EventImage(event);
}

EventImage RecordBuilder::streamFailed(MvErrorCode_t error)
{
    auto event = header(MV_CLASS_STREAM_UNSOLICITED, MV_EV_STREAM_FAILED);
    event.body.stream_unsolicited.error = error;
    return EventImage(event);
}

}  // namespace mirva
