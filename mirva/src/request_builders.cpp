/*
 * Turns the application's arguments into codec requests: check them, translate the IDs to their
 * wire form, then wrap the message. Every builder ends in built() or refused(), so a result holds
 * either a message with MV_OK or no message and a refusal code. Device IDs go through the maps in
 * StreamIds, connections through RecordBuilder::toWire. Nothing is sent or stored here.
 */
#include "request_builders.h"

#include <cstring>
#include <string>

namespace mirva {
namespace {

// The search is bounded by the field's size, so a field with no zero byte gives false instead of
// being read past its end.
bool terminated(const DeviceID_t& text) { return std::memchr(text, '\0', sizeof(DeviceID_t)) != nullptr; }

BuiltRequest built(csta::Message message) { return BuiltRequest{std::move(message), MV_OK}; }

BuiltRequest refused(RetCode_t code) { return BuiltRequest{std::nullopt, code}; }

}  // namespace

bool usableDevice(const DeviceID_t& device) { return terminated(device) && device[0] != '\0'; }

bool usableConnection(const ConnectionID_t& connection) { return terminated(connection.device_id); }

BuiltRequest monitorRequest(const StreamIds& ids, const DeviceID_t& device)
{
    if (!usableDevice(device)) {
        return refused(MV_E_BAD_ARGUMENT);
    }
    csta::MonitorStart start;
    start.deviceObject = std::string(ids.devices.toWire(device));
    start.monitorType = csta::MonitorType::device;
    return built(std::move(start));
}

BuiltRequest makeCallRequest(const StreamIds& ids, const DeviceID_t& calling, const DeviceID_t& called)
{
    if (!usableDevice(calling) || !usableDevice(called)) {
        return refused(MV_E_BAD_ARGUMENT);
    }
    csta::MakeCall make;
    make.callingDevice = std::string(ids.devices.toWire(calling));
    make.calledDirectoryNumber = std::string(ids.devices.toWire(called));
    return built(std::move(make));
}

BuiltRequest connectionRequest(const RecordBuilder& records, RequestKind kind, const ConnectionID_t& connection,
                               bool reservation)
{
    // toWire gives nothing for a call ID never handed out or for unterminated text, so no separate
    // check is needed before it.
    auto wire = records.toWire(connection);
    if (!wire) {
        return refused(MV_E_BAD_ARGUMENT);
    }
    switch (kind) {
        case RequestKind::clearConnection: return built(csta::ClearConnection{std::move(*wire)});
        case RequestKind::answerCall: return built(csta::AnswerCall{std::move(*wire)});
        case RequestKind::holdCall: {
            csta::HoldCall hold{std::move(*wire), std::nullopt};
            // A false `reservation` leaves the member unset rather than set to false.
            if (reservation) {
                hold.reservation = true;
            }
            return built(std::move(hold));
        }
        case RequestKind::retrieveCall: return built(csta::RetrieveCall{std::move(*wire)});
        // A kind with no single-connection message, such as makeCall, ends here, but only after
        // the connection itself has been accepted.
        default: return refused(MV_E_INTERNAL);
    }
}

BuiltRequest twoCallRequest(const RecordBuilder& records, RequestKind kind, const ConnectionID_t& held,
                            const ConnectionID_t& active)
{
    auto heldWire = records.toWire(held);
    auto activeWire = records.toWire(active);
    if (!heldWire || !activeWire) {
        return refused(MV_E_BAD_ARGUMENT);
    }
    switch (kind) {
        case RequestKind::conferenceCall:
            return built(csta::ConferenceCall{std::move(*heldWire), std::move(*activeWire)});
        case RequestKind::transferCall: return built(csta::TransferCall{std::move(*heldWire), std::move(*activeWire)});
        default: return refused(MV_E_INTERNAL);
    }
}

}  // namespace mirva
