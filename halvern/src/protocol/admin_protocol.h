#pragma once

// halvernd's admin operations: private messages in the urn:mirva:csta-ext:1
// namespace, one request document per frame, answered by a response
// document or by a standard CSTAErrorCode. Only admin users may send them.

#include "call_event.h"
#include "csta_error.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace halvern::admin {

inline constexpr std::string_view kNamespace = "urn:mirva:csta-ext:1";

struct Status {};
struct PhoneAction {
    std::string device;
    std::string action;  // answer, hangup, hold, retrieve, conference, transfer
};
struct IncomingCall {
    std::string trunk;
    std::string from;
    std::string to;
};
struct EndSession {
    std::string sessionId;
    bool abrupt = false;
};
struct EndMonitor {
    std::string crossRef;
};
struct FailNext {
    std::string service;  // MakeCall, AnswerCall, ..., MonitorStart, MonitorStop
    CstaError error;
};
struct SetSystemStatus {
    std::string status;
};
struct RemoveDevice {
    std::string device;
};
struct HoldEvents {
    long long milliseconds = 0;
};

using Request = std::variant<Status, PhoneAction, IncomingCall, EndSession, EndMonitor, FailNext, SetSystemStatus,
                             HoldEvents, RemoveDevice>;

struct StatusReport {
    struct Session {
        std::string id;
        std::string user;
        std::string peer;
        std::size_t monitors = 0;
        bool operator==(const Session&) const = default;
    };
    struct Monitor {
        std::string crossRef;
        std::string device;
        std::string sessionId;
        bool operator==(const Monitor&) const = default;
    };
    struct Party {
        std::string device;
        std::string shown;  // empty: not known
        std::string state;
        bool operator==(const Party&) const = default;
    };
    struct Call {
        std::string callId;
        std::vector<Party> parties;
        bool operator==(const Call&) const = default;
    };
    std::vector<Session> sessions;
    std::vector<Monitor> monitors;
    std::vector<Call> calls;
    bool operator==(const StatusReport&) const = default;
};

// The positive answer to an operation without a result, e.g. <mv:PhoneActionResponse/>.
struct Done {
    std::string operation;
};
struct IncomingCallResult {
    ConnectionRef call;
};

using Response = std::variant<Done, IncomingCallResult, StatusReport>;

std::string_view operationName(const Request& request);

std::string encode(const Request& request);
std::string encode(const Response& response);

// Both return nullopt when the document's root is not in our namespace, and
// an error text when it is but cannot be understood.
using RequestOrError = std::variant<Request, std::string>;
using ResponseOrError = std::variant<Response, std::string>;
std::optional<RequestOrError> decodeRequest(std::string_view document);
std::optional<ResponseOrError> decodeResponse(std::string_view document);

}  // namespace halvern::admin
