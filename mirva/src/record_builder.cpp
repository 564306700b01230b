/*
 * Translates decoded CSTA messages into the fixed records that the application reads, and
 * connection records back into wire IDs. Call, monitor and device IDs go through the stream's
 * shared maps in `ids_`, so building a record also changes what those maps remember. While a
 * message is built, its call numbers are collected in `callsInMessage_`; settleDevices then ties
 * the synthetic device IDs handed out to those calls. Calls that the message ends are reported
 * through endCall, which also releases device IDs of calls forgotten by then. Confirmations of
 * failures and of opening the stream use no maps.
 */
#include "record_builder.h"

#include "error_codes.h"
#include "event_records.h"

#include <winlayer/fixed_text.h>

namespace mirva {
namespace {

constexpr std::string_view kLibraryVersion = "MIRVA 1.0";

// The call-number key of a connection the switch names by its device alone.
// A wire call ID never holds the control character, so the keys of the two
// kinds cannot meet.
constexpr char kDeviceKeyMark = '\x01';

// Call keys up to this length are hashed wherever they are looked up.
constexpr std::size_t kShortKey = 16;

// The second character keeps static and dynamic devices apart, so that toWire can restore the
// flag. Static device "4711" gives the mark, 's' and "4711".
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
    // The call ID wins when both are present, so all connections of one call share its number
    // whatever their devices.
    if (wire.callID) {
        return *wire.callID;
    }
    if (wire.deviceID) {
        storage = deviceKey(*wire.deviceID, wire.dynamic);
        return storage;
    }
    return std::nullopt;
}

// The result refers to the strings in `wire` and must not outlive it.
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

// Merges several lambdas into one callable and lets overload resolution pick by argument type. It
// serves both as a std::visit visitor and as the field visitor of monitorEvent.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

MvErrorCode_t errorCodeOf(const csta::CSTAErrorCode& error)
{
    return cstaErrorCode(csta::toString(error.category), error.reason.text());
}

MvLocalConnectionState_t stateOf(std::optional<csta::LocalConnectionState> state)
{
    using S = csta::LocalConnectionState;
    // A state that was not sent is MV_CS_NONE, which is distinct from the null state that a switch
    // can report, MV_CS_NULL.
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

// Several wire causes share one record cause, for instance the four call-forward variants, so the
// wire cause cannot be recovered from a record.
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
        // The text tells two cases apart: with none, no cause is reported; with some, a cause was
        // given that has no code of its own.
        case C::other: return text.empty() ? MV_CAUSE_NONE : MV_CAUSE_OTHER;
        default: return MV_CAUSE_OTHER;
    }
}

CSTAEvent_t RecordBuilder::header(std::uint16_t eventClass, std::uint16_t type) const
{
    CSTAEvent_t event;
    // Clears the whole union whichever member is used later, so fields that a caller does not set
    // read as zero or as empty text.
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
    // Checked before the map is asked, so a refused connection takes no number. A call ID of
    // exactly kMaxIdLength is still accepted.
    if (!key || (wire.callID && wire.callID->size() > csta::kMaxIdLength)) {
        return false;
    }
    record.call_id = ids_.calls.toNumber(hashedKey(*key, storage));
    // The map returns 0 when it has no numbers left, and a record with call 0 could not be mapped
    // back.
    if (record.call_id == 0) {
        return false;
    }
    // Read by settleDevices, which makes this call a holder of the message's synthetic device IDs.
    callsInMessage_.push_back(record.call_id);
    deviceText(wire.deviceID.value_or(std::string_view()), record.device_id);
    record.device_id_type = wire.dynamic ? MV_DEVICE_DYNAMIC : MV_DEVICE_STATIC;
    return true;
}

void RecordBuilder::deviceText(std::string_view wire, DeviceID_t& field)
{
    // IDs that fit are copied straight into the field. The memory of seen devices is used only
    // while `rememberDevices_` is set, because it keeps views into the message.
    if (!DeviceMap::isMapped(wire) || !rememberDevices_) {
        ids_.devices.toRecord(wire, field);
        return;
    }
    for (const auto& seen : seenDevices_) {
        if (seen.wire == wire) {
            // Skipping the map here loses nothing: the first use already marked the number as
            // touched, and usedBy ties each touched number to all calls of the message.
            std::memcpy(field, seen.text, sizeof field);
            return;
        }
    }
    ids_.devices.toRecord(HashedId(wire), field);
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
    // Reached by the forms that carry no usable ID; the status alone then says why the text is
    // empty.
    record.device_id[0] = '\0';
}

bool RecordBuilder::fillEntry(const csta::ConnectionView& party, std::optional<std::string_view> endpoint,
                              MvConnectionListEntry_t& entry)
{
    // The vector may be one that held other entries, and resize keeps what is there, so each entry
    // is cleared before it is filled.
    std::memset(&entry, 0, sizeof entry);
    if (!toRecord(party, entry.party)) {
        return false;
    }
    if (endpoint) {
        toRecord(csta::DeviceView{csta::DeviceForm::deviceIdentifier, *endpoint}, entry.static_device);
    } else {
        // The text stays empty from the clearing above.
        entry.static_device.id_status = MV_ID_NOT_KNOWN;
    }
    return true;
}

bool RecordBuilder::fillList(const csta::ConnectionList& wire, std::vector<MvConnectionListEntry_t>& entries)
{
    // Refused before any entry is built, so a list that is too long hands out no numbers. Callers
    // compare the size themselves to tell this failure from a bad identifier.
    if (wire.size() > kMaxListEntries) {
        return false;
    }
    entries.resize(wire.size());
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const auto& endpoint = wire[i].endpoint;
        if (!fillEntry(viewOf(wire[i].newConnection),
                       endpoint ? std::optional<std::string_view>(*endpoint) : std::nullopt, entries[i])) {
            // Entries before this one are already filled and their numbers handed out; the caller
            // reports an error instead of using the list.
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

// Example: calls A and B are joined and every party's new connection is in B. A has ended and B
// goes on, so only A is passed to endCall.
void RecordBuilder::endReplacedCalls(const csta::EventView& event)
{
    // Switches often carry one of the old calls on as the new one: only a
    // call that none of the parties is in any more has ended.
    auto end = [&](const csta::ConnectionView& old) {
        // A connection named by its device alone has no call ID to look for among the parties, so
        // it is left as it is.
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
    // The record comes from the application. Without a terminator inside the array, reading the
    // text below would run past its end.
    if (std::memchr(record.device_id, '\0', sizeof record.device_id) == nullptr) {
        return std::nullopt;
    }
    const auto call = ids_.calls.toWire(record.call_id);
    // Covers numbers never handed out, 0 among them, and those whose call ended long enough ago to
    // be forgotten.
    if (!call) {
        return std::nullopt;
    }
    csta::ConnectionID wire;
    // Such a key has at least the mark and the 's' or 'd'. The record's own device fields are not
    // consulted, since the key holds both the device and the flag.
    if (call->size() >= 2 && call->front() == kDeviceKeyMark) {
        // A number keyed by its device: the switch gets back what it sent.
        wire.deviceID = std::string(call->substr(2));
        wire.dynamic = (*call)[1] == 'd';
        return wire;
    }
    wire.callID = std::string(*call);
    // An empty device text means that none was given, so the wire ID carries the call alone.
    if (record.device_id[0] != '\0') {
        wire.deviceID = std::string(ids_.devices.toWire(record.device_id));
    }
    wire.dynamic = record.device_id_type == MV_DEVICE_DYNAMIC;
    return wire;
}

void RecordBuilder::endCall(std::string_view key)
{
    const HashedId* known = knownKey(key);
    // ended returns calls whose earlier ends have now aged out, and the device map drops its holds
    // for them. The call ending now keeps its number for a while.
    ids_.devices.callsForgotten(ids_.calls.ended(known != nullptr ? *known : HashedId(key)));
}

// Returns the key with its hash, reusing the hash if the same long key was met earlier in this
// message. `storage` is the caller's buffer and may be emptied.
HashedId RecordBuilder::hashedKey(std::string_view key, std::string& storage)
{
    // A short key hashes about as fast as it compares: only long ones are kept.
    if (!rememberDevices_ || key.size() <= kShortKey) {
        return HashedId(key);
    }
    if (const HashedId* known = knownKey(key)) {
        return *known;
    }
    // A device key lives in the caller's local string, which is gone before the message is
    // finished. The string is moved into `keyStorage_` and `key` is set to its new place, since a
    // move can change the address of the text. A call ID already lies in the message and needs no
    // copy.
    if (!storage.empty() && key.data() == storage.data()) {
        key = keyStorage_.emplace_back(std::move(storage));
    }
    return longKeys_.emplace_back(key);
}

const HashedId* RecordBuilder::knownKey(std::string_view key) const
{
    for (const auto& known : longKeys_) {
        if (known.text() == key) {
            return &known;
        }
    }
    return nullptr;
}

// Closes the work on one message: drops everything that refers to its text, then assigns the
// synthetic IDs to its calls.
void RecordBuilder::settleDevices()
{
    rememberDevices_ = false;
    seenDevices_.clear();
    longKeys_.clear();
    keyStorage_.clear();
    // With no calls collected, synthetic IDs that no earlier call holds are forgotten at once.
    ids_.devices.usedBy(callsInMessage_);
    callsInMessage_.clear();
}

BuildResult RecordBuilder::monitorEvent(const csta::Message& message)
{
    BuildResult result;
    // A message that is not an event gives a result with no image and the error left at its
    // default.
    if (!csta::viewEvent(message, view_)) {
        return result;
    }
    result.image.emplace();
    result.error = monitorEvent(view_, *result.image);
    if (result.error != BuildError::none) {
        // A partly filled record is never passed on.
        result.image.reset();
    }
    return result;
}

// Each part of the event goes to the record field its role names
// (event_records.h), in the order of the event's description.
BuildError RecordBuilder::monitorEvent(const csta::EventView& m, EventImage& image)
{
    callsInMessage_.clear();
    seenDevices_.clear();
    longKeys_.clear();
    keyStorage_.clear();
    rememberDevices_ = true;  // the event's views stay put until it is built
    // Settles on every way out, by a return or an exception. Otherwise the touched numbers would
    // be assigned to the calls of the next message.
    struct Settle {
        RecordBuilder& builder;
        ~Settle() { builder.settleDevices(); }
    } settle{*this};
    image.reset();
    CSTAEvent_t& event = image.record();
    event.header.acs_handle = handle_;
    event.header.event_class = MV_CLASS_MONITOR_EVENT;
    bool ok = true;
    if (m.monitorCrossRefID.size() > csta::kMaxIdLength) {
        // Building goes on after this so that the call bookkeeping below still happens; the event
        // itself is refused at the end.
        ok = false;
    } else {
        event.body.monitor_event.monitor_xref = ids_.monitors.toNumber(m.monitorCrossRefID);
    }
    const auto fill = Overloaded{[&](const csta::EventField& field, ConnectionID_t& record) {
                                     if (field.role == csta::Role::subject) {
                                         // toRecord stands before `&& ok` so that it runs even
                                         // after an earlier part has failed. The other parts do
                                         // the same.
                                         ok = toRecord(m.subject, record) && ok;
                                     } else if (m.secondaryOldCall) {
                                         ok = toRecord(*m.secondaryOldCall, record) && ok;
                                     }
                                 },
                                 [&](const csta::EventField& field, MvEventDeviceID_t& record) {
                                     toRecord(csta::deviceOf(field.role, m), record);
                                 },
                                 [&](const csta::EventField& /*field*/, MvConnectionList_t& record) {
                                     // The parties of a conference or transfer.
                                     auto& entries = image.list(record);
                                     ok = fillList(m.connections, entries) && ok;
                                     // Stands with the list because the list decides whether an
                                     // old call lives on.
                                     endReplacedCalls(m);
                                     record.count = static_cast<std::int32_t>(entries.size());
                                 },
                                 [&](const csta::EventField& field, std::int32_t& record) {
                                     // Local state and cause are both plain int32_t here, so the
                                     // field's kind has to tell them apart.
                                     record = field.kind == csta::FieldKind::localState ? stateOf(m.localConnectionInfo)
                                                                                        : causeOf(m.cause, m.causeText);
                                 }};
    // The lambda is compiled once per record type; `fields.record` picks the union member that
    // belongs to the event type.
    records::withRecordFields(m.type, [&](const auto& fields) {
        event.header.event_type = fields.eventType;
        records::forEachField(m.type, fields, event.body.monitor_event.u.*fields.record, fill);
    });
    // Comes after the fields are filled, since looking up a call while building marks it as in use
    // again and would undo the end.
    endClearedCall(m, ok);
    if (!ok) {
        // One flag covers all failures, so the list size is checked again. A list that is too long
        // is reported as such even if an identifier was also bad.
        return m.connections.size() > kMaxListEntries ? BuildError::tooLarge : BuildError::badIdentifier;
    }
    return BuildError::none;
}

// A ConnectionCleared that carries a call ID ends nothing here, as other parties may still be in
// the call. CallCleared ends its call even if the record could not be built.
void RecordBuilder::endClearedCall(const csta::EventView& event, bool built)
{
    std::string storage;
    if (event.type == csta::EventType::connectionCleared) {
        // A number keyed by a device stands for that device's connection,
        // which ends here.
        if (!event.subject.callID && built) {
            // The key exists: toRecord refuses a subject that names neither a call nor a device,
            // and `built` would then be false.
            endCall(*callKey(event.subject, storage));
        }
    } else if (event.type == csta::EventType::callCleared) {
        if (const auto key = callKey(event.subject, storage)) {
            endCall(*key);
        }
    }
}

BuildResult RecordBuilder::monitorEnded(const std::string& monitorXref)
{
    BuildResult result;
    if (monitorXref.size() > csta::kMaxIdLength) {
        result.error = BuildError::badIdentifier;
        return result;
    }
    auto event = header(MV_CLASS_MONITOR_EVENT, MV_EV_MONITOR_ENDED);
    // Asked before the end is noted: ended ignores unknown strings, and toNumber would mark a
    // known one as in use again.
    event.body.monitor_event.monitor_xref = ids_.monitors.toNumber(monitorXref);
    event.body.monitor_event.u.monitor_ended.cause = MV_CAUSE_NONE;
    // The returned numbers are not needed, because only calls hold synthetic device IDs.
    ids_.monitors.ended(monitorXref);
    result.image.emplace(event);
    return result;
}

BuildResult RecordBuilder::callConfirmation(InvokeID_t invokeId, std::uint16_t type, const csta::Message& message)
{
    // The other per-message lists need no clearing, since settleDevices leaves them empty.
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
    // Points at the list inside `event` when the response has one; null selects the plain image
    // below.
    const MvConnectionList_t* list = nullptr;

    // Responses without a branch of their own reach the generic lambda and give a confirmation
    // with just the header and the invoke ID.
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
                       // Noted separately because fillList returns false both for a list that is
                       // too long and for a bad identifier.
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
    // Built last, once all three texts are in the local event.
    return EventImage(event);
}

EventImage RecordBuilder::openFailure(InvokeID_t invokeId, MvErrorCode_t error)
{
    auto event = header(MV_CLASS_STREAM_CONFIRMATION, MV_CONF_STREAM_FAILURE);
    event.body.stream_confirmation.invoke_id = invokeId;
    event.body.stream_confirmation.u.failure.error = error;
    return EventImage(event);
}

// Carries no invoke ID, as it answers no request.
EventImage RecordBuilder::streamFailed(MvErrorCode_t error)
{
    auto event = header(MV_CLASS_STREAM_UNSOLICITED, MV_EV_STREAM_FAILED);
    event.body.stream_unsolicited.error = error;
    return EventImage(event);
}

}  // namespace mirva
