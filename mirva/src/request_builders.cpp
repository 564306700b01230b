#include "request_builders.h"

#include <cstring>
#include <string>

namespace mirva {
namespace {

bool Terminated(const DeviceID_t& text) { return std::memchr(text, '\0', sizeof(DeviceID_t)) != nullptr; }

BuiltRequest Built(csta::Message message) { return BuiltRequest{std::move(message), MV_OK}; }

BuiltRequest Refused(RetCode_t code) { return BuiltRequest{std::nullopt, code}; }

}  // namespace

bool UsableDevice(const DeviceID_t& device) { return Terminated(device) && device[0] != '\0'; }

bool UsableConnection(const ConnectionID_t& connection) { return Terminated(connection.device_id); }

BuiltRequest MonitorRequest(const StreamIds& ids, const DeviceID_t& device)
{
    if (!UsableDevice(device)) {
        return Refused(MV_E_BAD_ARGUMENT);
    }
    csta::MonitorStart start;
    start.deviceObject = std::string(ids.devices.ToWire(device));
    start.monitorType = csta::MonitorType::device;
    return Built(std::move(start));
}

BuiltRequest MakeCallRequest(const StreamIds& ids, const DeviceID_t& calling, const DeviceID_t& called)
{
    if (!UsableDevice(calling) || !UsableDevice(called)) {
        return Refused(MV_E_BAD_ARGUMENT);
    }
    csta::MakeCall make;
    make.callingDevice = std::string(ids.devices.ToWire(calling));
    make.calledDirectoryNumber = std::string(ids.devices.ToWire(called));
    return Built(std::move(make));
}

BuiltRequest ConnectionRequest(const RecordBuilder& records, RequestKind kind, const ConnectionID_t& connection,
                               bool reservation)
{
    auto wire = records.ToWire(connection);
    if (!wire) {
        return Refused(MV_E_BAD_ARGUMENT);
    }
    switch (kind) {
        case RequestKind::ClearConnection: return Built(csta::ClearConnection{std::move(*wire)});
        case RequestKind::AnswerCall: return Built(csta::AnswerCall{std::move(*wire)});
        case RequestKind::HoldCall: {
            csta::HoldCall hold{std::move(*wire), std::nullopt};
            if (reservation) {
                hold.reservation = true;
            }
            return Built(std::move(hold));
        }
        case RequestKind::RetrieveCall: return Built(csta::RetrieveCall{std::move(*wire)});
        default: return Refused(MV_E_INTERNAL);
    }
}

BuiltRequest TwoCallRequest(const RecordBuilder& records, RequestKind kind, const ConnectionID_t& held,
                            const ConnectionID_t& active)
{
    auto held_wire = records.ToWire(held);
    auto active_wire = records.ToWire(active);
    if (!held_wire || !active_wire) {
        return Refused(MV_E_BAD_ARGUMENT);
    }
    switch (kind) {
        case RequestKind::ConferenceCall:
            return Built(csta::ConferenceCall{std::move(*held_wire), std::move(*active_wire)});
        case RequestKind::TransferCall:
            return Built(csta::TransferCall{std::move(*held_wire), std::move(*active_wire)});
        default: return Refused(MV_E_INTERNAL);
    }
}

}  // namespace mirva
