/*
 * Maps each message type to its XML form at compile time and supplies the generic code that writes
 * and reads bodies from that map. A Schema specialization gives name, namespace and kind, and
 * mostly a tuple of Field rows, each tying an element name to a struct member and a codec.
 * encodeBody walks the tuple in order; decodeBody takes the children in any order, marks them in a
 * bit mask and then checks what is missing. Event tables are checked against eventShape during
 * compilation. Types without a fields tuple need overloads of their own, declared at the end.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <pugixml.hpp>

#include "context.hpp"
#include "event_fields.hpp"
#include "csta/message.hpp"
#include "csta/namespaces.hpp"
#include "field_codecs.hpp"
#include "xml_read.hpp"
#include "xml_writer.hpp"

// The shape of each message: its root name, namespace, kind, and its fields
// in wire order with the codec of each. encodeBody/decodeBody walk the
// fields; messages whose shape does not fit are written by hand
// (message_bodies.cpp). One table on purpose, every shape in one place, so the file runs long.
namespace mv::csta::detail {

enum class Space : std::uint8_t { csta, session };

// The edition matters only for CSTA messages: ed3 has its own URI and any other edition gets
// kCstaNamespace. Space::session with ed3 still gives kSessionNamespace.
constexpr std::string_view namespaceUri(Space space, Edition edition = Edition::ed4) noexcept
{
    if (space == Space::session) {
        return kSessionNamespace;
    }
    return edition == Edition::ed3 ? kCstaNamespaceEd3 : kCstaNamespace;
}

// One row of a message's table. M is the member's type as declared in the struct, std::optional
// included, and encodeField and decodeField branch on it. The name is only a view, so it must
// refer to storage that lives as long as the table, such as a string literal.
template <class T, class M, class Codec>
struct Field {
    std::string_view name;
    M T::*member;
    Codec codec;
    bool required;
};

// T and M are deduced from the member pointer, so a row need not spell out types. A required list
// is handed to its codec even when it is empty, and decodeBody fails when no child carries the
// field's name.
template <class T, class M, class Codec>
constexpr auto required(std::string_view name, M T::*member, Codec codec)
{
    return Field<T, M, Codec>{name, member, codec, true};
}

// For std::optional members, and lists that are left out when empty.
template <class T, class M, class Codec>
constexpr auto optional(std::string_view name, M T::*member, Codec codec)
{
    // With the flag false, encodeField may skip a member that holds nothing, and decodeBody resets
    // the member instead of failing when the element is absent.
    return Field<T, M, Codec>{name, member, codec, false};
}

// Shared codecs for the rows below. Requested durations go through kDuration, which is built with
// kMaxSessionDuration, while the actual durations in the answers use kAnyUInt, which is not.
inline constexpr TextCodec kId{kMaxIdLength, false};
inline constexpr TextCodec kText{kMaxTextLength, false};
inline constexpr ConnectionCodec kConnection{};
inline constexpr DeviceCodec kDevice{};
inline constexpr ConnectionListCodec kConnectionList{};
inline constexpr EnumCodec<LocalConnectionState> kLocalState{};
inline constexpr NamedCodec<EventCause> kCause{};
inline constexpr UIntCodec kDuration{0, kMaxSessionDuration};
inline constexpr UIntCodec kAnyUInt{};
inline constexpr BoolCodec kBool{};
inline constexpr FilterCodec kFilter{};

// Declared without a definition, so using a message type that has no specialization fails to
// compile. message.cpp reads name and kind for every alternative of Message, so a new alternative
// needs at least those two here.
template <class T>
struct Schema;

// ---------------------------------------------------------------- session

template <>
struct Schema<StartApplicationSession> {
    // There is no fields tuple: the body nests a login from another namespace, which a row cannot
    // express, so hand-written overloads take this type.
    static constexpr std::string_view name = "StartApplicationSession";
    static constexpr Space space = Space::session;
    static constexpr MessageKind kind = MessageKind::request;
};

template <>
struct Schema<StartApplicationSessionPosResponse> {
    using T = StartApplicationSessionPosResponse;
    static constexpr std::string_view name = "StartApplicationSessionPosResponse";
    static constexpr Space space = Space::session;
    static constexpr MessageKind kind = MessageKind::positiveResponse;
    static constexpr auto fields = std::make_tuple(
        required("sessionID", &T::sessionID, kId), required("actualProtocolVersion", &T::actualProtocolVersion, kText),
        required("actualSessionDuration", &T::actualSessionDuration, kAnyUInt));
};

// The error sits two levels deep: errorCode is the row's own element, and WrappedCodec handles
// definedError inside it.
template <>
struct Schema<StartApplicationSessionNegResponse> {
    using T = StartApplicationSessionNegResponse;
    static constexpr std::string_view name = "StartApplicationSessionNegResponse";
    static constexpr Space space = Space::session;
    static constexpr MessageKind kind = MessageKind::negativeResponse;
    static constexpr auto fields = std::make_tuple(
        required("errorCode", &T::definedError, WrappedCodec{"definedError", NamedCodec<SessionError>{}}));
};

template <>
struct Schema<ResetApplicationSessionTimer> {
    using T = ResetApplicationSessionTimer;
    static constexpr std::string_view name = "ResetApplicationSessionTimer";
    static constexpr Space space = Space::session;
    static constexpr MessageKind kind = MessageKind::request;
    static constexpr auto fields =
        std::make_tuple(required("sessionID", &T::sessionID, kId),
                        required("requestedSessionDuration", &T::requestedSessionDuration, kDuration));
};

template <>
struct Schema<ResetApplicationSessionTimerPosResponse> {
    using T = ResetApplicationSessionTimerPosResponse;
    static constexpr std::string_view name = "ResetApplicationSessionTimerPosResponse";
    static constexpr Space space = Space::session;
    static constexpr MessageKind kind = MessageKind::positiveResponse;
    static constexpr auto fields =
        std::make_tuple(optional("actualSessionDuration", &T::actualSessionDuration, kAnyUInt));
};

template <>
struct Schema<ResetApplicationSessionTimerNegResponse> {
    using T = ResetApplicationSessionTimerNegResponse;
    static constexpr std::string_view name = "ResetApplicationSessionTimerNegResponse";
    static constexpr Space space = Space::session;
    static constexpr MessageKind kind = MessageKind::negativeResponse;
    static constexpr auto fields = std::make_tuple(
        required("errorCode", &T::definedError, WrappedCodec{"definedError", NamedCodec<SessionError>{}}));
};

template <>
struct Schema<StopApplicationSession> {
    using T = StopApplicationSession;
    static constexpr std::string_view name = "StopApplicationSession";
    static constexpr Space space = Space::session;
    static constexpr MessageKind kind = MessageKind::request;
    static constexpr auto fields = std::make_tuple(
        required("sessionID", &T::sessionID, kId),
        required("sessionEndReason", &T::endReason, WrappedCodec{"definedEndReason", NamedCodec<SessionEndReason>{}}));
};

template <>
struct Schema<StopApplicationSessionPosResponse> {
    static constexpr std::string_view name = "StopApplicationSessionPosResponse";
    static constexpr Space space = Space::session;
    static constexpr MessageKind kind = MessageKind::positiveResponse;
    // The empty tuple is still needed, as the generic bodies refer to the fields member. With it
    // encodeBody writes nothing and succeeds, and decodeBody accepts whatever children there are.
    static constexpr std::tuple<> fields{};
};

// ---------------------------------------------------------------- plain CSTA messages

// Most CSTA messages differ only in name, kind and fields.
template <MessageKind Kind>
struct Csta {
    // Inherited by the specializations, which then add just a name and, where the body is generic,
    // the fields. Lookups such as that of kind in message.cpp find the inherited constants.
    static constexpr Space space = Space::csta;
    static constexpr MessageKind kind = Kind;
};

using Request = Csta<MessageKind::request>;
using Response = Csta<MessageKind::positiveResponse>;
using Event = Csta<MessageKind::event>;

template <>
struct Schema<SystemStatus> : Request {
    static constexpr std::string_view name = "SystemStatus";
    static constexpr auto fields =
        std::make_tuple(required("systemStatus", &SystemStatus::systemStatus, EnumCodec<SystemStatusValue>{}));
};

template <>
struct Schema<SystemStatusResponse> : Response {
    static constexpr std::string_view name = "SystemStatusResponse";
    static constexpr std::tuple<> fields{};
};

// requestTypes is only a wrapper: the boolean belongs to systemStatus inside it. When the row is
// skipped, the wrapper is not written either.
template <>
struct Schema<SystemRegister> : Request {
    static constexpr std::string_view name = "SystemRegister";
    static constexpr auto fields =
        std::make_tuple(optional("requestTypes", &SystemRegister::systemStatus, WrappedCodec{"systemStatus", kBool}));
};

template <>
struct Schema<SystemRegisterResponse> : Response {
    static constexpr std::string_view name = "SystemRegisterResponse";
    static constexpr auto fields =
        std::make_tuple(required("sysStatRegisterID", &SystemRegisterResponse::sysStatRegisterID, kId));
};

// monitorObject wraps deviceObject, so this table can express only a device as the object to
// monitor. The filter and the type may be absent.
template <>
struct Schema<MonitorStart> : Request {
    using T = MonitorStart;
    static constexpr std::string_view name = "MonitorStart";
    static constexpr auto fields =
        std::make_tuple(required("monitorObject", &T::deviceObject, WrappedCodec{"deviceObject", kId}),
                        optional("requestedMonitorFilter", &T::requestedMonitorFilter, kFilter),
                        optional("monitorType", &T::monitorType, EnumCodec<MonitorType>{}));
};

template <>
struct Schema<MonitorStartResponse> : Response {
    using T = MonitorStartResponse;
    static constexpr std::string_view name = "MonitorStartResponse";
    static constexpr auto fields = std::make_tuple(required("monitorCrossRefID", &T::monitorCrossRefID, kId),
                                                   optional("actualMonitorFilter", &T::actualMonitorFilter, kFilter));
};

template <>
struct Schema<MonitorStop> : Request {
    static constexpr std::string_view name = "MonitorStop";
    static constexpr auto fields = std::make_tuple(required("monitorCrossRefID", &MonitorStop::monitorCrossRefID, kId));
};

template <>
struct Schema<MonitorStopResponse> : Response {
    static constexpr std::string_view name = "MonitorStopResponse";
    static constexpr std::tuple<> fields{};
};

template <>
struct Schema<MakeCall> : Request {
    static constexpr std::string_view name = "MakeCall";
    static constexpr auto fields =
        std::make_tuple(required("callingDevice", &MakeCall::callingDevice, kId),
                        required("calledDirectoryNumber", &MakeCall::calledDirectoryNumber, kId));
};

// callingDevice is a connection here, although the same element name in the request is a plain id;
// the two rows must keep their different codecs.
template <>
struct Schema<MakeCallResponse> : Response {
    static constexpr std::string_view name = "MakeCallResponse";
    static constexpr auto fields =
        std::make_tuple(required("callingDevice", &MakeCallResponse::callingDevice, kConnection));
};

template <>
struct Schema<ClearConnection> : Request {
    static constexpr std::string_view name = "ClearConnection";
    static constexpr auto fields =
        std::make_tuple(required("connectionToBeCleared", &ClearConnection::connectionToBeCleared, kConnection));
};

template <>
struct Schema<ClearConnectionResponse> : Response {
    static constexpr std::string_view name = "ClearConnectionResponse";
    static constexpr std::tuple<> fields{};
};

template <>
struct Schema<AnswerCall> : Request {
    static constexpr std::string_view name = "AnswerCall";
    static constexpr auto fields =
        std::make_tuple(required("callToBeAnswered", &AnswerCall::callToBeAnswered, kConnection));
};

template <>
struct Schema<AnswerCallResponse> : Response {
    static constexpr std::string_view name = "AnswerCallResponse";
    static constexpr std::tuple<> fields{};
};

template <>
struct Schema<HoldCall> : Request {
    static constexpr std::string_view name = "HoldCall";
    static constexpr auto fields = std::make_tuple(required("callToBeHeld", &HoldCall::callToBeHeld, kConnection),
                                                   optional("reservation", &HoldCall::reservation, kBool));
};

template <>
struct Schema<HoldCallResponse> : Response {
    static constexpr std::string_view name = "HoldCallResponse";
    static constexpr std::tuple<> fields{};
};

template <>
struct Schema<RetrieveCall> : Request {
    static constexpr std::string_view name = "RetrieveCall";
    static constexpr auto fields =
        std::make_tuple(required("callToBeRetrieved", &RetrieveCall::callToBeRetrieved, kConnection));
};

template <>
struct Schema<RetrieveCallResponse> : Response {
    static constexpr std::string_view name = "RetrieveCallResponse";
    static constexpr std::tuple<> fields{};
};

template <>
struct Schema<ConferenceCall> : Request {
    static constexpr std::string_view name = "ConferenceCall";
    static constexpr auto fields = std::make_tuple(required("heldCall", &ConferenceCall::heldCall, kConnection),
                                                   required("activeCall", &ConferenceCall::activeCall, kConnection));
};

// The list is left out on writing when it is empty, so a reader cannot tell an empty list from one
// that was not sent.
template <>
struct Schema<ConferenceCallResponse> : Response {
    using T = ConferenceCallResponse;
    static constexpr std::string_view name = "ConferenceCallResponse";
    static constexpr auto fields = std::make_tuple(required("conferenceCall", &T::conferenceCall, kConnection),
                                                   optional("connections", &T::connections, kConnectionList));
};

template <>
struct Schema<TransferCall> : Request {
    static constexpr std::string_view name = "TransferCall";
    static constexpr auto fields = std::make_tuple(required("heldCall", &TransferCall::heldCall, kConnection),
                                                   required("activeCall", &TransferCall::activeCall, kConnection));
};

template <>
struct Schema<TransferCallResponse> : Response {
    using T = TransferCallResponse;
    static constexpr std::string_view name = "TransferCallResponse";
    static constexpr auto fields = std::make_tuple(required("transferredCall", &T::transferredCall, kConnection),
                                                   optional("connections", &T::connections, kConnectionList));
};

// The one negative answer among the CSTA messages. Its child element is named after the category
// value, which a row with a fixed name cannot describe, so the body is hand-written.
template <>
struct Schema<CSTAErrorCode> : Csta<MessageKind::negativeResponse> {
    static constexpr std::string_view name = "CSTAErrorCode";
};

// ---------------------------------------------------------------- events

// The events' fields come from their one description (event_fields.hpp);
// here each is tied to its struct member, in the same order, and given the
// codec of its kind.
template <class M>
struct MemberKind;
// Maps a member's C++ type to the field kind it may stand for and to its codec. A member whose
// type has no entry does not compile in eventFields. In events a std::string is therefore taken as
// an id with the limits of kId, whatever the member is called.
template <>
struct MemberKind<std::string> {
    static constexpr FieldKind kind = FieldKind::id;
    static constexpr TextCodec codec = kId;
};
template <>
struct MemberKind<ConnectionID> {
    static constexpr FieldKind kind = FieldKind::connection;
    static constexpr ConnectionCodec codec = kConnection;
};
// The optional form has its own kind but the codec of the plain type, since encodeField and
// decodeField unwrap the optional before they call the codec.
template <>
struct MemberKind<std::optional<ConnectionID>> {
    static constexpr FieldKind kind = FieldKind::optionalConnection;
    static constexpr ConnectionCodec codec = kConnection;
};
template <>
struct MemberKind<EventDevice> {
    static constexpr FieldKind kind = FieldKind::device;
    static constexpr DeviceCodec codec = kDevice;
};
template <>
struct MemberKind<std::optional<EventDevice>> {
    static constexpr FieldKind kind = FieldKind::optionalDevice;
    static constexpr DeviceCodec codec = kDevice;
};
template <>
struct MemberKind<ConnectionList> {
    static constexpr FieldKind kind = FieldKind::connectionList;
    static constexpr ConnectionListCodec codec = kConnectionList;
};
template <>
struct MemberKind<std::optional<LocalConnectionState>> {
    static constexpr FieldKind kind = FieldKind::localState;
    static constexpr EnumCodec<LocalConnectionState> codec = kLocalState;
};
// Not wrapped in std::optional: a cause that was not reported is one whose text is empty, which
// holdsNothing recognises.
template <>
struct MemberKind<Cause> {
    static constexpr FieldKind kind = FieldKind::cause;
    static constexpr NamedCodec<EventCause> codec = kCause;
};

// Not constexpr: reached only when a member does not match its
// description, which then fails to compile.
inline bool memberDoesNotMatchItsField() { return false; }

// Pairs the described fields with the member pointers by position. Name and required flag come
// from the description, the codec from the member's type. Swapped members of different kinds stop
// compilation, but two members of the same type pass both checks when swapped and would silently
// trade their elements, so the order in the calls below matters.
template <class T, EventType Type, class... M>
constexpr auto eventFields(M T::*... members)
{
    constexpr std::span<const EventField> shape = eventShape(Type).fields;
    static_assert(shape.size() == sizeof...(M), "one member per described field");
    std::size_t index = 0;
    const auto tie = [&]<class Member>(Member T::*member) {
        const EventField& field = shape[index++];
        // For instance, a std::string tied to a field described as a connection has kind id, takes
        // this branch and makes the constant initializer of the fields member invalid.
        if (field.kind != MemberKind<Member>::kind) {
            memberDoesNotMatchItsField();
        }
        return Field<T, Member, std::remove_const_t<decltype(MemberKind<Member>::codec)>>{
            field.name, member, MemberKind<Member>::codec, field.required};
    };
    // The braces matter: a braced list evaluates its elements from left to right, while the
    // arguments of a parenthesised call may be evaluated in another order, and index would then
    // pair members with the wrong fields.
    return std::tuple{tie(members)...};
}

// Takes the element name from the same description as the fields. The derived schemas pass the
// inherited eventType on to eventFields, so name and rows cannot come from two different events.
template <EventType Type>
struct EventSchema : Event {
    static constexpr EventType eventType = Type;
    static constexpr std::string_view name = eventShape(Type).name;
};

// Five members, so the description of serviceInitiated must list exactly five fields; adding one
// there without a member here fails the static_assert.
template <>
struct Schema<ServiceInitiatedEvent> : EventSchema<EventType::serviceInitiated> {
    using T = ServiceInitiatedEvent;
    static constexpr auto fields = eventFields<T, eventType>(&T::monitorCrossRefID, &T::initiatedConnection,
                                                             &T::initiatingDevice, &T::localConnectionInfo, &T::cause);
};

template <>
struct Schema<OriginatedEvent> : EventSchema<EventType::originated> {
    using T = OriginatedEvent;
    static constexpr auto fields =
        eventFields<T, eventType>(&T::monitorCrossRefID, &T::originatedConnection, &T::callingDevice, &T::calledDevice,
                                  &T::localConnectionInfo, &T::cause);
};

template <>
struct Schema<DeliveredEvent> : EventSchema<EventType::delivered> {
    using T = DeliveredEvent;
    static constexpr auto fields =
        eventFields<T, eventType>(&T::monitorCrossRefID, &T::connection, &T::alertingDevice, &T::callingDevice,
                                  &T::calledDevice, &T::lastRedirectionDevice, &T::localConnectionInfo, &T::cause);
};

template <>
struct Schema<NetworkReachedEvent> : EventSchema<EventType::networkReached> {
    using T = NetworkReachedEvent;
    static constexpr auto fields = eventFields<T, eventType>(
        &T::monitorCrossRefID, &T::outboundConnection, &T::networkInterfaceUsed, &T::callingDevice, &T::calledDevice,
        &T::lastRedirectionDevice, &T::localConnectionInfo, &T::cause);
};

template <>
struct Schema<EstablishedEvent> : EventSchema<EventType::established> {
    using T = EstablishedEvent;
    static constexpr auto fields = eventFields<T, eventType>(
        &T::monitorCrossRefID, &T::establishedConnection, &T::answeringDevice, &T::callingDevice, &T::calledDevice,
        &T::lastRedirectionDevice, &T::localConnectionInfo, &T::cause);
};

template <>
struct Schema<FailedEvent> : EventSchema<EventType::failed> {
    using T = FailedEvent;
    static constexpr auto fields =
        eventFields<T, eventType>(&T::monitorCrossRefID, &T::failedConnection, &T::failingDevice, &T::callingDevice,
                                  &T::calledDevice, &T::lastRedirectionDevice, &T::localConnectionInfo, &T::cause);
};

template <>
struct Schema<QueuedEvent> : EventSchema<EventType::queued> {
    using T = QueuedEvent;
    static constexpr auto fields =
        eventFields<T, eventType>(&T::monitorCrossRefID, &T::queuedConnection, &T::queue, &T::callingDevice,
                                  &T::calledDevice, &T::lastRedirectionDevice, &T::localConnectionInfo, &T::cause);
};

template <>
struct Schema<HeldEvent> : EventSchema<EventType::held> {
    using T = HeldEvent;
    static constexpr auto fields = eventFields<T, eventType>(&T::monitorCrossRefID, &T::heldConnection,
                                                             &T::holdingDevice, &T::localConnectionInfo, &T::cause);
};

template <>
struct Schema<RetrievedEvent> : EventSchema<EventType::retrieved> {
    using T = RetrievedEvent;
    static constexpr auto fields = eventFields<T, eventType>(&T::monitorCrossRefID, &T::retrievedConnection,
                                                             &T::retrievingDevice, &T::localConnectionInfo, &T::cause);
};

template <>
struct Schema<ConnectionClearedEvent> : EventSchema<EventType::connectionCleared> {
    using T = ConnectionClearedEvent;
    static constexpr auto fields = eventFields<T, eventType>(&T::monitorCrossRefID, &T::droppedConnection,
                                                             &T::releasingDevice, &T::localConnectionInfo, &T::cause);
};

// With nine rows this is the widest table here, well inside the 32 bits decodeBody has for marking
// fields.
template <>
struct Schema<DivertedEvent> : EventSchema<EventType::diverted> {
    using T = DivertedEvent;
    static constexpr auto fields = eventFields<T, eventType>(
        &T::monitorCrossRefID, &T::connection, &T::divertingDevice, &T::newDestination, &T::callingDevice,
        &T::calledDevice, &T::lastRedirectionDevice, &T::localConnectionInfo, &T::cause);
};

template <>
struct Schema<CallClearedEvent> : EventSchema<EventType::callCleared> {
    using T = CallClearedEvent;
    static constexpr auto fields = eventFields<T, eventType>(&T::monitorCrossRefID, &T::clearedCall, &T::cause);
};

template <>
struct Schema<ConferencedEvent> : EventSchema<EventType::conferenced> {
    using T = ConferencedEvent;
    static constexpr auto fields = eventFields<T, eventType>(
        &T::monitorCrossRefID, &T::primaryOldCall, &T::secondaryOldCall, &T::conferencingDevice, &T::addedParty,
        &T::conferenceConnections, &T::localConnectionInfo, &T::cause);
};

template <>
struct Schema<TransferredEvent> : EventSchema<EventType::transferred> {
    using T = TransferredEvent;
    static constexpr auto fields = eventFields<T, eventType>(
        &T::monitorCrossRefID, &T::primaryOldCall, &T::secondaryOldCall, &T::transferringDevice,
        &T::transferredToDevice, &T::transferredConnections, &T::localConnectionInfo, &T::cause);
};

// ---------------------------------------------------------------- snapshots

template <>
struct Schema<SnapshotDevice> : Request {
    // A device is named by a plain id, while SnapshotCall below uses the same element name
    // snapshotObject for a connection.
    static constexpr std::string_view name = "SnapshotDevice";
    static constexpr auto fields = std::make_tuple(required("snapshotObject", &SnapshotDevice::snapshotObject, kId));
};

// Without fields the generic bodies cannot be instantiated for this type; the overloads declared
// at the end of this header take it, and the same goes for SnapshotCallResponse.
template <>
struct Schema<SnapshotDeviceResponse> : Response {
    static constexpr std::string_view name = "SnapshotDeviceResponse";
};

template <>
struct Schema<SnapshotCall> : Request {
    static constexpr std::string_view name = "SnapshotCall";
    static constexpr auto fields =
        std::make_tuple(required("snapshotObject", &SnapshotCall::snapshotObject, kConnection));
};

template <>
struct Schema<SnapshotCallResponse> : Response {
    static constexpr std::string_view name = "SnapshotCallResponse";
};

// ---------------------------------------------------------------- walking the fields

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Whether an optional field holds nothing to write: an empty list, an
// unknown name without text (a cause that was not reported).
template <class M>
bool holdsNothing(const M& value)
{
    // Decided by type at compile time. A type that is no vector and has no text(), such as bool or
    // std::string, counts as holding something, so an optional row for such a plain member is
    // written even when the value is false or empty.
    if constexpr (IsVector<M>::value) {
        return value.empty();
    } else if constexpr (requires { value.text(); }) {
        return value.text().empty();
    } else {
        return false;
    }
}

template <class T, class M, class Codec>
bool encodeField(XmlWriter& writer, const Field<T, M, Codec>& field, const T& message, Context& context)
{
    const M& value = message.*field.member;
    PathGuard guard(context, field.name);
    if constexpr (IsOptional<M>::value) {
        // An optional member without a value is skipped whatever the required flag says; for such
        // a member the flag has an effect only on decoding.
        return !value || field.codec.encode(writer, field.name, *value, context);
    } else {
        return (!field.required && holdsNothing(value)) || field.codec.encode(writer, field.name, value, context);
    }
}

// The member is changed in place: emplace gives an optional a fresh value before the codec runs,
// so after a failure it is engaged but may be only partly read. The message is not to be relied on
// when this returns false.
template <class T, class M, class Codec>
bool decodeField(pugi::xml_node node, const Field<T, M, Codec>& field, T& message, Context& context)
{
    M& value = message.*field.member;
    PathGuard guard(context, field.name);
    if constexpr (IsOptional<M>::value) {
        return field.codec.decode(node, value.emplace(), context);
    } else {
        return field.codec.decode(node, value, context);
    }
}

template <class T>
bool encodeBody(XmlWriter& writer, const T& message, Context& context)
{
    // The fold runs from left to right, which makes the tuple's order the order on the wire, and
    // && stops at the first row that fails. For an empty tuple it yields true.
    return std::apply([&](const auto&... field) { return (encodeField(writer, field, message, context) && ...); },
                      Schema<T>::fields);
}

// Reads the fields in any order; the first occurrence of a field counts and
// elements that are no field are skipped.
template <class T>
bool decodeBody(pugi::xml_node root, T& message, Context& context)
{
    constexpr auto& fields = Schema<T>::fields;
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    // Each field takes one bit of seen. With exactly 32 fields the last shift moves the bit out
    // and leaves zero, which is well defined for an unsigned type and has no effect, as no field
    // follows.
    static_assert(count <= 32);
    if constexpr (count == 0) {
        return true;  // everything inside is unknown, so ignored
    } else {
        // The lowest bit stands for the first row, the next for the second, and so on. When a
        // StartApplicationSessionPosResponse has sessionID and actualSessionDuration but no
        // actualProtocolVersion, seen ends as 1 + 4 = 5.
        std::uint32_t seen = 0;
        const bool ok = forEachChild(root, context, [&](pugi::xml_node child, std::string_view name) {
            // Stays true for an element that matches no row or repeats one, so the walk goes on;
            // only a failed decodeField turns it false and ends the walk.
            bool result = true;
            std::apply(
                [&](const auto&... field) {
                    // Starts over at the first row for each child. tryField shifts it before
                    // comparing names, so a row that does not match still uses up its bit.
                    std::uint32_t bit = 1;
                    const auto tryField = [&](const auto& candidate) {
                        const std::uint32_t mine = bit;
                        bit <<= 1;
                        if (candidate.name != name) {
                            return false;
                        }
                        // A repeated element is a match all the same: it returns true to end the
                        // search through the rows, but its content is neither read nor checked.
                        if ((seen & mine) == 0) {
                            seen |= mine;
                            result = decodeField(child, candidate, message, context);
                        }
                        return true;
                    };
                    (tryField(field) || ...);
                },
                fields);
            return result;
        });
        if (!ok) {
            return false;
        }
        return std::apply(
            [&](const auto&... field) {
                // Numbers the rows exactly as the walk did. With seen = 5 from the example above,
                // the second row has mine = 2, the two share no bit, and as the field is required
                // the decoding fails with its name.
                std::uint32_t bit = 1;
                const auto present = [&](const auto& candidate) {
                    const std::uint32_t mine = bit;
                    bit <<= 1;
                    if ((seen & mine) != 0) {
                        return true;
                    }
                    if (!candidate.required) {
                        // Not reported: the type's empty value, not the
                        // struct's default for writing.
                        message.*candidate.member = {};
                        return true;
                    }
                    return failMissing(candidate.name, context);
                };
                // Stops at the first missing required field, so only that one is reported and the
                // optional rows after it are not reset.
                return (present(field) && ...);
            },
            fields);
    }
}

// Hand-written bodies (message_bodies.cpp).
bool encodeBody(XmlWriter& writer, const StartApplicationSession& message, Context& context);
bool decodeBody(pugi::xml_node root, StartApplicationSession& message, Context& context);
// Ordinary functions are preferred over the templates above when both match equally, which is how
// these overloads take their types. Code that calls encodeBody or decodeBody for one of them needs
// the declaration in view, or it would pick the template and fail to compile on the absent fields.
bool encodeBody(XmlWriter& writer, const CSTAErrorCode& message, Context& context);
bool decodeBody(pugi::xml_node root, CSTAErrorCode& message, Context& context);
// snapshot_bodies.cpp
bool encodeBody(XmlWriter& writer, const SnapshotDeviceResponse& message, Context& context);
bool decodeBody(pugi::xml_node root, SnapshotDeviceResponse& message, Context& context);
bool encodeBody(XmlWriter& writer, const SnapshotCallResponse& message, Context& context);
bool decodeBody(pugi::xml_node root, SnapshotCallResponse& message, Context& context);

}  // namespace mv::csta::detail
