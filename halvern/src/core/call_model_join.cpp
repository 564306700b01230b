// CallModel: conference and transfer, which join two calls of one device
// into one.

#include "call_model.h"
#include "call_model_notify.h"

#include <algorithm>

namespace halvern {

namespace {

// Each device sees the joined call through its own connection; a device that
// was in only one of the two calls sees the other through the controller's.
auto joinedAsSeenBy(const std::vector<std::string>& primaryDevices, const std::vector<std::string>& secondaryDevices,
                    const std::string& primaryId, const std::string& secondaryId, const std::string& controller)
{
    // Say A holds call 1 with B and talks to C in call 2. B is told {1, B} and old call {2, A}; C
    // is told {1, A} and {2, C}; A sees itself in both. The lambda refers to the lists and ids
    // instead of copying them, so they must outlive the notify call it is passed to.
    return [&](CallEvent& ev, const std::string& device) {
        const bool inPrimary = std::find(primaryDevices.begin(), primaryDevices.end(), device) != primaryDevices.end();
        const bool inSecondary =
            std::find(secondaryDevices.begin(), secondaryDevices.end(), device) != secondaryDevices.end();
        ev.connection = {primaryId, inPrimary ? device : controller};
        ev.secondaryOldCall = ConnectionRef{secondaryId, inSecondary ? device : controller};
    };
}

}  // namespace

// Returns copies, so they remain usable after endCall has been applied to the secondary call. They
// keep the order of the call's parties, and the first one is what the join events report as the
// other device. Silent parties are left behind.
std::vector<CallModel::Party> CallModel::partiesLeaving(const Call& secondary, std::string_view controller) const
{
    std::vector<Party> moving;
    for (const Party& p : secondary.parties) {
        if (!p.silent && p.deviceId != controller) {
            moving.push_back(p);
        }
    }
    return moving;
}

// Call this after endCall on the secondary call, so that the serials mapped here are not touched
// by the ending of their former call.
void CallModel::adoptParties(Call& primary, const std::vector<Party>& moving)
{
    for (const Party& p : moving) {
        Party& np = addParty(primary, p);
        // The serial the party got on being added is dropped from the map before the old one is
        // put back; otherwise a stale entry would keep pointing at this call.
        serialToCall_.erase(np.serial);
        np.serial = p.serial;  // robot timers follow the party into the new call
        serialToCall_[np.serial] = primary.id;
    }
}

// Must run after adoptParties, as it lists the primary call's parties in their final form. With B
// from call 1 and C from call 2, B is listed as 1/B, formerly 1/B, and C as 1/C, formerly 2/C.
std::vector<ConnectionItem> CallModel::joinedConnections(const Call& primary, const std::vector<Party>& moved,
                                                         const std::string& primaryId,
                                                         const std::string& secondaryId) const
{
    std::vector<ConnectionItem> connections;
    for (const Party& p : primary.parties) {
        if (p.silent) {
            continue;
        }
        // Matching by serial works because adoptParties restored the serials that the copies in
        // moved carry.
        const bool fromSecondary = std::find_if(moved.begin(), moved.end(),
                                                [&](const Party& m) { return m.serial == p.serial; }) != moved.end();
        ConnectionItem item;
        item.newConnection = {primary.idText, p.deviceId};
        item.oldConnection = ConnectionRef{fromSecondary ? secondaryId : primaryId, p.deviceId};
        item.endpoint = p.shown;
        connections.push_back(std::move(item));
    }
    return connections;
}

Outcome<std::pair<CallModel::Call*, CallModel::Call*>>
CallModel::checkJoin(const ConnectionRef& held, const ConnectionRef& active, bool requireConnectedOthers)
{
    // Checks everything before either call is changed, so a refused join leaves both as they were.
    // The pair comes back as held call, then active call, and both callers keep the held one as
    // the primary.
    auto h = locate(held);
    if (!h) {
        return *h.error;
    }
    auto a = locate(active);
    if (!a) {
        return *a.error;
    }
    Call* hc = h.value.first;
    Call* ac = a.value.first;
    // Both connections must belong to the same device, the controller, and lie in two different
    // calls.
    if (held.deviceId != active.deviceId || hc == ac) {
        return errors::invalidConnection();
    }
    if (h.value.second->state != LocalState::hold || a.value.second->state != LocalState::connected) {
        return errors::invalidState();
    }
    // Each call needs at least one other party that counts. A conference counts only connected or
    // held ones, while a transfer also accepts one still ringing, so a call can be handed on
    // before it is answered. This also guarantees that partiesLeaving is not empty, on which the
    // callers' front() relies.
    auto others = [&](const Call& c) {
        std::size_t n = 0;
        for (const Party& p : c.parties) {
            if (!p.silent && p.deviceId != held.deviceId &&
                (!requireConnectedOthers || p.state == LocalState::connected || p.state == LocalState::hold)) {
                ++n;
            }
        }
        return n;
    };
    if (others(*hc) == 0 || others(*ac) == 0) {
        return errors::invalidState();
    }
    // One call cannot hold two connections of the same device.
    for (const Party& p : ac->parties) {
        // If B were in both the held and the active call, the joined call would list B twice and
        // lookups by device would be ambiguous.
        if (!p.silent && p.deviceId != held.deviceId && findParty(*hc, p.deviceId)) {
            return errors::incorrectState();
        }
    }
    return std::pair{hc, ac};
}

Outcome<JoinResult> CallModel::conferenceCall(const ConnectionRef& held, const ConnectionRef& active)
{
    auto checked = checkJoin(held, active, true);
    if (!checked) {
        return *checked.error;
    }
    auto [primary, secondary] = checked.value;
    const std::string& controller = held.deviceId;

    // The controller is in both calls but counts once, through the primary: A and B in one, A and
    // C in the other make 3, which a limit of 3 still allows.
    std::size_t total = 0;
    for (const Call* c : {primary, secondary}) {
        for (const Party& p : c->parties) {
            total += (!p.silent && !(c == secondary && p.deviceId == controller)) ? 1 : 0;
        }
    }
    if (total > config_.limits.maxPartiesPerCall) {
        return errors::conferenceFull();
    }

    // Device lists and ids are taken before the calls change, since the events describe each
    // device's view from before the join.
    const std::vector<std::string> primaryDevices = involved(*primary);
    const std::vector<std::string> secondaryDevices = involved(*secondary);
    const std::string primaryId = primary->idText;
    const std::string secondaryId = secondary->idText;

    const std::vector<Party> moving = partiesLeaving(*secondary, controller);
    const DeviceRef added = moving.front().shown;

    endCall(*secondary);
    // The controller was on hold in the surviving call, and joining brings it back into the
    // conversation.
    for (Party& p : primary->parties) {
        if (p.deviceId == controller && !p.silent) {
            p.state = LocalState::connected;
        }
    }
    adoptParties(*primary, moving);

    JoinResult result;
    result.call = {primary->idText, controller};
    result.connections = joinedConnections(*primary, moving, primaryId, secondaryId);

    CallEvent e;
    e.type = EventType::conferenced;
    e.device = DeviceRef::known(controller);
    e.other = added;
    e.connections = result.connections;
    e.cause = "conferenceCall";
    notify(*primary, e, involved(*primary),
           joinedAsSeenBy(primaryDevices, secondaryDevices, primaryId, secondaryId, controller));
    return result;
}

Outcome<JoinResult> CallModel::transferCall(const ConnectionRef& held, const ConnectionRef& active)
{
    auto checked = checkJoin(held, active, false);
    if (!checked) {
        return *checked.error;
    }
    auto [primary, secondary] = checked.value;
    const std::string controller = held.deviceId;

    const std::vector<std::string> primaryDevices = involved(*primary);
    const std::vector<std::string> secondaryDevices = involved(*secondary);
    // The controller and the parties of both calls must hear of the transfer. The list is built
    // now because the controller is about to leave the primary call; the controller, present in
    // both lists, is added once.
    std::vector<std::string> told = primaryDevices;
    for (const std::string& d : secondaryDevices) {
        if (std::find(told.begin(), told.end(), d) == told.end()) {
            told.push_back(d);
        }
    }
    const std::string primaryId = primary->idText;
    const std::string secondaryId = secondary->idText;

    const std::vector<Party> moving = partiesLeaving(*secondary, controller);
    const DeviceRef transferredTo = moving.front().shown;

    endCall(*secondary);
    removeParty(*primary, controller);
    adoptParties(*primary, moving);

    JoinResult result;
    result.connections = joinedConnections(*primary, moving, primaryId, secondaryId);
    // The controller has no connection left, so the result names the new call through the first
    // party moved.
    result.call = {primary->idText, moving.front().deviceId};

    CallEvent e;
    e.type = EventType::transferred;
    e.device = DeviceRef::known(controller);
    e.other = transferredTo;
    e.connections = result.connections;
    e.cause = "transfer";
    notify(*primary, e, told, joinedAsSeenBy(primaryDevices, secondaryDevices, primaryId, secondaryId, controller));
    return result;
}

}  // namespace halvern
