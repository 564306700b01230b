/*
 * Keeps the calls of the switch and the parties in them, and changes their state on request.
 * Public operations turn a connection reference into a call and a party through locate(), check
 * the party's state, change it and then report through notify(); flush() hands the staged events
 * to the sink. Three tables must agree: calls_ holds the calls by ID, deviceCalls_ lists the call
 * IDs at each device, and serialToCall_ leads from a party's serial to its call. Parties are
 * therefore added and removed through addParty(), removeParty() and endCall(), not directly.
 * Silent parties have a serial but no entry in the device index.
 */
#include "call_model.h"
#include "call_model_notify.h"

#include <algorithm>
#include <charconv>

namespace halvern {

std::string_view toString(EventType type)
{
    switch (type) {
        case EventType::serviceInitiated: return "ServiceInitiated";
        case EventType::originated: return "Originated";
        case EventType::delivered: return "Delivered";
        case EventType::networkReached: return "NetworkReached";
        case EventType::established: return "Established";
        case EventType::held: return "Held";
        case EventType::retrieved: return "Retrieved";
        case EventType::diverted: return "Diverted";
        case EventType::connectionCleared: return "ConnectionCleared";
        case EventType::callCleared: return "CallCleared";
        case EventType::conferenced: return "Conferenced";
        case EventType::transferred: return "Transferred";
        case EventType::failed: return "Failed";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

std::string_view toString(LocalState state)
{
    switch (state) {
        case LocalState::null: return "null";
        case LocalState::initiated: return "initiated";
        case LocalState::alerting: return "alerting";
        case LocalState::connected: return "connected";
        case LocalState::hold: return "hold";
        case LocalState::queued: return "queued";
        case LocalState::fail: return "fail";
    }
    return "?";
}

CallModel::CallModel(const Config& config, Scheduler& scheduler, EventSink& sink)
    : config_(config), scheduler_(scheduler), sink_(sink)
{}

bool CallModel::isPhone(std::string_view deviceId) const
{
    // The configuration is not changed when a device is removed; removed_ masks it instead.
    // Testing for an empty set first avoids building a string on each lookup.
    return config_.internal.contains(deviceId) && (removed_.empty() || !removed_.count(std::string(deviceId)));
}

bool CallModel::isTrunk(std::string_view deviceId) const
{
    return config_.findTrunk(deviceId) != nullptr && (removed_.empty() || !removed_.count(std::string(deviceId)));
}

Outcome<Done> CallModel::removeDevice(std::string_view deviceId)
{
    if (!isDevice(deviceId)) {
        return errors::invalidDevice();
    }
    // Looks the device up again on each round, because clear() takes the call out of this index
    // and may drop the whole entry, which would leave the old iterator dangling. The loop ends
    // when the device has no entry left.
    for (auto it = deviceCalls_.find(std::string(deviceId)); it != deviceCalls_.end();
         it = deviceCalls_.find(std::string(deviceId))) {
        Call& c = calls_.at(it->second.front());
        Party* p = findParty(c, deviceId);
        if (!p) {
            break;  // cannot happen: the index lists only calls with a party there
        }
        clear(c, *p);
    }
    // Marked as removed only after its calls are cleared, so the device still counts as present
    // while they are being cleared.
    removed_.insert(std::string(deviceId));
    return Done{};
}

CallModel::Route CallModel::route(std::string_view number) const
{
    // A configured phone wins over a route whose prefix also fits its number.
    if (isPhone(number)) {
        return {Route::Kind::phone, {}};
    }
    const RouteConfig* best = nullptr;
    for (const RouteConfig& r : config_.routes) {
        // The longest prefix wins, and at least one character must follow it. With prefixes "0"
        // and "00", the number "0049" takes "00", but "00" alone takes "0". Of two equal prefixes
        // the earlier one in the configuration is kept.
        if (number.size() > r.prefix.size() && number.substr(0, r.prefix.size()) == r.prefix &&
            (!best || r.prefix.size() > best->prefix.size())) {
            best = &r;
        }
    }
    if (best) {
        return {Route::Kind::trunk, best->trunk};
    }
    return {};
}

CallModel::Call* CallModel::findCall(std::string_view callId)
{
    std::uint64_t id = 0;
    auto [end, ec] = std::from_chars(callId.data(), callId.data() + callId.size(), id);
    // Accepts just the form that newCall() writes, so that a call has one valid spelling. An empty
    // text, "0", "012", "12a" and a number too large for 64 bits are all refused.
    if (ec != std::errc{} || end != callId.data() + callId.size() || callId.empty() || callId[0] == '0') {
        return nullptr;
    }
    auto it = calls_.find(id);
    return it == calls_.end() ? nullptr : &it->second;
}

const CallModel::Call* CallModel::findCall(std::string_view callId) const
{
    return const_cast<CallModel*>(this)->findCall(callId);
}

CallModel::Party* CallModel::findParty(Call& call, std::string_view deviceId)
{
    // Silent parties are skipped, so a request that names a device cannot reach one.
    auto it = std::find_if(call.parties.begin(), call.parties.end(),
                           [&](const Party& p) { return p.deviceId == deviceId && !p.silent; });
    return it == call.parties.end() ? nullptr : &*it;
}

// An unknown call and a device without a party in it give the same error. The pointers lead into
// the model and are good only until the party or the call is removed.
Outcome<std::pair<CallModel::Call*, CallModel::Party*>> CallModel::locate(const ConnectionRef& connection)
{
    Call* call = findCall(connection.callId);
    if (!call) {
        return errors::invalidConnection();
    }
    Party* party = findParty(*call, connection.deviceId);
    if (!party) {
        return errors::invalidConnection();
    }
    return std::pair{call, party};
}

CallModel::Call& CallModel::newCall()
{
    const std::uint64_t id = nextCallId_++;
    Call& call = calls_[id];
    call.id = id;
    call.idText = std::to_string(id);
    // Not "provided", so answer() reports the cause "newCall" unless a redirection has been
    // recorded since.
    call.lastRedirection = {{}, IdStatus::notRequired};
    return call;
}

CallModel::Party& CallModel::addParty(Call& call, Party party)
{
    // The serial is given here and replaces one set by the caller. Use the returned reference
    // afterwards, since the argument has been moved from.
    party.serial = nextSerial_++;
    serialToCall_[party.serial] = call.id;
    if (!party.silent) {
        deviceCalls_[party.deviceId].push_back(call.id);
    }
    call.parties.push_back(std::move(party));
    return call.parties.back();
}

void CallModel::removeParty(Call& call, std::string_view deviceId)
{
    auto it = std::find_if(call.parties.begin(), call.parties.end(),
                           [&](const Party& p) { return p.deviceId == deviceId && !p.silent; });
    if (it == call.parties.end()) {
        return;
    }
    // Both indexes are cleaned up first, because they need the serial and the device ID of the
    // party that is erased last.
    serialToCall_.erase(it->serial);
    auto dc = deviceCalls_.find(it->deviceId);
    if (dc != deviceCalls_.end()) {
        auto& v = dc->second;
        v.erase(std::remove(v.begin(), v.end(), call.id), v.end());
        // An empty list must not stay behind: removeDevice() takes the front of the list it finds
        // and loops until there is no entry.
        if (v.empty()) {
            deviceCalls_.erase(dc);
        }
    }
    call.parties.erase(it);
}

void CallModel::endCall(Call& call)
{
    // removeParty() does not find silent parties, so these are taken out here; otherwise the loop
    // would never end. The device ID is copied so that the argument does not refer to the party
    // being erased.
    while (!call.parties.empty()) {
        Party& p = call.parties.back();
        if (p.silent) {
            serialToCall_.erase(p.serial);
            call.parties.pop_back();
        } else {
            removeParty(call, std::string(p.deviceId));
        }
    }
    // This destroys the call, so the caller's reference is invalid from here on.
    calls_.erase(call.id);
}

bool CallModel::deviceHasRoom(std::string_view deviceId) const
{
    auto it = deviceCalls_.find(std::string(deviceId));
    // The limit is the number of calls allowed: with a limit of 2, a device in one call has room
    // and a device in two has none.
    return it == deviceCalls_.end() || it->second.size() < config_.limits.maxCallsPerDevice;
}

// Lists each device once, in the order of the parties, without the silent ones.
std::vector<std::string> CallModel::involved(const Call& call) const
{
    std::vector<std::string> devices;
    for (const Party& p : call.parties) {
        if (!p.silent && std::find(devices.begin(), devices.end(), p.deviceId) == devices.end()) {
            devices.push_back(p.deviceId);
        }
    }
    return devices;
}

LocalState CallModel::stateAt(const Call& call, std::string_view deviceId) const
{
    for (const Party& p : call.parties) {
        if (!p.silent && p.deviceId == deviceId) {
            return p.state;
        }
    }
    // A device without a party in the call is reported as null. This is also what a device that
    // has just been cleared gets.
    return LocalState::null;
}

void CallModel::notify(const Call& call, const CallEvent& base)
{
    notify(call, base, involved(call), [](CallEvent&, const std::string&) {});
}

// Copies the numbers as the call holds them at this moment, so later changes to the call do not
// alter the event. The local state is left at its default here.
CallEvent CallModel::baseEvent(EventType type, const Call& call, const Party& party, std::string why) const
{
    CallEvent e;
    e.type = type;
    e.connection = {call.idText, party.deviceId};
    e.device = party.shown;
    e.calling = call.calling;
    e.called = call.called;
    e.lastRedirection = call.lastRedirection;
    e.cause = std::move(why);
    return e;
}

void CallModel::flush()
{
    // Delivery may not call back into the model, but take the batch first anyway.
    std::vector<std::pair<std::string, CallEvent>> batch;
    // The swap leaves staged_ empty before delivery starts, so an event staged meanwhile would
    // wait for the next flush() and not disturb this loop.
    batch.swap(staged_);
    for (const auto& [device, event] : batch) {
        sink_.deliver(device, event);
    }
}

// ---------------------------------------------------------------- answering, holding, clearing

Outcome<Done> CallModel::answer(Call& call, Party& party)
{
    if (party.state != LocalState::alerting) {
        return errors::invalidState();
    }
    // The state changes before notify(), so code that looks at the call from there on finds the
    // party connected.
    party.state = LocalState::connected;
    const bool redirected = call.lastRedirection.provided();
    notify(call, baseEvent(EventType::established, call, party, redirected ? "redirected" : "newCall"));
    afterAnswered(party);
    return Done{};
}

Outcome<Done> CallModel::answerCall(const ConnectionRef& connection)
{
    auto found = locate(connection);
    if (!found) {
        return *found.error;
    }
    return answer(*found.value.first, *found.value.second);
}

Outcome<Done> CallModel::holdCall(const ConnectionRef& connection)
{
    auto found = locate(connection);
    if (!found) {
        return *found.error;
    }
    auto [call, party] = found.value;
    // An external party cannot be put on hold, even when it is connected.
    if (party->state != LocalState::connected || party->external) {
        return errors::invalidState();
    }
    party->state = LocalState::hold;
    // Only the connection, device and cause are filled in. The calling, called and redirection
    // fields keep the status notKnown, unlike in events from baseEvent().
    CallEvent e;
    e.type = EventType::held;
    e.connection = {call->idText, party->deviceId};
    e.device = party->shown;
    e.cause = "normal";
    notify(*call, e);
    return Done{};
}

Outcome<Done> CallModel::retrieveCall(const ConnectionRef& connection)
{
    auto found = locate(connection);
    if (!found) {
        return *found.error;
    }
    auto [call, party] = found.value;
    // No test for external parties is needed to match holdCall(), as that never puts one on hold.
    if (party->state != LocalState::hold) {
        return errors::invalidState();
    }
    party->state = LocalState::connected;
    CallEvent e;
    e.type = EventType::retrieved;
    e.connection = {call->idText, party->deviceId};
    e.device = party->shown;
    e.cause = "normal";
    notify(*call, e);
    return Done{};
}

// Takes the party out and ends the call when at most one party that is not silent remains. With A,
// B and C in a call, clearing A leaves B and C talking; clearing B next leaves one, so C is told
// that the call is cleared and the call is deleted. After the return the party is gone and the
// call may be, so neither reference may be used.
Outcome<Done> CallModel::clear(Call& call, Party& party)
{
    CallEvent e;
    e.type = EventType::connectionCleared;
    e.connection = {call.idText, party.deviceId};
    e.device = party.shown;
    e.cause = "normalClearing";
    // Taken before the removal so that the device being cleared gets the event too.
    const std::vector<std::string> before = involved(call);
    // Passes the copy in the event, as the party's own string is destroyed by the removal.
    removeParty(call, e.connection.deviceId);
    notify(call, e, before, [](CallEvent&, const std::string&) {});

    std::size_t remaining = 0;
    for (const Party& p : call.parties) {
        // Silent parties do not keep a call alive.
        remaining += p.silent ? 0 : 1;
    }
    if (remaining <= 1) {
        CallEvent cc;
        cc.type = EventType::callCleared;
        cc.cause = "normalClearing";
        // Each remaining device is told with its own connection, so that it
        // can match the call it holds.
        const std::vector<std::string> rest = involved(call);
        notify(call, cc, rest, [&](CallEvent& ev, const std::string& device) {
            ev.connection = {call.idText, device};
            // Set by hand, because the party is still in the call with its old state until
            // endCall() runs.
            ev.local = LocalState::null;
        });
        // Must come last, since the notification above still reads the call and its ID text.
        endCall(call);
    }
    return Done{};
}

Outcome<Done> CallModel::clearConnection(const ConnectionRef& connection)
{
    auto found = locate(connection);
    if (!found) {
        return *found.error;
    }
    return clear(*found.value.first, *found.value.second);
}

// ---------------------------------------------------------------- inspection

std::vector<std::string> CallModel::devicesInCall(std::string_view callId) const
{
    const Call* c = findCall(callId);
    // An unknown or malformed call ID gives an empty list, not an error.
    return c ? involved(*c) : std::vector<std::string>{};
}

CallSnapshot CallModel::snapshotOf(const Call& call)
{
    CallSnapshot s;
    s.callId = call.idText;
    for (const Party& p : call.parties) {
        // Silent parties are left out, so the snapshot may show fewer parties than the call holds.
        if (!p.silent) {
            s.parties.push_back({p.deviceId, p.shown, p.state});
        }
    }
    s.calling = call.calling;
    s.called = call.called;
    return s;
}

std::vector<CallSnapshot> CallModel::snapshot() const
{
    std::vector<CallSnapshot> out;
    out.reserve(calls_.size());
    for (const auto& [id, call] : calls_) {
        out.push_back(snapshotOf(call));
    }
    return out;
}

// The pointers lead into calls_, so they must not be kept across an operation that can end a call.
std::vector<const CallModel::Call*> CallModel::callsAt(std::string_view deviceId) const
{
    std::vector<const Call*> out;
    auto it = deviceCalls_.find(std::string(deviceId));
    if (it == deviceCalls_.end()) {
        return out;
    }
    for (std::uint64_t id : it->second) {
        auto call = calls_.find(id);
        // A call is listed once even if the index names it twice for this device.
        if (call != calls_.end() && std::find(out.begin(), out.end(), &call->second) == out.end()) {
            out.push_back(&call->second);
        }
    }
    // IDs are handed out in rising order, so this puts the oldest call first, whatever the order
    // in the index.
    std::sort(out.begin(), out.end(), [](const Call* a, const Call* b) { return a->id < b->id; });
    return out;
}

std::vector<CallSnapshot> CallModel::snapshotOfDevice(std::string_view deviceId) const
{
    std::vector<CallSnapshot> out;
    for (const Call* call : callsAt(deviceId)) {
        out.push_back(snapshotOf(*call));
    }
    return out;
}

std::optional<CallSnapshot> CallModel::snapshotOfCall(std::string_view callId) const
{
    const Call* call = findCall(callId);
    if (!call) {
        return std::nullopt;
    }
    return snapshotOf(*call);
}

}  // namespace halvern
