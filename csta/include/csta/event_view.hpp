#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "csta/codec.hpp"
#include "csta/enums.hpp"
#include "csta/framing.hpp"
#include "csta/identifiers.hpp"
#include "csta/message.hpp"
#include "csta/result.hpp"

// A monitor event read straight from its frame: every field a view into the
// frame's own buffer, so reading one costs no allocation. The same reading
// rules as the message structs (which fields are required, every device
// form, empty parts read as absent) hold for both.
namespace mv::csta {

enum class EventType : std::uint8_t {
    serviceInitiated,
    originated,
    delivered,
    networkReached,
    established,
    held,
    retrieved,
    diverted,
    connectionCleared,
    callCleared,
    conferenced,
    transferred,
    failed,
    queued,
};

std::string_view eventName(EventType type) noexcept;

struct ConnectionView {
    std::optional<std::string_view> callID;    // absent when missing or empty
    std::optional<std::string_view> deviceID;  // <deviceID>, or <dynamicID> when `dynamic`
    bool dynamic = false;
};

struct DeviceView {
    DeviceForm form = DeviceForm::notKnown;
    std::string_view id;  // empty unless form is deviceIdentifier or numberDialed
};

struct ConnectionListItemView {
    ConnectionView newConnection;
    std::optional<ConnectionView> oldConnection;
    std::optional<std::string_view> endpoint;  // the party's static device; nullopt: not known
};

// The fields of any monitor event, by the part they play. An event has only
// some of them; the others keep their empty values. A device the event
// leaves out reads as notKnown, or as notSpecified where the event's device
// is optional as a whole (the initiating device, a diversion's calling and
// called devices).
struct EventView {
    EventType type = EventType::delivered;
    std::string_view monitorCrossRefID;
    ConnectionView subject;  // the connection (or old call) the event is about
    std::optional<ConnectionView> secondaryOldCall;
    DeviceView subjectDevice;  // alerting, answering, holding, diverting, conferencing... device
    DeviceView otherDevice;    // a diversion's new destination, the added party, the transferred-to device
    DeviceView callingDevice;
    DeviceView calledDevice;
    DeviceView lastRedirectionDevice;
    std::vector<ConnectionListItemView> connections;  // conference and transfer parties
    std::optional<LocalConnectionState> localConnectionInfo;
    EventCause cause = EventCause::other;
    std::string_view causeText;  // the cause as sent; empty when not reported

    // Clears every field, keeping the list's storage.
    void clear() noexcept;
};

// What a frame held: a monitor event, read into an EventView, or any other
// message, decoded into its struct.
enum class FrameContent : std::uint8_t { event, message };

// Decodes `frame`'s body in place. Errors are those of decodeFrame. The
// event's views live as long as the frame's buffer and `message` (which
// holds the UTF-8 text of a Latin-1 document).
Result<FrameContent> readFrame(const FrameView& frame, EventView& event, DecodedFrame& message,
                               const DecodeOptions& options = {});

// The views of a decoded event message, pointing into `message`; false when
// `message` is no monitor event.
bool viewEvent(const Message& message, EventView& event);

}  // namespace mv::csta
