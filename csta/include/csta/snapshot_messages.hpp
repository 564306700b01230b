#pragma once

#include <optional>
#include <string>
#include <vector>

#include "csta/enums.hpp"
#include "csta/identifiers.hpp"

// Snapshot services: what a device or a call looks like right now, so that
// an application that starts while calls exist can pick them up.
namespace mv::csta {

// <SnapshotDevice><snapshotObject>201</snapshotObject>
struct SnapshotDevice {
    std::string snapshotObject;
    friend bool operator==(const SnapshotDevice&, const SnapshotDevice&) = default;
};

// One call at the snapshotted device: its connection there and the call's
// state as a compound call state (the device's own connection first, then
// the other connections of the call).
struct SnapshotDeviceResponseInfo {
    ConnectionID connectionIdentifier;
    std::vector<LocalConnectionState> localCallState;
    friend bool operator==(const SnapshotDeviceResponseInfo&, const SnapshotDeviceResponseInfo&) = default;
};

// <crossRefIDorSnapshotData> holds either the data or a service cross
// reference under which a switch sends the data later.
struct SnapshotDeviceResponse {
    std::optional<std::string> serviceCrossRefID;
    std::vector<SnapshotDeviceResponseInfo> snapshotData;
    friend bool operator==(const SnapshotDeviceResponse&, const SnapshotDeviceResponse&) = default;
};

// <SnapshotCall><snapshotObject> is a ConnectionID; either part may be missing.
struct SnapshotCall {
    ConnectionID snapshotObject;
    friend bool operator==(const SnapshotCall&, const SnapshotCall&) = default;
};

// One party of the snapshotted call.
struct SnapshotCallResponseInfo {
    EventDevice deviceOnCall;
    std::optional<ConnectionID> callIdentifier;
    std::optional<LocalConnectionState> localConnectionState;
    friend bool operator==(const SnapshotCallResponseInfo&, const SnapshotCallResponseInfo&) = default;
};

struct SnapshotCallResponse {
    std::optional<std::string> serviceCrossRefID;
    std::vector<SnapshotCallResponseInfo> snapshotData;
    std::optional<EventDevice> callingDevice;
    std::optional<EventDevice> calledDevice;
    friend bool operator==(const SnapshotCallResponse&, const SnapshotCallResponse&) = default;
};

}  // namespace mv::csta
