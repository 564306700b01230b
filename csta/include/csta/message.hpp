#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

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

// The edition of ECMA-323 whose CSTA namespace a document uses. Decoding
// accepts ed3 for every CSTA message of this model, whose elements as read
// here are the same in both editions (see docs/csta.md); session messages
// have a namespace of their own and always count as ed4.
enum class Edition : std::uint8_t { ed4, ed3 };

// The CSTA namespace of an edition.
[[nodiscard]] std::string_view cstaNamespace(Edition edition) noexcept;

// A decoded frame.
struct DecodedFrame {
    InvokeId invokeId = 0;
    Message message;
    Edition edition = Edition::ed4;  // the namespace the message came in
    // A Latin-1 document converted to UTF-8; a monitor event read from it
    // points into this text rather than into the frame.
    std::vector<char> transcoded;

    [[nodiscard]] bool isEvent() const noexcept { return invokeId == kEventInvokeId; }
};

// The root element name, e.g. "DeliveredEvent".
[[nodiscard]] std::string_view messageName(const Message& message) noexcept;
[[nodiscard]] MessageKind messageKind(const Message& message) noexcept;
// The kind of the message with root element `name`; nothing for names this
// model does not know. Tells a receiver whether a document that failed to
// decode was a request, a response or an event.
[[nodiscard]] std::optional<MessageKind> messageKindOf(std::string_view name) noexcept;

}  // namespace mv::csta
