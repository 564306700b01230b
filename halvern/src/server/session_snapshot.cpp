// Session: SnapshotDevice and SnapshotCall, so that an application that
// starts while calls exist can pick them up.

#include "session.h"

#include "switch.h"

#include <algorithm>

namespace halvern {

void Session::onSnapshotDevice(std::uint32_t invokeId, const csta_mapping::SnapshotDevice& m)
{
    const auto service = csta_mapping::Service::snapshotDevice;
    std::optional<CstaError> err = switch_.takeFailure(service);
    if (!err && !mayUse(m.device)) {
        err = errors::notPermitted();
    }
    if (!err && !switch_.model().isDevice(m.device)) {
        err = errors::invalidDevice();
    }
    if (refuse(invokeId, service, err)) {
        return;
    }
    reply(invokeId, csta_mapping::snapshotDeviceResponse(m.device, switch_.model().snapshotOfDevice(m.device)));
}

void Session::onSnapshotCall(std::uint32_t invokeId, const csta_mapping::SnapshotCall& m)
{
    const auto service = csta_mapping::Service::snapshotCall;
    CallModel& model = switch_.model();
    std::optional<CstaError> err = switch_.takeFailure(service);
    std::optional<CallSnapshot> call;
    if (!err && m.connection.callId && !m.connection.deviceId && !m.connection.dynamicDevice) {
        // A call ID alone: the whole call is shown when any of the caller's
        // devices is in it (which of them does not matter here).
        call = model.snapshotOfCall(*m.connection.callId);
        const bool mine = call && std::any_of(call->parties.begin(), call->parties.end(),
                                              [&](const CallSnapshot::Party& p) { return mayUse(p.deviceId); });
        if (!mine) {
            err = errors::invalidConnection();
        }
    } else if (!err) {
        Outcome<ConnectionRef> connection = resolve(m.connection, ActsOn::anyConnection);
        err = connection.error;
        if (!err) {
            call = model.snapshotOfCall(connection.value.callId);
            const bool present =
                call && std::any_of(call->parties.begin(), call->parties.end(), [&](const CallSnapshot::Party& p) {
                    return p.deviceId == connection.value.deviceId;
                });
            if (!present) {
                err = errors::invalidConnection();
            }
        }
    }
    if (refuse(invokeId, service, err)) {
        return;
    }
    reply(invokeId, csta_mapping::snapshotCallResponse(*call));
}

}  // namespace halvern
