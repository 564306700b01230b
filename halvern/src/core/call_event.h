#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvern {

// State of one connection as a device sees it (ECMA-269 connection states).
enum class LocalState { null, initiated, alerting, connected, hold, queued, fail };

enum class IdStatus { provided, notKnown, restricted, notRequired, notSpecified };

struct DeviceRef {
    std::string id;
    IdStatus status = IdStatus::notKnown;

    static DeviceRef known(std::string_view deviceId) { return {std::string(deviceId), IdStatus::provided}; }
    static DeviceRef unknown() { return {}; }
    bool provided() const { return status == IdStatus::provided; }
    bool operator==(const DeviceRef&) const = default;
};

struct ConnectionRef {
    std::string callId;
    std::string deviceId;
    bool operator==(const ConnectionRef&) const = default;
};

// A connection as a request names it: either part may be left out, and a
// dynamic device ID never names one of the switch's devices.
struct PartialConnection {
    std::optional<std::string> callId;
    std::optional<std::string> deviceId;
    bool dynamicDevice = false;
};

struct ConnectionItem {
    ConnectionRef newConnection;
    std::optional<ConnectionRef> oldConnection;
    DeviceRef endpoint;
};

enum class EventType {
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
};

std::string_view toString(EventType type);
std::string_view toString(LocalState state);

// One monitor event as the switch reports it at one device. The fields map
// onto the wire elements of each event type:
//   connection   initiated/originated/connection/outbound/established/held/
//                retrieved/dropped/failed connection, clearedCall, primaryOldCall
//   device       initiating/alerting/answering/holding/retrieving/diverting/
//                releasing/failing/conferencing/transferring device,
//                networkInterfaceUsed
//   other        newDestination, addedParty, transferredToDevice
struct CallEvent {
    EventType type = EventType::serviceInitiated;
    ConnectionRef connection;
    std::optional<ConnectionRef> secondaryOldCall;
    DeviceRef device;
    DeviceRef calling;
    DeviceRef called;
    DeviceRef lastRedirection;
    DeviceRef other;
    std::vector<ConnectionItem> connections;
    LocalState local = LocalState::null;
    std::string cause;
};

}  // namespace halvern
