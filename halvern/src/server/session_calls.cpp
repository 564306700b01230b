// Session: the monitors and the call-control requests, each checked
// against the devices the user may use before the switch acts on it.

#include "session.h"

#include "log.h"
#include "switch.h"

namespace halvern {

// Serves monitor and call-control requests for one session. Each handler first asks the switch for
// a failure to report, then checks rights and arguments, and hands the first error found to a
// shared refusal step that answers the client. Only a request without an error reaches the switch
// or call model, whose own error takes the same path. Call requests answer first and flush the
// model afterwards. Device rights come from one test: an admin may use any device, another user
// only those in the session's device set, and without a set none.
bool Session::mayUse(std::string_view device) const { return admin_ || (devices_ && devices_->contains(device)); }

// Returns true when it has logged and answered the error, so the caller must return at once; false
// means nothing was sent and the request goes on.
bool Session::refuse(std::uint32_t invokeId, csta_mapping::Service service, const std::optional<CstaError>& error)
{
    if (!error) {
        return false;
    }
    logRefusal(csta_mapping::toString(service), " refused: ", error->category, "/", error->reason);
    reply(invokeId, csta_mapping::errorResponse(*error));
    return true;
}

// The checks run in a fixed order and the first error stays. Rights come before existence, so a
// user asking for a device outside their set gets notPermitted whether or not it exists.
void Session::onMonitorStart(std::uint32_t invokeId, const csta_mapping::MonitorStart& m)
{
    std::optional<CstaError> err = switch_.takeFailure(csta_mapping::Service::monitorStart);
    if (!err && !mayUse(m.device)) {
        err = errors::notPermitted();
    }
    if (!err && !switch_.model().isDevice(m.device)) {
        err = errors::invalidDevice();
    }
    // The size is taken before the new monitor is added, hence >=: with a limit of 2, the third
    // start is refused.
    if (!err && monitors_.size() >= switch_.config().limits.maxMonitorsPerSession) {
        err = errors::monitorLimit();
    }
    if (refuse(invokeId, csta_mapping::Service::monitorStart, err)) {
        return;
    }
    std::string crossRef = switch_.addMonitor(*this, m.device);
    // Keeps the namespace of this request, since later events for the monitor must go out in the
    // same one.
    monitors_.emplace(crossRef, replyNamespace_);
    log(LogLevel::debug, "session ", id_, ": monitor ", crossRef, " on ", m.device);
    reply(invokeId, csta_mapping::monitorStartResponse(crossRef));
}

void Session::onMonitorStop(std::uint32_t invokeId, const csta_mapping::MonitorStop& m)
{
    std::optional<CstaError> err = switch_.takeFailure(csta_mapping::Service::monitorStop);
    // Looks only among this session's own monitors, so a cross-reference belonging to another
    // session is refused as invalid and cannot be stopped from here.
    if (!err && monitors_.find(m.crossRef) == monitors_.end()) {
        err = errors::invalidCrossRef();
    }
    if (refuse(invokeId, csta_mapping::Service::monitorStop, err)) {
        return;
    }
    // The find cannot miss: an unknown cross-reference was refused above.
    monitors_.erase(monitors_.find(m.crossRef));
    switch_.removeMonitor(m.crossRef);
    reply(invokeId, csta_mapping::monitorStopResponse());
}

// Only the calling device is checked against the user's rights; the called number goes to the
// model as given, and the model's error is refused in a second step.
void Session::onMakeCall(std::uint32_t invokeId, const csta_mapping::MakeCall& m)
{
    std::optional<CstaError> err = switch_.takeFailure(csta_mapping::Service::makeCall);
    if (!err && !mayUse(m.calling)) {
        err = errors::notPermitted();
    }
    if (refuse(invokeId, csta_mapping::Service::makeCall, err)) {
        return;
    }
    auto result = switch_.model().makeCall(m.calling, m.called);
    if (refuse(invokeId, csta_mapping::Service::makeCall, result.error)) {
        return;
    }
    reply(invokeId, csta_mapping::makeCallResponse(result.value));
    switch_.model().flush();
}

// The model does the matching but gets mayUse as a callback, so the rule about rights stays in the
// session.
Outcome<ConnectionRef> Session::resolve(const PartialConnection& named, ActsOn service) const
{
    return switch_.model().resolveConnection(named, service,
                                             [this](std::string_view device) { return mayUse(device); });
}

namespace {

ActsOn actsOn(csta_mapping::Service service)
{
    switch (service) {
        case csta_mapping::Service::answerCall: return ActsOn::alerting;
        case csta_mapping::Service::holdCall: return ActsOn::connected;
        case csta_mapping::Service::retrieveCall: return ActsOn::held;
        case csta_mapping::Service::clearConnection: return ActsOn::clearable;
        // Conference and transfer also land here, but onJoin names the state it needs for each
        // part and does not use this mapping.
        default: return ActsOn::anyConnection;
    }
}

}  // namespace

void Session::onConnection(std::uint32_t invokeId, const csta_mapping::ConnectionRequest& m)
{
    std::optional<CstaError> err = switch_.takeFailure(m.service);
    // Starts as an error, so the value counts only once resolve has succeeded; if the switch
    // supplied a failure, refuse returns before it is read.
    Outcome<ConnectionRef> connection = errors::generic();
    if (!err) {
        connection = resolve(m.connection, actsOn(m.service));
        err = connection.error;
    }
    if (refuse(invokeId, m.service, err)) {
        return;
    }
    CallModel& model = switch_.model();
    // Also starts as an error: a service with no case below is refused as generic instead of being
    // answered as a success. A new service needs a case here and, if it depends on the
    // connection's state, one in actsOn.
    Outcome<Done> r = errors::generic();
    switch (m.service) {
        case csta_mapping::Service::answerCall: r = model.answerCall(connection.value); break;
        case csta_mapping::Service::holdCall: r = model.holdCall(connection.value); break;
        case csta_mapping::Service::retrieveCall: r = model.retrieveCall(connection.value); break;
        case csta_mapping::Service::clearConnection: r = model.clearConnection(connection.value); break;
        default: break;
    }
    if (refuse(invokeId, m.service, r.error)) {
        return;
    }
    reply(invokeId, csta_mapping::simpleResponse(m.service));
    model.flush();
}

void Session::onJoin(std::uint32_t invokeId, const csta_mapping::JoinRequest& m)
{
    std::optional<CstaError> err = switch_.takeFailure(m.service);
    Outcome<ConnectionRef> held = errors::generic();
    Outcome<ConnectionRef> active = errors::generic();
    if (!err) {
        // Both parts are resolved before either error is judged. If held is unknown and active is
        // not permitted, the answer is notPermitted, although held comes first.
        held = resolve(m.held, ActsOn::held);
        active = resolve(m.active, ActsOn::connected);
        // A security refusal of either part wins over an unknown connection.
        const auto denied = [](const Outcome<ConnectionRef>& o) { return o.error == errors::notPermitted(); };
        if (denied(held) || denied(active)) {
            err = errors::notPermitted();
        } else {
            // Otherwise held's error goes first, then active's; with neither, err stays empty and
            // the join proceeds.
            err = held.error ? held.error : active.error;
        }
    }
    if (refuse(invokeId, m.service, err)) {
        return;
    }
    CallModel& model = switch_.model();
    // Any service other than conferenceCall is carried out as a transfer, so the caller must pass
    // only these two.
    auto r = m.service == csta_mapping::Service::conferenceCall ? model.conferenceCall(held.value, active.value)
                                                                : model.transferCall(held.value, active.value);
    if (refuse(invokeId, m.service, r.error)) {
        return;
    }
    reply(invokeId, csta_mapping::joinResponse(m.service, r.value.call, r.value.connections));
    model.flush();
}

// ---------------------------------------------------------------- output

}  // namespace halvern
