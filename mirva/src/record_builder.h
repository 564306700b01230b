// Turns decoded wire messages into the application's event records, and the
// application's connection records back into wire connections.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>
#include <variant>

#include <csta/event_view.hpp>
#include <csta/message.hpp>
#include <mirva/mirva.h>

#include "event_image.h"
#include "id_map.h"

namespace mirva {

namespace csta = ::mv::csta;

// The identifier maps of one stream.
struct StreamIds {
    NumberMap calls;
    NumberMap monitors;
    DeviceMap devices;
};

// Why a message could not become a record.
enum class BuildError { None, TooLarge, BadIdentifier };

struct BuildResult {
    std::optional<EventImage> image;
    BuildError error = BuildError::None;
};

class RecordBuilder {
public:
    RecordBuilder(StreamIds& ids, ACSHandle_t handle) : ids_(ids), handle_(handle) {}

    // A monitor event (class 4), built in `image` straight from the views
    // of its frame.
    BuildError MonitorEvent(const csta::EventView& event, EventImage& image);
    // The same from a decoded message. Messages that are not events give nothing.
    BuildResult MonitorEvent(const csta::Message& message);
    // MV_EV_MONITOR_ENDED for a monitor the server stopped.
    BuildResult MonitorEnded(const std::string& monitor_xref);

    // Confirmations of call-control requests (class 5): the positive
    // response `message` to a request of `type`, or a CSTAErrorCode.
    BuildResult CallConfirmation(InvokeID_t invoke_id, std::uint16_t type, const csta::Message& message);
    BuildResult CallFailure(InvokeID_t invoke_id, MvErrorCode_t error);

    // Stream confirmations and failure (classes 2 and 1).
    EventImage OpenConfirmation(InvokeID_t invoke_id, std::string_view api_version, std::string_view server_version);
    EventImage OpenFailure(InvokeID_t invoke_id, MvErrorCode_t error);
    EventImage StreamFailed(MvErrorCode_t error);

    // Fills `record` from a wire connection; false when an identifier cannot
    // be mapped (the wire's call ID is too long, or the numbers ran out).
    bool ToRecord(const csta::ConnectionID& wire, ConnectionID_t& record);
    // The wire form of an application's connection; nothing when its call
    // ID was never handed out or its texts are not terminated.
    std::optional<csta::ConnectionID> ToWire(const ConnectionID_t& record) const;

private:
    // A device's text in a record, written into `field`. A long ID met
    // again within one event is not looked up again.
    struct SeenDevice {
        std::string_view wire;
        DeviceID_t text;
    };

    CSTAEvent_t Header(std::uint16_t event_class, std::uint16_t type) const;
    bool ToRecord(const csta::ConnectionView& wire, ConnectionID_t& record);
    void ToRecord(const csta::DeviceView& wire, MvEventDeviceID_t& record);
    void DeviceText(std::string_view wire, DeviceID_t& field);
    bool FillEntry(const csta::ConnectionView& party, std::optional<std::string_view> endpoint,
                   MvConnectionListEntry_t& entry);
    bool FillList(const csta::ConnectionList& wire, std::vector<MvConnectionListEntry_t>& entries);
    bool FillList(const std::vector<csta::ConnectionListItemView>& wire, std::vector<MvConnectionListEntry_t>& entries);
    // The old calls of a conference or transfer that `result` no longer has.
    void EndReplacedCalls(const csta::EventView& event);

    // Ends the call keyed `key`; the synthetic device IDs only calls that
    // are now forgotten used go too.
    void EndCall(std::string_view key);
    // Hands the synthetic device IDs of the message just built to its calls.
    void SettleDevices();

    StreamIds& ids_;
    ACSHandle_t handle_;
    std::vector<std::int32_t> calls_in_message_;  // call numbers of the message being built
    std::vector<SeenDevice> seen_devices_;        // long device IDs of the event being built
    bool remember_devices_ = false;               // while an event is built from views
    csta::EventView view_;                        // a decoded message's event, as views
};

MvErrorCode_t ErrorCodeOf(const csta::CSTAErrorCode& error);
// MV_CS_NONE when the switch did not report the state.
MvLocalConnectionState_t StateOf(std::optional<csta::LocalConnectionState> state);
MvEventCause_t CauseOf(const csta::Cause& cause);
MvEventCause_t CauseOf(csta::EventCause cause, std::string_view text);

// Copies `text` into a fixed-width field, always terminated; the caller has
// made sure it fits.
template <std::size_t N>
void CopyText(char (&field)[N], std::string_view text)
{
    const auto n = std::min(text.size(), N - 1);
    if (n > 0) {  // an empty view may carry a null pointer
        std::memcpy(field, text.data(), n);
    }
    field[n] = '\0';
}

}  // namespace mirva
