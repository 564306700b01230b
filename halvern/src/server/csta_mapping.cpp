/*
 * Translates between the codec's CSTA messages and the switch's own types, in both directions.
 * Inbound, rootKind classifies a body by its root element alone, while decode runs the full
 * decoder and hands the result to fromMessage, or sorts the failure into an answerable request or
 * a plain decode error. Outbound, the small builders make a Message, which frame turns into bytes
 * with its header. The reply namespace ties the two together: decode derives it from what the peer
 * sent, and frame uses it to pick the edition or a hand-written error document. Events take a
 * separate path through viewEvent, which fills a view of the call model instead of building a
 * message.
 */
#include "csta_mapping.h"

#include "overloaded.h"

#include <csta/root_peek.hpp>

#include <array>
#include <utility>
#include <vector>

namespace halvern::csta_mapping {
namespace csta = mv::csta;
namespace {

// An empty or blank part counts as left out.
std::optional<std::string> idPart(const std::optional<std::string>& part)
{
    // Only a wholly blank part is dropped. A part with other characters comes back unchanged, with
    // any spaces around it.
    if (!part || part->find_first_not_of(" \t\r\n") == std::string::npos) {
        return std::nullopt;
    }
    return part;
}

PartialConnection fromWire(const csta::ConnectionID& c)
{
    PartialConnection named{idPart(c.callID), idPart(c.deviceID), false};
    // A dynamic ID never names one of our static devices; keep it apart.
    if (c.dynamic && named.deviceId) {
        named.deviceId.reset();
        named.dynamicDevice = true;
    }
    return named;
}

csta::ConnectionID toWire(const ConnectionRef& c) { return {c.callId, c.deviceId, false}; }

// Shared by toWire and viewOf so that both ways of writing a device agree on its form. A status
// outside the listed ones is sent as notKnown.
csta::DeviceForm formOf(const DeviceRef& d)
{
    switch (d.status) {
        case IdStatus::provided: return csta::DeviceForm::deviceIdentifier;
        case IdStatus::notKnown: return csta::DeviceForm::notKnown;
        case IdStatus::restricted: return csta::DeviceForm::restricted;
        case IdStatus::notRequired: return csta::DeviceForm::notRequired;
        case IdStatus::notSpecified: return csta::DeviceForm::notSpecified;
    }
    return csta::DeviceForm::notKnown;
}

// The ID goes out only with a provided device. For a restricted one the form says so and the text
// is left empty, even if the call model holds a number.
csta::EventDevice toWire(const DeviceRef& d) { return {formOf(d), d.provided() ? d.id : std::string()}; }

// Views of the call model's own strings; empty parts stay present, as the
// call model has them.
csta::ConnectionView viewOf(const ConnectionRef& c) { return {c.callId, c.deviceId, false}; }

csta::DeviceView viewOf(const DeviceRef& d)
{
    // Both branches are made views on purpose: choosing between d.id and an empty std::string
    // would create a temporary string, and the returned view would point into it after it is gone.
    return {formOf(d), d.provided() ? std::string_view(d.id) : std::string_view()};
}

// Spelled out case by case, so the two enums need not share an order or values. A new event type
// needs its own case here, or it would go out as callCleared.
csta::EventType wireType(EventType type)
{
    switch (type) {
        case EventType::serviceInitiated: return csta::EventType::serviceInitiated;
        case EventType::originated: return csta::EventType::originated;
        case EventType::delivered: return csta::EventType::delivered;
        case EventType::networkReached: return csta::EventType::networkReached;
        case EventType::established: return csta::EventType::established;
        case EventType::held: return csta::EventType::held;
        case EventType::retrieved: return csta::EventType::retrieved;
        case EventType::diverted: return csta::EventType::diverted;
        case EventType::connectionCleared: return csta::EventType::connectionCleared;
        case EventType::callCleared: return csta::EventType::callCleared;
        case EventType::conferenced: return csta::EventType::conferenced;
        case EventType::transferred: return csta::EventType::transferred;
        case EventType::failed: return csta::EventType::failed;
    }
    return csta::EventType::callCleared;
}

csta::LocalConnectionState toWire(LocalState s)
{
    switch (s) {
        case LocalState::null: return csta::LocalConnectionState::null;
        case LocalState::initiated: return csta::LocalConnectionState::initiated;
        case LocalState::alerting: return csta::LocalConnectionState::alerting;
        case LocalState::connected: return csta::LocalConnectionState::connected;
        case LocalState::hold: return csta::LocalConnectionState::hold;
        case LocalState::queued: return csta::LocalConnectionState::queued;
        case LocalState::fail: return csta::LocalConnectionState::fail;
    }
    return csta::LocalConnectionState::null;
}

// Keeps the order of the items. The old connection and the endpoint are set only when the item has
// them, so the codec can tell a missing one from an empty one.
csta::ConnectionList toWire(const std::vector<ConnectionItem>& items)
{
    csta::ConnectionList list;
    list.reserve(items.size());
    for (const ConnectionItem& i : items) {
        csta::ConnectionListItem w;
        w.newConnection = toWire(i.newConnection);
        if (i.oldConnection) {
            w.oldConnection = toWire(*i.oldConnection);
        }
        if (i.endpoint.provided()) {
            w.endpoint = i.endpoint.id;
        }
        list.push_back(std::move(w));
    }
    return list;
}

// Read in both directions, by toString and serviceFromName. The size must match the number of
// entries: too small does not compile, while too large adds entries with an empty name, which a
// lookup of an empty name would then match.
constexpr std::array<std::pair<Service, std::string_view>, 11> kServiceNames{{
    {Service::makeCall, "MakeCall"},
    {Service::answerCall, "AnswerCall"},
    {Service::holdCall, "HoldCall"},
    {Service::retrieveCall, "RetrieveCall"},
    {Service::clearConnection, "ClearConnection"},
    {Service::conferenceCall, "ConferenceCall"},
    {Service::transferCall, "TransferCall"},
    {Service::monitorStart, "MonitorStart"},
    {Service::monitorStop, "MonitorStop"},
    {Service::snapshotDevice, "SnapshotDevice"},
    {Service::snapshotCall, "SnapshotCall"},
}};

// Picks one lambda by the message's type; a lambda naming the type wins over the generic one at
// the end. The message is taken by non-const reference because the password is moved out of it, so
// the message must not be used for its login afterwards.
Inbound fromMessage(csta::Message& message)
{
    return std::visit(Overloaded{
                          [](csta::StartApplicationSession& m) -> Inbound {
                              StartSession s;
                              // Without a login element the session request is still passed on,
                              // with hasLogin left at its default, so the receiver must look at
                              // that flag before the name and password.
                              if (m.login) {
                                  s.hasLogin = true;
                                  s.userName = m.login->userName;
                                  s.password = std::move(m.login->password);
                                  s.apiVersion = m.login->apiVersion;
                              }
                              s.protocolVersions = m.requestedProtocolVersions;
                              // A duration the peer left out keeps the default that StartSession
                              // sets.
                              if (m.requestedSessionDuration) {
                                  s.requestedDuration = *m.requestedSessionDuration;
                              }
                              return s;
                          },
                          [](csta::ResetApplicationSessionTimer& m) -> Inbound {
                              return ResetTimer{m.sessionID, m.requestedSessionDuration};
                          },
                          [](csta::StopApplicationSession& m) -> Inbound { return StopSession{m.sessionID}; },
                          [](csta::MonitorStart& m) -> Inbound { return MonitorStart{m.deviceObject}; },
                          [](csta::MonitorStop& m) -> Inbound { return MonitorStop{m.monitorCrossRefID}; },
                          [](csta::MakeCall& m) -> Inbound {
                              return MakeCall{m.callingDevice, m.calledDirectoryNumber};
                          },
                          [](csta::AnswerCall& m) -> Inbound {
                              // Requests that act on a single connection share one type and are
                              // told apart by the Service value, so each lambda must pair the
                              // right service with its own field.
                              return ConnectionRequest{Service::answerCall, fromWire(m.callToBeAnswered)};
                          },
                          [](csta::HoldCall& m) -> Inbound {
                              return ConnectionRequest{Service::holdCall, fromWire(m.callToBeHeld)};
                          },
                          [](csta::RetrieveCall& m) -> Inbound {
                              return ConnectionRequest{Service::retrieveCall, fromWire(m.callToBeRetrieved)};
                          },
                          [](csta::ClearConnection& m) -> Inbound {
                              return ConnectionRequest{Service::clearConnection, fromWire(m.connectionToBeCleared)};
                          },
                          [](csta::ConferenceCall& m) -> Inbound {
                              // The held call comes first and the active call second, here and for
                              // the transfer. Both are made by fromWire and have the same type, so
                              // swapping them would still compile.
                              return JoinRequest{Service::conferenceCall, fromWire(m.heldCall), fromWire(m.activeCall)};
                          },
                          [](csta::TransferCall& m) -> Inbound {
                              return JoinRequest{Service::transferCall, fromWire(m.heldCall), fromWire(m.activeCall)};
                          },
                          [](csta::SnapshotDevice& m) -> Inbound { return SnapshotDevice{m.snapshotObject}; },
                          [](csta::SnapshotCall& m) -> Inbound { return SnapshotCall{fromWire(m.snapshotObject)}; },
                          [](csta::SystemRegister&) -> Inbound { return SystemRegister{}; },
                          [](csta::SystemStatus&) -> Inbound { return PeerSystemStatus{}; },
                          [&](auto&) -> Inbound {
                              // Reached by message types with no lambda of their own. Responses
                              // from the peer are kept apart from the rest, so that an answer to
                              // one of the switch's requests is not taken for an unknown message.
                              const auto kind = csta::messageKind(message);
                              if (kind == csta::MessageKind::positiveResponse ||
                                  kind == csta::MessageKind::negativeResponse) {
                                  return PeerResponse{};
                              }
                              return Unknown{};
                          },
                      },
                      message);
}

// Works from the name alone, for bodies that were not decoded into a message whose kind could be
// asked.
bool isRequestName(std::string_view name) { return csta::messageKindOf(name) == csta::MessageKind::request; }

// A namespace the switch does not speak. Longer ones are not echoed: the
// answer stays small whatever a peer sends.
constexpr std::size_t kMaxEchoedNamespace = 1024;

// The CSTA and session namespaces of the editions the switch reads.
bool isCstaNamespace(std::string_view ns)
{
    return ns == csta::kCstaNamespace || ns == csta::kCstaNamespaceEd3 || ns == csta::kSessionNamespace;
}

// Tells whether a namespace may be repeated in a reply. An empty one, one the codec handles itself
// or one over the limit is not: 1024 bytes still pass, 1025 do not.
bool isForeignNamespace(std::string_view ns)
{
    return !ns.empty() && ns.size() <= kMaxEchoedNamespace && !isCstaNamespace(ns) && ns != csta::kMirvaNamespace;
}

// The fourth edition is expressed as an empty string, which frame encodes with its default
// options. Other editions are named, so that frame can compare the name.
std::string replyNamespaceOf(csta::Edition edition)
{
    return edition == csta::Edition::ed4 ? std::string() : std::string(csta::cstaNamespace(edition));
}

// Serves both attribute values and element text. Tabs and line breaks become character references
// because an XML parser turns raw ones inside an attribute into spaces, which would change the
// namespace the peer reads back.
void appendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
}

// CSTAErrorCode in a namespace the codec does not write.
std::string foreignErrorDocument(std::string_view ns, const csta::CSTAErrorCode& error)
{
    // Used as an element name, so it is written as it stands, whereas the namespace and the reason
    // are escaped. The inner element has no xmlns of its own and inherits the one on the root.
    const std::string_view category = csta::toString(error.category);
    std::string doc = R"(<?xml version="1.0" encoding="UTF-8"?><CSTAErrorCode xmlns=")";
    appendEscaped(doc, ns);
    doc += "\"><";
    doc += category;
    doc += '>';
    appendEscaped(doc, error.reason.text());
    doc += "</";
    doc += category;
    doc += "></CSTAErrorCode>";
    return doc;
}

}  // namespace

// A service missing from the table gives a question mark rather than an empty text.
std::string_view toString(Service s)
{
    for (const auto& [service, name] : kServiceNames) {
        if (service == s) {
            return name;
        }
    }
    return "?";
}

// The match is exact and case-sensitive: "MakeCall" is found, "makeCall" is not.
std::optional<Service> serviceFromName(std::string_view name)
{
    for (const auto& [service, n] : kServiceNames) {
        if (n == name) {
            return service;
        }
    }
    return std::nullopt;
}

// Tries the codec first and the admin format only when the codec does not know the message. Apart
// from a framing error, every outcome is a Decoded, which says whether the body was a request and
// in which namespace to answer it, so that even an invalid or unknown request can get a reply.
std::variant<Decoded, DecodeError> decode(std::string_view body)
{
    // A private copy: decoding overwrites it (and wipes it when it may hold a password).
    std::vector<char> document(body.begin(), body.end());
    csta::Message message;
    // Also read when decoding fails, so it needs a value from the start: unless the decoder
    // changes it, the reply namespace is the empty one.
    csta::Edition edition = csta::Edition::ed4;
    const csta::Status status = csta::decodeInPlaceInto(document, {}, message, edition);
    if (status) {
        // Asked before fromMessage runs, since that moves data out of the message.
        const bool request = csta::messageKind(message) == csta::MessageKind::request;
        return Decoded{fromMessage(message), request, replyNamespaceOf(edition)};
    }
    const csta::CodecError& e = status.error();
    // Checked before the error code, because a framing error yields only a description, with no
    // message name or reply namespace to answer with.
    if (e.framing) {
        return DecodeError{e.description};
    }
    // The codec knew the message but could not accept its content, so the name and the reason go
    // on as an invalid request instead of being tried as an admin request.
    if (e.code != csta::CodecErrc::unknownMessage) {
        return Decoded{InvalidRequest{e.messageName, e.description}, isRequestName(e.messageName),
                       replyNamespaceOf(edition)};
    }
    // Reads body and not document, which the decoder has overwritten by now. An admin request that
    // is recognised but faulty comes back as a text, and is still reported as a request so that it
    // gets an answer.
    if (auto admin = admin::decodeRequest(body)) {
        if (auto* request = std::get_if<admin::Request>(&*admin)) {
            return Decoded{AdminRequest{std::move(*request)}, true, {}};
        }
        return Decoded{InvalidRequest{"admin", std::get<std::string>(*admin)}, true, {}};
    }
    // Unknown receives the root namespace in full, while the reply repeats it only when
    // isForeignNamespace allows. Otherwise the empty string selects the default encoding.
    std::string replyNamespace = isForeignNamespace(e.rootNamespace) ? e.rootNamespace : std::string();
    return Decoded{Unknown{e.messageName, e.rootNamespace}, isRequestName(e.messageName), std::move(replyNamespace)};
}

// Looks at the root element only, so a body can be classed as a login or a request here and still
// fail in decode. The login test must come first, or a login would be classed by its kind like
// other messages.
RootKind rootKind(std::string_view body)
{
    const auto root = csta::peekRootElement(body);
    if (!root) {
        return RootKind::malformed;
    }
    // The decoder reads a message of ours in no namespace as well as in its own.
    const std::string_view ns = root->ns;
    if (root->localName == "StartApplicationSession" && (ns.empty() || ns == csta::kSessionNamespace)) {
        return RootKind::login;
    }
    const auto kind = csta::messageKindOf(root->localName);
    // Decided by name in whatever namespace, unlike logins and answers: a request name under a
    // foreign namespace still counts as a request, in line with the request flag that decode sets.
    if (kind == csta::MessageKind::request) {
        return RootKind::request;
    }
    // A response name counts as an answer only in no namespace or in one of ours; in a foreign one
    // it falls through to other.
    if ((ns.empty() || isCstaNamespace(ns)) &&
        (kind == csta::MessageKind::positiveResponse || kind == csta::MessageKind::negativeResponse)) {
        return RootKind::answer;
    }
    return RootKind::other;
}

std::string printable(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
        // there, compare below 0x20 and be replaced. As it is, bytes from 0x80 up stay, and the
        // length never changes.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return out;
}

// Returns the header and document ready to send, or an empty string when the codec cannot encode
// the message, so callers must check for that before sending.
std::string frame(std::uint32_t invokeId, const Message& message, std::string_view replyNamespace)
{
    // Only an error is written in a foreign namespace. Other messages fall through to the codec
    // and go out in its default edition.
    if (isForeignNamespace(replyNamespace)) {
        if (const auto* error = std::get_if<csta::CSTAErrorCode>(&message)) {
            return rawFrame(invokeId, foreignErrorDocument(replyNamespace, *error));
        }
    }
    csta::EncodeOptions options;
    if (replyNamespace == csta::kCstaNamespaceEd3) {
        options.edition = csta::Edition::ed3;
    }
    std::string out;
    if (!csta::encodeFrame(static_cast<csta::InvokeId>(invokeId), message, out, options)) {
        return {};
    }
    return out;
}

// The length in the header includes the header itself, so a body of 100 bytes is announced as 100
// plus kFrameHeaderSize. The body is appended unchanged and must already be a complete document.
std::string rawFrame(std::uint32_t invokeId, std::string_view body)
{
    const auto header =
        csta::encodeFrameHeader(body.size() + csta::kFrameHeaderSize, static_cast<csta::InvokeId>(invokeId));
    std::string out(header.begin(), header.end());
    out.append(body);
    return out;
}

// The duration must lie between 0 and 4294967295, because the cast keeps only the low 32 bits; the
// same holds for resetTimerPositive. The protocol version is fixed to kCstaNamespace and does not
// depend on the versions requested.
Message startSessionPositive(std::string_view sessionId, long long duration)
{
    return csta::StartApplicationSessionPosResponse{std::string(sessionId), std::string(csta::kCstaNamespace),
                                                    static_cast<std::uint32_t>(duration)};
}

Message startSessionNegative(csta::SessionError error) { return csta::StartApplicationSessionNegResponse{error}; }

Message resetTimerPositive(long long duration)
{
    return csta::ResetApplicationSessionTimerPosResponse{static_cast<std::uint32_t>(duration)};
}

// A request from the switch to the peer, with the end reason fixed to normal; stopSessionPositive
// is the answer for the opposite direction.
Message stopSessionRequest(std::string_view sessionId)
{
    return csta::StopApplicationSession{std::string(sessionId), csta::SessionEndReason::normal};
}

Message stopSessionPositive() { return csta::StopApplicationSessionPosResponse{}; }

Message monitorStartResponse(std::string_view crossRef)
{
    return csta::MonitorStartResponse{std::string(crossRef), std::nullopt};
}

Message monitorStopResponse() { return csta::MonitorStopResponse{}; }

// Uses the same message type that fromMessage reads from a peer, here sent by the switch to end a
// monitor itself.
Message monitorStopRequest(std::string_view crossRef) { return csta::MonitorStop{std::string(crossRef)}; }

Message makeCallResponse(const ConnectionRef& calling) { return csta::MakeCallResponse{toWire(calling)}; }

Message simpleResponse(Service service)
{
    switch (service) {
        case Service::answerCall: return csta::AnswerCallResponse{};
        case Service::holdCall: return csta::HoldCallResponse{};
        case Service::retrieveCall: return csta::RetrieveCallResponse{};
        case Service::monitorStop: return csta::MonitorStopResponse{};
        // Meant for clearConnection, but it also catches services whose answers carry data, such
        // as makeCall or the snapshots. Those must go through their own builders, or the peer gets
        // the wrong response type.
        default: return csta::ClearConnectionResponse{};
    }
}

// Anything but transferCall is answered as a conference, so callers should pass only the two
// joining services.
Message joinResponse(Service service, const ConnectionRef& call, const std::vector<ConnectionItem>& connections)
{
    if (service == Service::transferCall) {
        return csta::TransferCallResponse{toWire(call), toWire(connections)};
    }
    return csta::ConferenceCallResponse{toWire(call), toWire(connections)};
}

Message errorResponse(const CstaError& error)
{
    csta::ErrorCategory category = csta::ErrorCategory::operation;
    // The category arrives as text. One the codec does not know is sent as unspecified, so the
    // peer still gets an error answer with its reason.
    if (!csta::fromString(error.category, category)) {
        category = csta::ErrorCategory::unspecified;
    }
    return csta::CSTAErrorCode{category, csta::ErrorReasonName::fromText(error.reason)};
}

// Builds one entry per call, identified by the call's ID and the device asked about. No calls give
// an empty list, not an error.
Message snapshotDeviceResponse(std::string_view deviceId, const std::vector<CallSnapshot>& calls)
{
    csta::SnapshotDeviceResponse response;
    response.snapshotData.reserve(calls.size());
    for (const CallSnapshot& call : calls) {
        csta::SnapshotDeviceResponseInfo& info = response.snapshotData.emplace_back();
        info.connectionIdentifier = toWire(ConnectionRef{call.callId, std::string(deviceId)});
        // The device's own connection first, then the others in the order they joined.
        for (const CallSnapshot::Party& p : call.parties) {
            if (p.deviceId == deviceId) {
                info.localCallState.push_back(toWire(p.state));
            }
        }
        for (const CallSnapshot::Party& p : call.parties) {
            if (p.deviceId != deviceId) {
                info.localCallState.push_back(toWire(p.state));
            }
        }
    }
    return response;
}

Message snapshotCallResponse(const CallSnapshot& call)
{
    csta::SnapshotCallResponse response;
    response.snapshotData.reserve(call.parties.size());
    for (const CallSnapshot::Party& p : call.parties) {
        // The device shown and the device in the connection ID come from separate fields, so a
        // party whose shown device is restricted still has a connection ID built from deviceId.
        response.snapshotData.push_back(
            {toWire(p.shown), toWire(ConnectionRef{call.callId, p.deviceId}), toWire(p.state)});
    }
    response.callingDevice = toWire(call.calling);
    response.calledDevice = toWire(call.called);
    return response;
}

Message systemStatusRequest(csta::SystemStatusValue status) { return csta::SystemStatus{status}; }

Message systemStatusResponse() { return csta::SystemStatusResponse{}; }

Message systemRegisterResponse(std::string_view registerId)
{
    return csta::SystemRegisterResponse{std::string(registerId)};
}

// Fills the view with references into the event's own strings, so the event must stay alive and
// unchanged until the view has been used.
void viewEvent(const CallEvent& e, csta::EventView& view)
{
    // A view can be reused for the next event. Optional parts are set below only when the event
    // has them, so without clearing, an old secondary call or connection list would carry over.
    view.clear();
    view.type = wireType(e.type);
    view.subject = viewOf(e.connection);
    if (e.secondaryOldCall) {
        view.secondaryOldCall = viewOf(*e.secondaryOldCall);
    }
    view.subjectDevice = viewOf(e.device);
    view.otherDevice = viewOf(e.other);
    view.callingDevice = viewOf(e.calling);
    view.calledDevice = viewOf(e.called);
    view.lastRedirectionDevice = viewOf(e.lastRedirection);
    view.connections.reserve(e.connections.size());
    for (const ConnectionItem& item : e.connections) {
        csta::ConnectionListItemView& party = view.connections.emplace_back();
        party.newConnection = viewOf(item.newConnection);
        if (item.oldConnection) {
            party.oldConnection = viewOf(*item.oldConnection);
        }
        if (item.endpoint.provided()) {
            party.endpoint = item.endpoint.id;
        }
    }
    view.localConnectionInfo = toWire(e.local);
    // The original text is kept beside the enum value, so a cause the codec does not know goes out
    // as other without losing what the call model said.
    view.causeText = e.cause;
    if (!csta::fromString(e.cause, view.cause)) {
        view.cause = csta::EventCause::other;
    }
}

}  // namespace halvern::csta_mapping
