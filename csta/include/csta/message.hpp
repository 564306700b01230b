#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "csta/events.hpp"
#include "csta/service_messages.hpp"
#include "csta/session_messages.hpp"
#include "csta/snapshot_messages.hpp"

namespace mv::csta {

// Every message of the wire, in both directions.
using Message = std::variant<
    // session
    StartApplicationSession, StartApplicationSessionPosResponse, StartApplicationSessionNegResponse,
    ResetApplicationSessionTimer, ResetApplicationSessionTimerPosResponse, ResetApplicationSessionTimerNegResponse,
    StopApplicationSession, StopApplicationSessionPosResponse,
    // system
    SystemStatus, SystemStatusResponse, SystemRegister, SystemRegisterResponse,
    // monitors
    MonitorStart, MonitorStartResponse, MonitorStop, MonitorStopResponse,
    // call control
    MakeCall, MakeCallResponse, ClearConnection, ClearConnectionResponse, AnswerCall, AnswerCallResponse, HoldCall,
    HoldCallResponse, RetrieveCall, RetrieveCallResponse, ConferenceCall, ConferenceCallResponse, TransferCall,
    TransferCallResponse,
    // negative response
    CSTAErrorCode,
    // events
    ServiceInitiatedEvent, OriginatedEvent, DeliveredEvent, NetworkReachedEvent, EstablishedEvent, HeldEvent,
    RetrievedEvent, DivertedEvent, ConnectionClearedEvent, CallClearedEvent, ConferencedEvent, TransferredEvent,
    FailedEvent, QueuedEvent,
    // snapshots
    SnapshotDevice, SnapshotDeviceResponse, SnapshotCall, SnapshotCallResponse>;

// The invoke ID of a frame: "0000".."9998" for requests and their
// responses, "9999" for events.
using InvokeId = std::uint16_t;
inline constexpr InvokeId kMaxRequestInvokeId = 9998;
inline constexpr InvokeId kEventInvokeId = 9999;

enum class MessageKind : std::uint8_t { request, positiveResponse, negativeResponse, event };

// A decoded frame.
struct DecodedFrame {
    InvokeId invokeId = 0;
    Message message;

    [[nodiscard]] bool isEvent() const noexcept { return invokeId == kEventInvokeId; }
};

// The root element name, e.g. "DeliveredEvent".
[[nodiscard]] std::string_view messageName(const Message& message) noexcept;
[[nodiscard]] MessageKind messageKind(const Message& message) noexcept;

}  // namespace mv::csta
