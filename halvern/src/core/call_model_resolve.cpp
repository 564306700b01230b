// CallModel: the connection a request names when it leaves out a part.

#include "call_model.h"

namespace halvern {
namespace {

// How well a connection in `state` suits a service: 0 not at all, and a
// higher rank wins over a lower one. Clearing takes a connected call first,
// and only when there is none a call that is still being set up.
int rank(ActsOn service, LocalState state)
{
    switch (service) {
        case ActsOn::anyConnection: return 1;
        case ActsOn::alerting: return state == LocalState::alerting ? 1 : 0;
        case ActsOn::connected: return state == LocalState::connected ? 1 : 0;
        case ActsOn::held: return state == LocalState::hold ? 1 : 0;
        case ActsOn::clearable:
            if (state == LocalState::connected) {
                return 2;
            }
            return state == LocalState::alerting || state == LocalState::initiated ? 1 : 0;
    }
    return 0;
}

// Picks the one best-ranked candidate; none, or a tie at the best rank, names
// no connection.
class Choice {
public:
    explicit Choice(ActsOn service) : service_(service) {}

    void offer(const std::string& callId, const std::string& deviceId, LocalState state)
    {
        const int r = rank(service_, state);
        if (r == 0 || r < best_) {
            return;
        }
        if (r == best_) {
            tied_ = true;
            return;
        }
        best_ = r;
        tied_ = false;
        chosen_ = ConnectionRef{callId, deviceId};
    }

    Outcome<ConnectionRef> result() const
    {
        if (best_ == 0 || tied_) {
            return errors::invalidConnection();
        }
        return chosen_;
    }

private:
    ActsOn service_;
    int best_ = 0;
    bool tied_ = false;
    ConnectionRef chosen_;
};

}  // namespace

Outcome<ConnectionRef> CallModel::resolveConnection(const PartialConnection& named, ActsOn service,
                                                    const DevicePermission& permitted) const
{
    if (named.dynamicDevice) {
        return errors::invalidConnection();
    }
    if (named.deviceId) {
        if (!permitted(*named.deviceId)) {
            return errors::notPermitted();
        }
        if (named.callId) {
            return ConnectionRef{*named.callId, *named.deviceId};
        }
        Choice choice(service);
        for (const Call* call : callsAt(*named.deviceId)) {
            choice.offer(call->idText, *named.deviceId, stateAt(*call, *named.deviceId));
        }
        return choice.result();
    }
    if (!named.callId) {
        return errors::invalidConnection();
    }
    const Call* call = findCall(*named.callId);
    if (!call) {
        return errors::invalidConnection();
    }
    // Only the caller's own devices count, so a call ID alone never reaches
    // another user's connection, nor tells whether that user is in the call.
    Choice choice(service);
    for (const std::string& device : involved(*call)) {
        if (permitted(device)) {
            choice.offer(call->idText, device, stateAt(*call, device));
        }
    }
    return choice.result();
}

}  // namespace halvern
