/*
 * Defines the payloads that open, prolong and end an application session, as plain value types
 * held by the Message variant. The session ID in the positive start response is what the later
 * timer reset and stop requests carry. Durations are in seconds, and the codec rather than these
 * structs enforces the bounds.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csta/enums.hpp"
#include "csta/secret_string.hpp"

// Application session messages (ECMA-354), in the appl_session namespace.
namespace mv::csta {

// Our login, carried in applicationSpecificInfo in the urn:mirva:csta-ext:1 namespace.
struct LoginInfo {
    std::string userName;
    // Wipes its buffer when destroyed, which also happens when the Message holding this login
    // takes another alternative.
    SecretString password;
    std::string apiVersion;  // e.g. "MV1-2"

    // The password is compared by SecretString's own operator, whose time does not depend on where
    // the texts differ.
    friend bool operator==(const LoginInfo&, const LoginInfo&) = default;
};

struct StartApplicationSession {
    std::string applicationID;
    std::optional<LoginInfo> login;                         // absent: no login extension sent or received
    std::vector<std::string> requestedProtocolVersions;     // at least one, at most kMaxProtocolVersions
    // nullopt states no wish, while 0 is a value within the range; the two compare unequal.
    std::optional<std::uint32_t> requestedSessionDuration;  // seconds, 0..kMaxSessionDuration

    friend bool operator==(const StartApplicationSession&, const StartApplicationSession&) = default;
};

struct StartApplicationSessionPosResponse {
    std::string sessionID;
    std::string actualProtocolVersion;
    std::uint32_t actualSessionDuration = 0;  // seconds

    friend bool operator==(const StartApplicationSessionPosResponse&,
                           const StartApplicationSessionPosResponse&) = default;
};

struct StartApplicationSessionNegResponse {
    SessionErrorName definedError;  // bad login: invalidApplicationInfo

    friend bool operator==(const StartApplicationSessionNegResponse&,
                           const StartApplicationSessionNegResponse&) = default;
};

struct ResetApplicationSessionTimer {
    std::string sessionID;
    // Not optional, unlike the duration in the start request: a value left unset reads as 0.
    std::uint32_t requestedSessionDuration = 0;  // seconds

    friend bool operator==(const ResetApplicationSessionTimer&, const ResetApplicationSessionTimer&) = default;
};

struct ResetApplicationSessionTimerPosResponse {
    // nullopt means that the response stated no duration, which differs from a duration of 0.
    std::optional<std::uint32_t> actualSessionDuration;  // seconds

    friend bool operator==(const ResetApplicationSessionTimerPosResponse&,
                           const ResetApplicationSessionTimerPosResponse&) = default;
};

struct ResetApplicationSessionTimerNegResponse {
    SessionErrorName definedError;

    friend bool operator==(const ResetApplicationSessionTimerNegResponse&,
                           const ResetApplicationSessionTimerNegResponse&) = default;
};

// Message has only a positive response for this request, unlike start and timer reset.
struct StopApplicationSession {
    std::string sessionID;
    SessionEndReasonName endReason = SessionEndReason::normal;  // <sessionEndReason><definedEndReason>

    friend bool operator==(const StopApplicationSession&, const StopApplicationSession&) = default;
};

struct StopApplicationSessionPosResponse {
    friend bool operator==(const StopApplicationSessionPosResponse&,
                           const StopApplicationSessionPosResponse&) = default;
};

}  // namespace mv::csta
