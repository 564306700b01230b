#include "session.h"

#include "log.h"
#include "password.h"
#include "switch.h"

#include <algorithm>

namespace halvern {
namespace {

constexpr unsigned kMaxEarlyRequests = 8;
constexpr std::size_t kMaxOurRequests = 256;

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::optional<PhoneAction> phoneActionFromName(std::string_view name)
{
    if (name == "answer")
        return PhoneAction::answer;
    if (name == "hangup")
        return PhoneAction::hangUp;
    if (name == "hold")
        return PhoneAction::hold;
    if (name == "retrieve")
        return PhoneAction::retrieve;
    if (name == "conference")
        return PhoneAction::conference;
    if (name == "transfer")
        return PhoneAction::transfer;
    return std::nullopt;
}

}  // namespace

Session::Session(Switch& sw, Transport& transport, std::string peer, const ListenerConfig& listener)
    : switch_(sw), transport_(&transport), peer_(std::move(peer)), listener_(listener)
{}

Session::~Session()
{
    if (state_ != State::closed)
        finish("gone");
}

void Session::start()
{
    if (listener_.kind != ListenerKind::trusted)
        return;
    if (!switch_.hasRoomForSession()) {
        log(LogLevel::warning, "trusted link from ", peer_, " refused: session limit reached");
        finish("session limit");
        if (transport_)
            transport_->abort();
        return;
    }
    id_ = switch_.newSessionId();
    user_ = "(trusted)";
    devices_ = &listener_.devices;
    state_ = State::active;
    switch_.sessionStarted(shared_from_this());
    log(LogLevel::info, "session ", id_, " started: trusted link from ", peer_);
    sendRequest(wire::systemStatusRequest(mv::csta::SystemStatusValue::normal));
}

void Session::onFrame(std::uint32_t invokeId, std::string_view body)
{
    if (state_ == State::closed)
        return;
    auto decoded = wire::decode(body);
    if (auto* err = std::get_if<wire::DecodeError>(&decoded)) {
        onProtocolError(err->reason);
        return;
    }
    auto self = shared_from_this();  // a handler may end the session
    handle(invokeId, std::get<wire::Inbound>(decoded));
}

void Session::onProtocolError(std::string_view what)
{
    if (state_ == State::closed)
        return;
    log(LogLevel::warning, "session ", id_.empty() ? "-" : id_, " from ", peer_, ": protocol error: ", what);
    finish("protocol error");
    if (transport_)
        transport_->abort();
}

void Session::onTransportClosed()
{
    transport_ = nullptr;
    if (state_ != State::closed)
        finish("connection closed");
}

void Session::handle(std::uint32_t invokeId, wire::Inbound& message)
{
    const bool isEvent = invokeId == wire::kEventInvokeId;
    if (std::holds_alternative<wire::PeerResponse>(message)) {
        ourRequests_.erase(invokeId);
        if (state_ == State::stopping) {
            finish("stopped by the switch");
            if (transport_)
                transport_->closeAfterFlush();
        }
        return;
    }
    if (isEvent)
        return;  // clients send no events; nothing to answer
    if (state_ == State::awaitingStart || state_ == State::authenticating) {
        if (auto* start = std::get_if<wire::StartSession>(&message); start && state_ == State::awaitingStart) {
            onStart(invokeId, *start);
            return;
        }
        if (auto* bad = std::get_if<wire::InvalidRequest>(&message);
            bad && bad->messageName == "StartApplicationSession") {
            log(LogLevel::info, "session from ", peer_, " refused: ", bad->description);
            reply(invokeId, wire::startSessionNegative(mv::csta::SessionError::invalidApplicationInfo));
            return;
        }
        log(LogLevel::info, "peer ", peer_, ": request before the session started refused");
        reply(invokeId, wire::errorResponse(errors::invalidState()));
        if (++earlyRequests_ > kMaxEarlyRequests)
            onProtocolError("too many requests before the session started");
        return;
    }
    if (state_ != State::active)
        return;

    std::visit(Overloaded{
                   [&](const wire::StartSession&) {
                       log(LogLevel::info, "session ", id_, ": second StartApplicationSession refused");
                       reply(invokeId, wire::startSessionNegative(mv::csta::SessionError::invalidApplicationInfo));
                   },
                   [&](const wire::ResetTimer& m) { onReset(invokeId, m); },
                   [&](const wire::StopSession& m) { onStop(invokeId, m); },
                   [&](const wire::MonitorStart& m) { onMonitorStart(invokeId, m); },
                   [&](const wire::MonitorStop& m) { onMonitorStop(invokeId, m); },
                   [&](const wire::MakeCall& m) { onMakeCall(invokeId, m); },
                   [&](const wire::ConnectionRequest& m) { onConnection(invokeId, m); },
                   [&](const wire::JoinRequest& m) { onJoin(invokeId, m); },
                   [&](const wire::SystemRegister&) { reply(invokeId, wire::systemRegisterResponse(id_)); },
                   [&](const wire::PeerSystemStatus&) { reply(invokeId, wire::systemStatusResponse()); },
                   [&](const wire::PeerResponse&) {},
                   [&](const wire::AdminRequest& m) { onAdmin(invokeId, m.request); },
                   [&](const wire::Unknown&) {
                       log(LogLevel::info, "session ", id_, ": unknown request refused");
                       reply(invokeId, wire::errorResponse(errors::generic()));
                   },
                   [&](const wire::InvalidRequest& m) {
                       log(LogLevel::info, "session ", id_, ": invalid ", m.messageName, " refused: ", m.description);
                       reply(invokeId, wire::errorResponse(errors::generic()));
                   },
               },
               message);
}

// ---------------------------------------------------------------- application session

long long Session::clampDuration(std::optional<long long> requested) const
{
    const LimitsConfig& l = switch_.config().limits;
    if (!requested)
        return l.sessionDurationDefault;
    return std::clamp<long long>(*requested, l.sessionDurationMin, l.sessionDurationMax);
}

void Session::onStart(std::uint32_t invokeId, const wire::StartSession& m)
{
    using mv::csta::SessionError;
    auto refuseStart = [&](SessionError code, std::string_view why) {
        log(LogLevel::info, "session from ", peer_, " refused: ", why);
        reply(invokeId, wire::startSessionNegative(code));
    };
    if (!m.protocolVersions.empty() && std::find(m.protocolVersions.begin(), m.protocolVersions.end(),
                                                 mv::csta::kCstaNamespace) == m.protocolVersions.end())
        return refuseStart(SessionError::requestedProtocolVersionNotSupported, "protocol version not supported");
    if (!m.hasLogin)
        return refuseStart(SessionError::invalidApplicationInfo, "no login");
    if (m.apiVersion != wire::kApiVersion)
        return refuseStart(SessionError::nonSupportedApplicationContext, "API version not supported");
    if (!switch_.hasRoomForSession())
        return refuseStart(SessionError::sessionLimitReached, "session limit reached");

    state_ = State::authenticating;
    const UserConfig* u = switch_.config().findUser(m.userName);
    // Unknown users cost the same time as known ones.
    std::string hash = u ? u->passwordHash : dummyPasswordHash();
    const long long duration = clampDuration(m.requestedDuration);
    std::weak_ptr<Session> weak = weak_from_this();
    switch_.passwords().check(std::move(hash), std::string(m.password.reveal()),
                              [weak, invokeId, name = m.userName, duration, known = u != nullptr](bool ok) {
                                  if (auto self = weak.lock())
                                      self->finishLogin(invokeId, ok && known, name, duration);
                              });
}

void Session::finishLogin(std::uint32_t invokeId, bool ok, const std::string& userName, long long duration)
{
    if (state_ != State::authenticating)
        return;
    if (!ok) {
        // Throttle by address, not by connection: a new connection starts no fresh count.
        const auto delay = switch_.loginFailureDelay(peer_.substr(0, peer_.rfind(':')));
        log(LogLevel::warning, "login refused for user '", userName, "' from ", peer_, " (answer delayed ",
            delay.count(), " ms)");
        std::weak_ptr<Session> weak = weak_from_this();
        switch_.scheduler().after(delay, [weak, invokeId] {
            auto self = weak.lock();
            if (!self || self->state_ != State::authenticating)
                return;
            self->state_ = State::awaitingStart;
            self->reply(invokeId, wire::startSessionNegative(mv::csta::SessionError::invalidApplicationInfo));
        });
        return;
    }
    if (!switch_.hasRoomForSession()) {
        state_ = State::awaitingStart;
        log(LogLevel::info, "session for '", userName, "' from ", peer_, " refused: session limit reached");
        reply(invokeId, wire::startSessionNegative(mv::csta::SessionError::sessionLimitReached));
        return;
    }
    const UserConfig* u = switch_.config().findUser(userName);
    if (!u) {  // the configuration cannot change underneath, but never trust a stale name
        state_ = State::awaitingStart;
        reply(invokeId, wire::startSessionNegative(mv::csta::SessionError::invalidApplicationInfo));
        return;
    }
    switch_.loginSucceeded(peer_.substr(0, peer_.rfind(':')));
    id_ = switch_.newSessionId();
    user_ = u->name;
    admin_ = u->admin;
    devices_ = &u->devices;
    state_ = State::active;
    switch_.sessionStarted(shared_from_this());
    log(LogLevel::info, "session ", id_, " started: user '", user_, "' from ", peer_, admin_ ? " (admin)" : "",
        ", duration ", duration, " s");
    reply(invokeId, wire::startSessionPositive(id_, duration));
    armTimer(duration);
}

void Session::armTimer(long long seconds)
{
    if (timer_)
        switch_.scheduler().cancel(timer_);
    std::weak_ptr<Session> weak = weak_from_this();
    timer_ = switch_.scheduler().after(std::chrono::seconds(seconds), [weak] {
        if (auto self = weak.lock()) {
            self->timer_ = 0;
            self->endByServer(false, "session timer ran out");
        }
    });
}

void Session::onReset(std::uint32_t invokeId, const wire::ResetTimer& m)
{
    if (m.sessionId != id_) {
        log(LogLevel::info, "session ", id_, ": ResetApplicationSessionTimer for another session refused");
        reply(invokeId, wire::errorResponse(errors::generic()));
        return;
    }
    if (listener_.kind == ListenerKind::session)
        armTimer(clampDuration(m.requestedDuration));
    reply(invokeId, wire::resetTimerPositive(clampDuration(m.requestedDuration)));
}

void Session::onStop(std::uint32_t invokeId, const wire::StopSession& m)
{
    if (m.sessionId != id_ && listener_.kind == ListenerKind::session) {
        log(LogLevel::info, "session ", id_, ": StopApplicationSession for another session refused");
        reply(invokeId, wire::errorResponse(errors::generic()));
        return;
    }
    reply(invokeId, wire::stopSessionPositive());
    finish("stopped by the client");
    if (transport_)
        transport_->closeAfterFlush();
}

void Session::endByServer(bool abrupt, std::string_view reason)
{
    if (state_ == State::closed)
        return;
    if (abrupt || state_ != State::active) {
        finish(reason);
        if (transport_)
            transport_->abort();
        return;
    }
    log(LogLevel::info, "session ", id_, ": ending: ", reason);
    sendRequest(wire::stopSessionRequest(id_));
    state_ = State::stopping;
    // A peer that never answers is dropped after a grace period.
    std::weak_ptr<Session> weak = weak_from_this();
    switch_.scheduler().after(std::chrono::seconds(5), [weak] {
        if (auto self = weak.lock(); self && self->state_ == State::stopping) {
            self->finish("no answer to StopApplicationSession");
            if (self->transport_)
                self->transport_->abort();
        }
    });
}

void Session::finish(std::string_view reason)
{
    const bool wasStarted = !id_.empty();
    if (timer_)
        switch_.scheduler().cancel(timer_);
    timer_ = 0;
    state_ = State::closed;
    if (wasStarted) {
        switch_.sessionEnded(*this);
        log(LogLevel::info, "session ", id_, " ended: ", reason);
    }
    monitors_.clear();
}

// ---------------------------------------------------------------- monitors and call control

bool Session::mayUse(std::string_view device) const { return admin_ || (devices_ && devices_->contains(device)); }

bool Session::refuse(std::uint32_t invokeId, wire::Service service, const std::optional<CstaError>& error)
{
    if (!error)
        return false;
    log(LogLevel::info, "session ", id_, ": ", wire::toString(service), " refused: ", error->category, "/",
        error->reason);
    reply(invokeId, wire::errorResponse(*error));
    return true;
}

void Session::onMonitorStart(std::uint32_t invokeId, const wire::MonitorStart& m)
{
    std::optional<CstaError> err = switch_.takeFailure(wire::Service::monitorStart);
    if (!err && !mayUse(m.device))
        err = errors::notPermitted();
    if (!err && !switch_.model().isDevice(m.device))
        err = errors::invalidDevice();
    if (!err && monitors_.size() >= switch_.config().limits.maxMonitorsPerSession)
        err = errors::monitorLimit();
    if (refuse(invokeId, wire::Service::monitorStart, err))
        return;
    std::string crossRef = switch_.addMonitor(*this, m.device);
    monitors_.insert(crossRef);
    log(LogLevel::debug, "session ", id_, ": monitor ", crossRef, " on ", m.device);
    reply(invokeId, wire::monitorStartResponse(crossRef));
}

void Session::onMonitorStop(std::uint32_t invokeId, const wire::MonitorStop& m)
{
    std::optional<CstaError> err = switch_.takeFailure(wire::Service::monitorStop);
    if (!err && monitors_.find(m.crossRef) == monitors_.end())
        err = errors::invalidCrossRef();
    if (refuse(invokeId, wire::Service::monitorStop, err))
        return;
    monitors_.erase(monitors_.find(m.crossRef));
    switch_.removeMonitor(m.crossRef);
    reply(invokeId, wire::monitorStopResponse());
}

void Session::onMakeCall(std::uint32_t invokeId, const wire::MakeCall& m)
{
    std::optional<CstaError> err = switch_.takeFailure(wire::Service::makeCall);
    if (!err && !mayUse(m.calling))
        err = errors::notPermitted();
    if (refuse(invokeId, wire::Service::makeCall, err))
        return;
    auto result = switch_.model().makeCall(m.calling, m.called);
    if (refuse(invokeId, wire::Service::makeCall, result.error))
        return;
    reply(invokeId, wire::makeCallResponse(result.value));
    switch_.model().flush();
}

void Session::onConnection(std::uint32_t invokeId, const wire::ConnectionRequest& m)
{
    std::optional<CstaError> err = switch_.takeFailure(m.service);
    if (!err && !mayUse(m.connection.deviceId))
        err = errors::notPermitted();
    if (refuse(invokeId, m.service, err))
        return;
    CallModel& model = switch_.model();
    Outcome<Done> r = errors::generic();
    switch (m.service) {
        case wire::Service::answerCall: r = model.answerCall(m.connection); break;
        case wire::Service::holdCall: r = model.holdCall(m.connection); break;
        case wire::Service::retrieveCall: r = model.retrieveCall(m.connection); break;
        case wire::Service::clearConnection: r = model.clearConnection(m.connection); break;
        default: break;
    }
    if (refuse(invokeId, m.service, r.error))
        return;
    reply(invokeId, wire::simpleResponse(m.service));
    model.flush();
}

void Session::onJoin(std::uint32_t invokeId, const wire::JoinRequest& m)
{
    std::optional<CstaError> err = switch_.takeFailure(m.service);
    if (!err && (!mayUse(m.held.deviceId) || !mayUse(m.active.deviceId)))
        err = errors::notPermitted();
    if (refuse(invokeId, m.service, err))
        return;
    CallModel& model = switch_.model();
    auto r = m.service == wire::Service::conferenceCall ? model.conferenceCall(m.held, m.active)
                                                        : model.transferCall(m.held, m.active);
    if (refuse(invokeId, m.service, r.error))
        return;
    reply(invokeId, wire::joinResponse(m.service, r.value.call, r.value.connections));
    model.flush();
}

// ---------------------------------------------------------------- admin operations

void Session::onAdmin(std::uint32_t invokeId, const admin::Request& request)
{
    const std::string_view operation = admin::operationName(request);
    if (!admin_) {
        log(LogLevel::warning, "session ", id_, " (user '", user_, "'): admin operation ", operation, " refused");
        reply(invokeId, wire::errorResponse(errors::notPermitted()));
        return;
    }
    auto adminRefuse = [&](const CstaError& e, std::string_view what) {
        log(LogLevel::info, "session ", id_, ": admin ", operation, " ", what, " refused: ", e.category, "/", e.reason);
        reply(invokeId, wire::errorResponse(e));
    };
    auto done = [&] { replyRaw(invokeId, admin::encode(admin::Response{admin::Done{std::string(operation)}})); };
    CallModel& model = switch_.model();
    std::visit(Overloaded{
                   [&](const admin::Status&) { replyRaw(invokeId, admin::encode(admin::Response{switch_.status()})); },
                   [&](const admin::PhoneAction& m) {
                       auto action = phoneActionFromName(m.action);
                       if (!action)
                           return adminRefuse({"operation", "valueOutOfRange"}, m.action);
                       auto r = model.phoneAction(m.device, *action);
                       if (r.error)
                           return adminRefuse(*r.error, m.action + " at " + m.device);
                       done();
                       model.flush();
                   },
                   [&](const admin::IncomingCall& m) {
                       auto r = model.incomingCall(m.trunk, m.from, m.to);
                       if (r.error)
                           return adminRefuse(*r.error, "from " + m.from + " to " + m.to);
                       replyRaw(invokeId, admin::encode(admin::Response{admin::IncomingCallResult{r.value}}));
                       model.flush();
                   },
                   [&](const admin::EndSession& m) {
                       auto target = switch_.findSession(m.sessionId);
                       if (!target)
                           return adminRefuse({"operation", "objectNotKnown"}, m.sessionId);
                       log(LogLevel::info, "session ", id_, ": admin ends session ", m.sessionId,
                           m.abrupt ? " abruptly" : "");
                       done();
                       target->endByServer(m.abrupt, "ended by an admin");
                   },
                   [&](const admin::EndMonitor& m) {
                       Session* owner = switch_.removeMonitor(m.crossRef);
                       if (!owner)
                           return adminRefuse(errors::invalidCrossRef(), m.crossRef);
                       done();
                       owner->monitorEndedByServer(m.crossRef);
                   },
                   [&](const admin::FailNext& m) {
                       auto service = wire::serviceFromName(m.service);
                       mv::csta::ErrorCategory category{};
                       if (!service || !mv::csta::fromString(m.error.category, category))
                           return adminRefuse({"operation", "valueOutOfRange"}, m.service);
                       switch_.failNext(*service, m.error);
                       done();
                   },
                   [&](const admin::SetSystemStatus& m) {
                       mv::csta::SystemStatusValue value{};
                       if (!mv::csta::fromString(m.status, value))
                           return adminRefuse({"operation", "valueOutOfRange"}, m.status);
                       done();
                       switch_.broadcastSystemStatus(value, this);
                   },
                   [&](const admin::RemoveDevice& m) {
                       auto r = switch_.removeDevice(m.device);
                       if (r.error)
                           return adminRefuse(*r.error, m.device);
                       done();
                   },
                   [&](const admin::HoldEvents& m) {
                       if (m.milliseconds < 0 || m.milliseconds > 600000)
                           return adminRefuse({"operation", "valueOutOfRange"}, std::to_string(m.milliseconds));
                       done();
                       switch_.holdEvents(std::chrono::milliseconds(m.milliseconds));
                   },
               },
               request);
}

// ---------------------------------------------------------------- output

void Session::sendEvent(std::string_view crossRef, const CallEvent& event)
{
    if (state_ == State::active || state_ == State::stopping)
        send(wire::kEventInvokeId, wire::event(crossRef, event));
}

void Session::sendSystemStatus(mv::csta::SystemStatusValue status)
{
    if (state_ == State::active)
        sendRequest(wire::systemStatusRequest(status));
}

void Session::monitorEndedByServer(std::string_view crossRef)
{
    auto it = monitors_.find(crossRef);
    if (it == monitors_.end())
        return;
    monitors_.erase(it);
    log(LogLevel::info, "session ", id_, ": monitor ", crossRef, " ended by the switch");
    sendRequest(wire::monitorStopRequest(crossRef));
}

void Session::reply(std::uint32_t invokeId, const wire::Message& message) { send(invokeId, message); }

void Session::replyRaw(std::uint32_t invokeId, std::string_view body) { sendFrame(wire::rawFrame(invokeId, body)); }

std::uint32_t Session::sendRequest(const wire::Message& message)
{
    if (ourRequests_.size() >= kMaxOurRequests) {
        onProtocolError("peer does not answer the switch's requests");
        return 0;
    }
    std::uint32_t id = nextInvokeId_;
    while (ourRequests_.count(id))
        id = (id + 1) % wire::kEventInvokeId;
    nextInvokeId_ = (id + 1) % wire::kEventInvokeId;
    ourRequests_.insert(id);
    send(id, message);
    return id;
}

void Session::send(std::uint32_t invokeId, const wire::Message& message)
{
    std::string f = wire::frame(invokeId, message);
    if (f.empty()) {
        log(LogLevel::error, "session ", id_, ": cannot encode ", mv::csta::messageName(message));
        if (invokeId != wire::kEventInvokeId)
            f = wire::frame(invokeId, wire::errorResponse(errors::generic()));
        if (f.empty())
            return;
    }
    sendFrame(std::move(f));
}

void Session::sendFrame(std::string frame)
{
    if (!transport_)
        return;
    transport_->send(std::move(frame));
    if (transport_->queuedBytes() > switch_.config().limits.maxQueuedOutputBytes) {
        log(LogLevel::warning, "session ", id_.empty() ? "-" : id_, " from ", peer_,
            ": peer is not reading, output limit reached; disconnecting");
        Transport* t = transport_;
        if (state_ != State::closed)
            finish("peer stopped reading");
        t->abort();
    }
}

}  // namespace halvern
