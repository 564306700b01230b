/*
 * Keeps, for each call number, the connection that each monitored device has in it, so that a
 * command giving only a number can be resolved to a ConnectionID_t. Events and the confirmations
 * of our own requests go through note(), which adds, updates or removes one device's entry in
 * calls_; connection() then looks the answer up. A call leaves the map together with its last
 * device.
 */
#include "call_book.h"

#include <cstring>

namespace mirva_tool {
namespace {

std::string_view deviceOf(const ConnectionID_t& connection)
{
    const std::string_view whole(connection.device_id, sizeof connection.device_id);
    return whole.substr(0, whole.find('\0'));
}

ConnectionID_t connectionAt(int call, std::string_view device)
{
    ConnectionID_t connection{};
    connection.call_id = call;
    // Copies at most one character less than the field holds, so the zeroed struct keeps its
    // closing null.
    device.copy(connection.device_id, std::min(device.size(), sizeof connection.device_id - 1));
    connection.device_id_type = MV_DEVICE_STATIC;
    return connection;
}

}  // namespace

// MV_CS_NULL takes the device out of the call. MV_CS_NONE means that no state was given: the
// device is still entered, but a state noted earlier stays. Call number 0 is ignored.
void CallBook::note(int call, std::string_view device, MvLocalConnectionState_t state, const ConnectionID_t* seen)
{
    if (call == 0) {
        return;
    }
    if (state == MV_CS_NULL) {
        if (const auto found = calls_.find(call); found != calls_.end()) {
            if (const auto local = found->second.find(device); local != found->second.end()) {
                found->second.erase(local);
            }
            if (found->second.empty()) {
                calls_.erase(found);
            }
        }
        return;
    }
    auto [entry, added] = calls_[call].try_emplace(std::string(device));
    if (added) {
        entry->second.connection = connectionAt(call, device);
    }
    // The switch's own form of the local connection (a dynamic ID, say).
    if (seen != nullptr && deviceOf(*seen) == device) {
        entry->second.connection = *seen;
    }
    if (state != MV_CS_NONE) {
        entry->second.state = state;
    }
}

void CallBook::onEvent(std::string_view device, const EventFields& fields)
{
    if (fields.connection == nullptr) {
        return;
    }
    const int call = fields.connection->call_id;
    if (fields.name == "call-cleared") {
        // Ends the call for every device in the book, not just for the one whose monitor sent the
        // event.
        calls_.erase(call);
        return;
    }
    if (fields.parties == nullptr) {
        note(call, device, fields.localState, fields.connection);
        return;
    }
    // Conferenced, transferred: the old calls end here; the device's
    // connection in the resulting call is among the parties.
    note(call, device, MV_CS_NULL, nullptr);
    if (fields.otherCall != nullptr) {
        note(fields.otherCall->call_id, device, MV_CS_NULL, nullptr);
    }
    // The removals come first because the resulting call may keep an old number: when calls 3 and
    // 4 are joined as 3, device 201 leaves both and is then noted in 3 again.
    for (int i = 0; i < fields.parties->count && fields.parties->entries != nullptr; ++i) {
        const ConnectionID_t& party = fields.parties->entries[i].party;
        if (deviceOf(party) == device && fields.localState != MV_CS_NULL) {
            note(party.call_id, device, fields.localState, &party);
        }
    }
}

void CallBook::onNewCall(std::string_view device, const ConnectionID_t& call)
{
    // A confirmation brings no state, so one already learnt from an event is kept.
    note(call.call_id, device, MV_CS_NONE, &call);
}

std::variant<ConnectionID_t, std::string> CallBook::connection(const CallRef& ref,
                                                               MvLocalConnectionState_t wanted) const
{
    const std::string number = std::to_string(ref.call);
    if (!ref.device.empty()) {
        if (ref.device.size() >= sizeof(DeviceID_t)) {
            return "device '" + ref.device + "' is longer than 63 characters";
        }
        // Named by the user: sent as it is, the library and switch judge it.
        const auto found = calls_.find(ref.call);
        if (found != calls_.end()) {
            if (const auto local = found->second.find(ref.device); local != found->second.end()) {
                return local->second.connection;
            }
        }
        return connectionAt(ref.call, ref.device);
    }
    const auto found = calls_.find(ref.call);
    if (found == calls_.end() || found->second.empty()) {
        return "no call " + number + " at a monitored device";
    }
    if (found->second.size() == 1) {
        return found->second.begin()->second.connection;
    }
    // With several devices the wanted state decides, provided exactly one device is in it. With
    // 201 held and 202 connected, wanting held gives 201; with both held, the user has to name
    // one.
    const Local* match = nullptr;
    int matches = 0;
    std::string devices;
    for (const auto& [device, local] : found->second) {
        devices += (devices.empty() ? "" : ", ") + device;
        if (local.state == wanted) {
            match = &local;
            ++matches;
        }
    }
    if (matches != 1) {
        return "call " + number + " is at several monitored devices (" + devices + "): name one, as " + number +
               "@DEVICE";
    }
    return match->connection;
}

}  // namespace mirva_tool
