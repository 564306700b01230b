/*
 * Defines the payloads of the CSTA service requests and responses as plain value types. Message,
 * the variant in message.hpp, lists them as alternatives, and the alternative it holds tells which
 * message it is. Decoding builds a default-constructed value in the variant and then fills it, so
 * the member initialisers here are the starting state of a decoded message. The structs check
 * nothing themselves; length and list bounds are left to the encoder and decoder. Invoke IDs are
 * not stored here but in DecodedFrame.
 */
#pragma once

#include <optional>
#include <string>

#include "csta/enums.hpp"
#include "csta/identifiers.hpp"

// CSTA service requests and their responses (ECMA-323 edition 4 namespace).
// A device in a request is its device ID as text.
namespace mv::csta {

// ---------------------------------------------------------------- system

struct SystemStatus {
    SystemStatusValue systemStatus = SystemStatusValue::normal;
    friend bool operator==(const SystemStatus&, const SystemStatus&) = default;
};

// Carries no data, so two values are always equal; only the type tells this response from the
// other empty ones.
struct SystemStatusResponse {
    friend bool operator==(const SystemStatusResponse&, const SystemStatusResponse&) = default;
};

// The optional keeps three cases apart: nullopt, false and true. nullopt and false do not compare
// equal.
struct SystemRegister {
    // <requestTypes><systemStatus>: whether SystemStatus requests are wanted.
    std::optional<bool> systemStatus;
    friend bool operator==(const SystemRegister&, const SystemRegister&) = default;
};

struct SystemRegisterResponse {
    std::string sysStatRegisterID;
    friend bool operator==(const SystemRegisterResponse&, const SystemRegisterResponse&) = default;
};

// ---------------------------------------------------------------- monitors

struct MonitorStart {
    std::string deviceObject;  // <monitorObject><deviceObject>
    // nullopt and a filter without groups are different values and compare unequal, although an
    // empty filter holds back no events.
    std::optional<MonitorFilter> requestedMonitorFilter;
    std::optional<MonitorType> monitorType;
    friend bool operator==(const MonitorStart&, const MonitorStart&) = default;
};

struct MonitorStartResponse {
    // Identifies the monitor from here on; MonitorStop carries the same ID to end it.
    std::string monitorCrossRefID;
    std::optional<MonitorFilter> actualMonitorFilter;
    friend bool operator==(const MonitorStartResponse&, const MonitorStartResponse&) = default;
};

// Sent by the client, and by the server when it ends a monitor on its own.
struct MonitorStop {
    std::string monitorCrossRefID;
    friend bool operator==(const MonitorStop&, const MonitorStop&) = default;
};

struct MonitorStopResponse {
    friend bool operator==(const MonitorStopResponse&, const MonitorStopResponse&) = default;
};

// ---------------------------------------------------------------- call control

struct MakeCall {
    std::string callingDevice;
    std::string calledDirectoryNumber;
    friend bool operator==(const MakeCall&, const MakeCall&) = default;
};

struct MakeCallResponse {
    // A connection, although MakeCall has a text member of the same name: for call 17 made from
    // device 201 it would hold callID 17 and deviceID 201.
    ConnectionID callingDevice;
    friend bool operator==(const MakeCallResponse&, const MakeCallResponse&) = default;
};

struct ClearConnection {
    ConnectionID connectionToBeCleared;
    friend bool operator==(const ClearConnection&, const ClearConnection&) = default;
};

struct ClearConnectionResponse {
    friend bool operator==(const ClearConnectionResponse&, const ClearConnectionResponse&) = default;
};

struct AnswerCall {
    ConnectionID callToBeAnswered;
    friend bool operator==(const AnswerCall&, const AnswerCall&) = default;
};

struct AnswerCallResponse {
    friend bool operator==(const AnswerCallResponse&, const AnswerCallResponse&) = default;
};

struct HoldCall {
    ConnectionID callToBeHeld;
    std::optional<bool> reservation;
    friend bool operator==(const HoldCall&, const HoldCall&) = default;
};

struct HoldCallResponse {
    friend bool operator==(const HoldCallResponse&, const HoldCallResponse&) = default;
};

struct RetrieveCall {
    ConnectionID callToBeRetrieved;
    friend bool operator==(const RetrieveCall&, const RetrieveCall&) = default;
};

struct RetrieveCallResponse {
    friend bool operator==(const RetrieveCallResponse&, const RetrieveCallResponse&) = default;
};

struct ConferenceCall {
    // Both members have the same type, so swapping them in an aggregate initialiser still
    // compiles; the held call comes first.
    ConnectionID heldCall;
    ConnectionID activeCall;
    friend bool operator==(const ConferenceCall&, const ConferenceCall&) = default;
};

struct ConferenceCallResponse {
    ConnectionID conferenceCall;
    // A plain vector, so an absent list and a list without items look the same once stored.
    ConnectionList connections;  // empty: not sent
    friend bool operator==(const ConferenceCallResponse&, const ConferenceCallResponse&) = default;
};

struct TransferCall {
    ConnectionID heldCall;
    ConnectionID activeCall;
    friend bool operator==(const TransferCall&, const TransferCall&) = default;
};

struct TransferCallResponse {
    ConnectionID transferredCall;
    ConnectionList connections;  // empty: not sent
    friend bool operator==(const TransferCallResponse&, const TransferCallResponse&) = default;
};

// ---------------------------------------------------------------- negative response

// The negative response to any CSTA request: <CSTAErrorCode><category>reason</category>.
struct CSTAErrorCode {
    // Set both members together: a reason is read under its category, and a member left alone
    // keeps its default of operation or generic.
    ErrorCategory category = ErrorCategory::operation;
    ErrorReasonName reason = ErrorReason::generic;  // may be empty text, e.g. for unspecified
    friend bool operator==(const CSTAErrorCode&, const CSTAErrorCode&) = default;
};

}  // namespace mv::csta
