#pragma once

// The mapping between CSTA XML messages and the switch's own types: what a
// frame body can ask for, and the messages the switch sends. This is the
// only place that maps between the CSTA XML codec and the call model's
// plain types.

#include "admin_protocol.h"
#include "call_event.h"
#include "call_model.h"
#include "csta_error.h"

#include <csta/csta.hpp>
#include <csta/event_view.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace halvern::csta_mapping {

inline constexpr std::string_view kApiVersion = "MV1-2";
inline constexpr std::uint32_t kEventInvokeId = mv::csta::kEventInvokeId;

enum class Service {
    makeCall,
    answerCall,
    holdCall,
    retrieveCall,
    clearConnection,
    conferenceCall,
    transferCall,
    monitorStart,
    monitorStop,
    snapshotDevice,
    snapshotCall
};
std::string_view toString(Service s);
std::optional<Service> serviceFromName(std::string_view name);

struct StartSession {
    bool hasLogin = false;
    std::string userName;
    mv::csta::SecretString password;
    std::string apiVersion;
    std::vector<std::string> protocolVersions;
    std::optional<long long> requestedDuration;
};
struct ResetTimer {
    std::string sessionId;
    std::optional<long long> requestedDuration;
};
struct StopSession {
    std::string sessionId;
};
struct MonitorStart {
    std::string device;
};
struct MonitorStop {
    std::string crossRef;
};
struct MakeCall {
    std::string calling;
    std::string called;
};
struct ConnectionRequest {
    Service service = Service::clearConnection;  // answer, hold, retrieve or clear
    PartialConnection connection;
};
struct JoinRequest {
    Service service = Service::conferenceCall;  // conference or transfer
    PartialConnection held;
    PartialConnection active;
};
struct SnapshotDevice {
    std::string device;
};
struct SnapshotCall {
    PartialConnection connection;
};
struct SystemRegister {};
struct PeerSystemStatus {};
// Any positive or negative answer to a request the switch sent.
struct PeerResponse {};
struct AdminRequest {
    admin::Request request;
};
// A document the switch does not know: an unknown name, or a known one in a
// namespace the switch does not speak.
struct Unknown {
    std::string name;
    std::string ns;
};
// A known message that lacks a part or carries a value out of range.
struct InvalidRequest {
    std::string messageName;
    std::string description;
};

using Inbound = std::variant<StartSession, ResetTimer, StopSession, MonitorStart, MonitorStop, MakeCall,
                             ConnectionRequest, JoinRequest, SnapshotDevice, SnapshotCall, SystemRegister,
                             PeerSystemStatus, PeerResponse, AdminRequest, Unknown, InvalidRequest>;

// A frame body as the session sees it.
struct Decoded {
    Inbound message;
    // The message's name makes it a request (whatever its invoke ID).
    bool request = false;
    // The CSTA namespace to answer in; empty: ours.
    std::string replyNamespace;
};

struct DecodeError {
    std::string reason;
};

// Decodes one frame body. A document that is not well-formed XML is a
// DecodeError (the session ends); a known request that lacks a part is an
// InvalidRequest; a well-formed document the switch does not know is Unknown.
std::variant<Decoded, DecodeError> decode(std::string_view body);

// What a frame before the login holds, told from its root element alone.
enum class RootKind {
    login,      // StartApplicationSession: decoded in full
    request,    // any other request the switch knows by name
    answer,     // an answer the switch knows by name, in a namespace it speaks
    other,      // an event, or a name the switch does not know
    malformed,  // no well-formed root element start
};
RootKind rootKind(std::string_view body);

// `text` from a peer, fit for one log line: control characters become '?'.
std::string printable(std::string_view text);

using mv::csta::Message;

// One frame carrying a message, or a raw XML body (the admin extension).
// A CSTA message goes in `replyNamespace` when one is given (only
// CSTAErrorCode can be written in a namespace the switch does not speak).
// Returns an empty string when the message cannot be encoded.
std::string frame(std::uint32_t invokeId, const Message& message, std::string_view replyNamespace = {});
std::string rawFrame(std::uint32_t invokeId, std::string_view body);

Message startSessionPositive(std::string_view sessionId, long long duration);
Message startSessionNegative(mv::csta::SessionError error);
Message resetTimerPositive(long long duration);
Message stopSessionRequest(std::string_view sessionId);
Message stopSessionPositive();
Message monitorStartResponse(std::string_view crossRef);
Message monitorStopResponse();
Message monitorStopRequest(std::string_view crossRef);
Message makeCallResponse(const ConnectionRef& calling);
Message simpleResponse(Service service);  // Answer/Hold/Retrieve/ClearConnection responses
Message joinResponse(Service service, const ConnectionRef& call, const std::vector<ConnectionItem>& connections);
Message errorResponse(const CstaError& error);
Message snapshotDeviceResponse(std::string_view deviceId, const std::vector<CallSnapshot>& calls);
Message snapshotCallResponse(const CallSnapshot& call);
Message systemStatusRequest(mv::csta::SystemStatusValue status);
Message systemStatusResponse();
Message systemRegisterResponse(std::string_view registerId);
// Fills `view` with the event as the device sees it: views of the call
// model's strings, valid while `event` is. The cross-reference ID is the
// monitor's, left for the caller.
void viewEvent(const CallEvent& event, mv::csta::EventView& view);

}  // namespace halvern::csta_mapping
