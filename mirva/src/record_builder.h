// Turns decoded wire messages into the application's event records, and the
// application's connection records back into wire connections.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>
#include <variant>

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

    // A monitor event (class 4). Messages that are not events give nothing.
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
    CSTAEvent_t Header(std::uint16_t event_class, std::uint16_t type) const;
    void ToRecord(const csta::EventDevice& wire, MvEventDeviceID_t& record);
    void ToRecord(const std::optional<csta::EventDevice>& wire, MvEventDeviceID_t& record);
    bool FillList(const csta::ConnectionList& wire, std::vector<MvConnectionListEntry_t>& entries);
    // The old calls of a conference or transfer that `result` no longer has.
    void EndReplacedCalls(const csta::ConnectionID& primary, const std::optional<csta::ConnectionID>& secondary,
                          const csta::ConnectionList& result);

    // Ends the call keyed `key`; the synthetic device IDs only calls that
    // are now forgotten used go too.
    void EndCall(const std::string& key);
    // Hands the synthetic device IDs of the message just built to its calls.
    void SettleDevices();

    StreamIds& ids_;
    ACSHandle_t handle_;
    std::vector<std::int32_t> calls_in_message_;  // call numbers of the message being built
};

MvErrorCode_t ErrorCodeOf(const csta::CSTAErrorCode& error);
// MV_CS_NONE when the switch did not report the state.
MvLocalConnectionState_t StateOf(std::optional<csta::LocalConnectionState> state);
MvEventCause_t CauseOf(const csta::Cause& cause);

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
