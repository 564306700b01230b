// Turns decoded wire messages into the application's event records, and the
// application's connection records back into wire connections.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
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
enum class BuildError { none, tooLarge, badIdentifier };

struct BuildResult {
    std::optional<EventImage> image;
    BuildError error = BuildError::none;
};

class RecordBuilder {
public:
    RecordBuilder(StreamIds& ids, ACSHandle_t handle) : ids_(ids), handle_(handle) {}

    // A monitor event (class 4), built in `image` straight from the views
    // of its frame.
    BuildError monitorEvent(const csta::EventView& event, EventImage& image);
    // The same from a decoded message. Messages that are not events give nothing.
    BuildResult monitorEvent(const csta::Message& message);
    // MV_EV_MONITOR_ENDED for a monitor the server stopped.
    BuildResult monitorEnded(const std::string& monitorXref);

    // Confirmations of call-control requests (class 5): the positive
    // response `message` to a request of `type`, or a CSTAErrorCode.
    BuildResult callConfirmation(InvokeID_t invokeId, std::uint16_t type, const csta::Message& message);
    BuildResult callFailure(InvokeID_t invokeId, MvErrorCode_t error);

    // Stream confirmations and failure (classes 2 and 1).
    EventImage openConfirmation(InvokeID_t invokeId, std::string_view apiVersion, std::string_view serverVersion);
    EventImage openFailure(InvokeID_t invokeId, MvErrorCode_t error);
    EventImage streamFailed(MvErrorCode_t error);

    // Fills `record` from a wire connection; false when an identifier cannot
    // be mapped (the wire's call ID is too long, or the numbers ran out).
    bool toRecord(const csta::ConnectionID& wire, ConnectionID_t& record);
    // The wire form of an application's connection; nothing when its call
    // ID was never handed out or its texts are not terminated.
    std::optional<csta::ConnectionID> toWire(const ConnectionID_t& record) const;

private:
    // A device's text in a record, written into `field`. A long ID met
    // again within one event is not looked up again.
    struct SeenDevice {
        std::string_view wire;
        DeviceID_t text;
    };

    CSTAEvent_t header(std::uint16_t eventClass, std::uint16_t type) const;
    bool toRecord(const csta::ConnectionView& wire, ConnectionID_t& record);
    void toRecord(const csta::DeviceView& wire, MvEventDeviceID_t& record);
    void deviceText(std::string_view wire, DeviceID_t& field);
    bool fillEntry(const csta::ConnectionView& party, std::optional<std::string_view> endpoint,
                   MvConnectionListEntry_t& entry);
    bool fillList(const csta::ConnectionList& wire, std::vector<MvConnectionListEntry_t>& entries);
    bool fillList(const std::vector<csta::ConnectionListItemView>& wire, std::vector<MvConnectionListEntry_t>& entries);
    // The old calls of a conference or transfer that `result` no longer has.
    void endReplacedCalls(const csta::EventView& event);
    // The call a ConnectionCleared (of a connection named by its device
    // alone, once `built`) or a CallCleared ends.
    void endClearedCall(const csta::EventView& event, bool built);

    // Ends the call keyed `key`; the synthetic device IDs only calls that
    // are now forgotten used go too.
    void endCall(std::string_view key);
    // `key` with its hash. While an event is built from views, a long key
    // is hashed once and kept for the rest of the event (`storage`, which
    // holds a device's key, is taken over then).
    HashedId hashedKey(std::string_view key, std::string& storage);
    const HashedId* knownKey(std::string_view key) const;
    // Hands the synthetic device IDs of the message just built to its calls.
    void settleDevices();

    StreamIds& ids_;
    ACSHandle_t handle_;
    std::vector<std::int32_t> callsInMessage_;  // call numbers of the message being built
    std::vector<SeenDevice> seenDevices_;       // long device IDs of the event being built
    std::vector<HashedId> longKeys_;            // long call keys of the event being built
    std::deque<std::string> keyStorage_;        // the device keys among them (they stay put)
    bool rememberDevices_ = false;              // while an event is built from views
    csta::EventView view_;                      // a decoded message's event, as views
};

MvErrorCode_t errorCodeOf(const csta::CSTAErrorCode& error);
// MV_CS_NONE when the switch did not report the state.
MvLocalConnectionState_t stateOf(std::optional<csta::LocalConnectionState> state);
MvEventCause_t causeOf(const csta::Cause& cause);
MvEventCause_t causeOf(csta::EventCause cause, std::string_view text);

}  // namespace mirva
