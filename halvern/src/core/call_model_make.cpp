// CallModel: placing calls, from a phone or in over a trunk, and offering
// them to the phone, forwarding or trunk that a number routes to.

#include "call_model.h"
#include "call_model_notify.h"

#include <algorithm>
#include <charconv>

namespace halvern {

namespace {

// A phone reached with hops at 5 rings even if it forwards. When B and C forward to each other, a
// call to B visits B, C, B, C, B and then rings at C.
constexpr int kMaxRedirections = 5;

std::string_view cause(std::string_view c) { return c; }

}  // namespace

Outcome<ConnectionRef> CallModel::makeCall(std::string_view calling, std::string_view called)
{
    if (!isPhone(calling)) {
        return errors::invalidCallingDevice();
    }
    // Checking the route here matters because offer does nothing for a number without one, which
    // would leave the caller alone in a call.
    if (!isValidDeviceId(called) || called == calling || route(called).kind == Route::Kind::none) {
        return errors::invalidCalledDevice();
    }
    if (!deviceHasRoom(calling)) {
        return errors::tooManyCalls();
    }

    Call& call = newCall();
    call.calling = DeviceRef::known(calling);
    call.called = DeviceRef::known(called);
    Party& a = addParty(call, {0, std::string(calling), DeviceRef::known(calling), LocalState::initiated});
    // Copied before the call is offered, since adding the next party can reallocate the vector and
    // invalidate a.
    const ConnectionRef result{call.idText, a.deviceId};

    CallEvent si;
    si.type = EventType::serviceInitiated;
    si.connection = result;
    si.device = a.shown;
    si.cause = cause("makeCall");
    notify(call, si);

    a.state = LocalState::connected;
    CallEvent orig = baseEvent(EventType::originated, call, a, "makeCall");
    notify(call, orig);

    // A busy destination does not make the request fail: the caller still gets its connection and
    // learns of it from the failed event.
    offer(call, std::string(called), 0);
    return result;
}

Outcome<ConnectionRef> CallModel::incomingCall(std::string_view trunk, std::string_view callerNumber,
                                               std::string_view called)
{
    const TrunkConfig* t = config_.findTrunk(trunk);
    if (!t) {
        return errors::invalidCallingDevice();
    }
    if (!isValidDeviceId(callerNumber)) {
        return errors::invalidCallingDevice();
    }
    if (!isPhone(called)) {
        return errors::invalidCalledDevice();
    }
    Call& call = newCall();
    // If the trunk does not pass the number, the caller is unknown to the called side, though the
    // number was still checked for validity above.
    call.calling = t->passesCallerNumber ? DeviceRef::known(callerNumber) : DeviceRef::unknown();
    call.called = DeviceRef::known(called);
    // The network caller is already on the line, so its party starts out connected, and external
    // marks it as the far end.
    Party& far = addParty(call, {0, std::string(trunk), call.calling, LocalState::connected, false, true});
    const ConnectionRef result{call.idText, far.deviceId};
    offer(call, std::string(called), 0);
    return result;
}

void CallModel::offer(Call& call, const std::string& number, int hops)
{
    const Route r = route(number);
    if (r.kind == Route::Kind::phone) {
        offerToPhone(call, number, hops);
    } else if (r.kind == Route::Kind::trunk) {
        offerToTrunk(call, number, r.trunk);
    }
}

void CallModel::offerToPhone(Call& call, const std::string& number, int hops)
{
    const PhoneConfig* cfg = config_.findPhone(number);
    const bool alreadyInCall = findParty(call, number) != nullptr;
    // A phone already in the call counts as busy. If A calls B and B forwards to A, the call fails
    // at A instead of adding A twice.
    const bool busy = alreadyInCall || (cfg && cfg->busy) || !deviceHasRoom(number);

    // Busy is tested first, so a busy phone does not forward. A target with no route is ignored
    // and the phone rings itself.
    if (!busy && cfg && !cfg->forwardTo.empty() && hops < kMaxRedirections &&
        route(cfg->forwardTo).kind != Route::Kind::none) {
        CallEvent div;
        div.type = EventType::diverted;
        div.connection = {call.idText, number};
        div.device = DeviceRef::known(number);
        div.other = DeviceRef::known(cfg->forwardTo);
        div.calling = call.calling;
        div.called = call.called;
        div.lastRedirection = call.lastRedirection;
        div.cause = "callForward";
        // The forwarding phone does not become a party, so it has to be added by hand to hear of
        // the diversion.
        std::vector<std::string> devices = involved(call);
        devices.push_back(number);
        notify(call, div, devices, [](CallEvent&, const std::string&) {});
        // Set only after the event is staged, so each diverted event names the previous
        // redirection: for B to C to D, the second one carries B.
        call.lastRedirection = DeviceRef::known(number);
        offer(call, cfg->forwardTo, hops + 1);
        return;
    }

    if (busy) {
        // The busy phone joins as a silent party in the fail state: the caller can see and clear
        // the failed connection, while for the phone itself it is not part of the call.
        Party& b = addParty(call, {0, number, DeviceRef::known(number), LocalState::fail, true});
        CallEvent f = baseEvent(EventType::failed, call, b, "busy");
        notify(call, f);
        return;
    }

    Party& b = addParty(call, {0, number, DeviceRef::known(number), LocalState::alerting});
    const std::uint64_t serial = b.serial;
    notify(call, baseEvent(EventType::delivered, call, b, hops > 0 ? "redirected" : "newCall"));
    // With noAnswer set, no timer is started even if an answer time is configured.
    if (cfg && !cfg->noAnswer) {
        schedule(cfg->answerAfter, &CallModel::robotAnswer, serial);
    }
}

void CallModel::offerToTrunk(Call& call, const std::string& number, const std::string& trunk)
{
    const TrunkConfig& t = *config_.findTrunk(trunk);
    // The party sits at the trunk but is shown as the dialled number.
    Party& far = addParty(call, {0, trunk, DeviceRef::known(number), LocalState::initiated, false, true});
    const std::uint64_t serial = far.serial;
    CallEvent nr = baseEvent(EventType::networkReached, call, far, "normal");
    nr.device = DeviceRef::known(trunk);  // networkInterfaceUsed
    notify(call, nr);
    if (t.farEnd.busy) {
        far.state = LocalState::fail;
        notify(call, baseEvent(EventType::failed, call, far, "busy"));
        return;
    }
    // A missing alert delay means at once, unlike in schedule, where a missing delay means not at
    // all. Calling farEndAlert directly stages delivered right behind networkReached.
    const auto alertAfter = t.farEnd.alertAfter.value_or(Seconds{0});
    if (alertAfter.count() <= 0) {
        farEndAlert(serial);
    } else {
        schedule(alertAfter, &CallModel::farEndAlert, serial);
    }
}

}  // namespace halvern
