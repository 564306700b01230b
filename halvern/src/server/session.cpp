#include "session.h"

#include "log.h"
#include "overloaded.h"
#include "password.h"
#include "switch.h"

#include <algorithm>

namespace halvern {
namespace {

// Frames a link may send before its login, the login itself included.
constexpr unsigned kMaxEarlyFrames = 8;
constexpr std::size_t kMaxOurRequests = 256;
constexpr std::chrono::seconds kBusyAnswerDelay{1};
// Refusals logged per session: a burst, then a count now and then.
constexpr std::size_t kRefusalLinesPerWindow = 20;
constexpr std::chrono::seconds kRefusalWindow{10};

// Sets the namespace of the answers while one request is served.
class ReplyNamespaceScope {
public:
    ReplyNamespaceScope(std::string& current, std::string ns) : current_(current) { current_ = std::move(ns); }
    ~ReplyNamespaceScope() { current_.clear(); }
    ReplyNamespaceScope(const ReplyNamespaceScope&) = delete;
    ReplyNamespaceScope& operator=(const ReplyNamespaceScope&) = delete;

private:
    std::string& current_;
};

}  // namespace

Session::Session(Switch& sw, Transport& transport, std::string peer, const ListenerConfig& listener)
    : switch_(sw), transport_(&transport), peer_(std::move(peer)), listener_(listener),
      refusalLog_(kRefusalLinesPerWindow, kRefusalWindow)
{}

Session::~Session()
{
    if (state_ != State::closed) {
        finish("gone");
    }
}

void Session::start()
{
    if (listener_.kind != ListenerKind::trusted) {
        return;
    }
    if (!switch_.hasRoomForSession()) {
        log(LogLevel::warning, "trusted link from ", peer_, " refused: session limit reached");
        finish("session limit");
        if (transport_) {
            transport_->abort();
        }
        return;
    }
    id_ = switch_.newSessionId();
    user_ = "(trusted)";
    devices_ = &listener_.devices;
    state_ = State::active;
    switch_.sessionStarted(shared_from_this());
    log(LogLevel::info, "session ", id_, " started: trusted link from ", peer_);
    // The peer's answer to this first request is its login.
    firstStatusRequest_ = sendRequest(csta_mapping::systemStatusRequest(mv::csta::SystemStatusValue::normal));
}

void Session::onFrame(std::uint32_t invokeId, std::string_view body)
{
    if (state_ == State::closed) {
        return;
    }
    // Before its login a peer gets little: a few frames of any kind, events and answers included.
    if (!loggedIn_ && ++earlyFrames_ > kMaxEarlyFrames) {
        onProtocolError("too many frames before the login");
        return;
    }
    auto decoded = csta_mapping::decode(body);
    if (auto* err = std::get_if<csta_mapping::DecodeError>(&decoded)) {
        onProtocolError(err->reason);
        return;
    }
    auto self = shared_from_this();  // a handler may end the session
    handle(invokeId, std::get<csta_mapping::Decoded>(decoded));
}

void Session::onProtocolError(std::string_view what)
{
    if (state_ == State::closed) {
        return;
    }
    std::size_t skipped = 0;
    // Before the login, links are cheap to open: one line per window per address.
    if (loggedIn_ || switch_.loginRefusalLog().take(address(), LogBudget::Clock::now(), skipped)) {
        if (skipped != 0) {
            log(LogLevel::warning, "from ", address(), ": ", skipped, " more refusals not logged");
        }
        log(LogLevel::warning, "session ", id_.empty() ? "-" : id_, " from ", peer_, ": protocol error: ", what);
    }
    finish("protocol error");
    if (transport_) {
        transport_->abort();
    }
}

void Session::onTransportClosed()
{
    transport_ = nullptr;
    if (state_ != State::closed) {
        finish("connection closed");
    }
}

// The message's name says whether it is a request; the invoke ID only
// decides for names the switch does not know (9999: an event, ignored).
void Session::handle(std::uint32_t invokeId, csta_mapping::Decoded& decoded)
{
    if (std::holds_alternative<csta_mapping::PeerResponse>(decoded.message)) {
        const bool known = ourRequests_.erase(invokeId) != 0;
        if (!loggedIn_ && known && listener_.kind == ListenerKind::trusted && invokeId == firstStatusRequest_ &&
            state_ == State::active) {
            loggedIn_ = true;
            setLoginStage(Transport::LoginStage::done);
        }
        if (state_ == State::stopping) {
            finish("stopped by the switch");
            if (transport_) {
                transport_->closeAfterFlush();
            }
        }
        return;
    }
    if (state_ == State::awaitingStart || state_ == State::authenticating) {
        handleBeforeStart(invokeId, decoded);
        return;
    }
    if (state_ != State::active) {
        return;
    }
    if (!decoded.request && invokeId == csta_mapping::kEventInvokeId) {
        const auto* unknown = std::get_if<csta_mapping::Unknown>(&decoded.message);
        logRefusal("event-numbered ", unknown ? unknown->name : std::string("message"), " ignored: not a request");
        return;
    }
    ReplyNamespaceScope scope(replyNamespace_, std::move(decoded.replyNamespace));
    serve(invokeId, decoded.message);
}

void Session::handleBeforeStart(std::uint32_t invokeId, csta_mapping::Decoded& decoded)
{
    auto& message = decoded.message;
    if (decoded.request || invokeId != csta_mapping::kEventInvokeId) {
        if (auto* start = std::get_if<csta_mapping::StartSession>(&message); start && state_ == State::awaitingStart) {
            onStart(invokeId, *start);
            return;
        }
        if (auto* bad = std::get_if<csta_mapping::InvalidRequest>(&message);
            bad && bad->messageName == "StartApplicationSession") {
            logRefusal("session refused: ", bad->description);
            reply(invokeId, csta_mapping::startSessionNegative(mv::csta::SessionError::invalidApplicationInfo));
            return;
        }
        logRefusal("request before the session started refused");
        reply(invokeId, csta_mapping::errorResponse(errors::invalidState()));
    } else {
        logRefusal("event-numbered message before the session started ignored");
    }
}

void Session::serve(std::uint32_t invokeId, csta_mapping::Inbound& message)
{
    std::visit(
        Overloaded{
            [&](const csta_mapping::StartSession&) {
                logRefusal("second StartApplicationSession refused");
                reply(invokeId, csta_mapping::startSessionNegative(mv::csta::SessionError::invalidApplicationInfo));
            },
            [&](const csta_mapping::ResetTimer& m) { onReset(invokeId, m); },
            [&](const csta_mapping::StopSession& m) { onStop(invokeId, m); },
            [&](const csta_mapping::MonitorStart& m) { onMonitorStart(invokeId, m); },
            [&](const csta_mapping::MonitorStop& m) { onMonitorStop(invokeId, m); },
            [&](const csta_mapping::MakeCall& m) { onMakeCall(invokeId, m); },
            [&](const csta_mapping::ConnectionRequest& m) { onConnection(invokeId, m); },
            [&](const csta_mapping::JoinRequest& m) { onJoin(invokeId, m); },
            [&](const csta_mapping::SnapshotDevice& m) { onSnapshotDevice(invokeId, m); },
            [&](const csta_mapping::SnapshotCall& m) { onSnapshotCall(invokeId, m); },
            [&](const csta_mapping::SystemRegister&) { reply(invokeId, csta_mapping::systemRegisterResponse(id_)); },
            [&](const csta_mapping::PeerSystemStatus&) { reply(invokeId, csta_mapping::systemStatusResponse()); },
            [&](const csta_mapping::PeerResponse&) {},
            [&](const csta_mapping::AdminRequest& m) { onAdmin(invokeId, m.request); },
            [&](const csta_mapping::Unknown& m) {
                if (m.ns.empty()) {
                    logRefusal("unknown request ", m.name, " refused");
                } else {
                    logRefusal("unknown request ", m.name, " in namespace ", csta_mapping::printable(m.ns), " refused");
                }
                reply(invokeId, csta_mapping::errorResponse(errors::generic()));
            },
            [&](const csta_mapping::InvalidRequest& m) {
                logRefusal("invalid ", m.messageName, " refused: ", m.description);
                reply(invokeId, csta_mapping::errorResponse(errors::generic()));
            },
        },
        message);
}

// ---------------------------------------------------------------- application session

long long Session::clampDuration(std::optional<long long> requested) const
{
    const LimitsConfig& l = switch_.config().limits;
    if (!requested) {
        return l.sessionDurationDefault;
    }
    return std::clamp<long long>(*requested, l.sessionDurationMin, l.sessionDurationMax);
}

void Session::onStart(std::uint32_t invokeId, const csta_mapping::StartSession& m)
{
    using mv::csta::SessionError;
    auto refuseStart = [&](SessionError code, std::string_view why) {
        logRefusal("session refused: ", why);
        reply(invokeId, csta_mapping::startSessionNegative(code));
    };
    if (!m.protocolVersions.empty() && std::find(m.protocolVersions.begin(), m.protocolVersions.end(),
                                                 mv::csta::kCstaNamespace) == m.protocolVersions.end()) {
        return refuseStart(SessionError::requestedProtocolVersionNotSupported, "protocol version not supported");
    }
    if (!m.hasLogin) {
        return refuseStart(SessionError::invalidApplicationInfo, "no login");
    }
    if (m.apiVersion != csta_mapping::kApiVersion) {
        return refuseStart(SessionError::nonSupportedApplicationContext, "API version not supported");
    }
    if (!switch_.hasRoomForSession()) {
        return refuseStart(SessionError::sessionLimitReached, "session limit reached");
    }

    state_ = State::authenticating;
    setLoginStage(Transport::LoginStage::checking);
    const UserConfig* u = switch_.config().findUser(m.userName);
    // Unknown users cost the same time as known ones.
    std::string hash = u ? u->passwordHash : dummyPasswordHash();
    const long long duration = clampDuration(m.requestedDuration);
    std::weak_ptr<Session> weak = weak_from_this();
    auto token = std::make_shared<const int>(0);
    loginToken_ = token;
    PasswordCheck check{std::string(address()), token, std::move(hash), std::string(m.password.reveal()),
                        [weak, invokeId, name = m.userName, duration, known = u != nullptr](PasswordVerdict v) {
                            if (v == PasswordVerdict::match && !known) {
                                v = PasswordVerdict::mismatch;
                            }
                            if (auto self = weak.lock()) {
                                self->finishLogin(invokeId, v, name, duration);
                            }
                        }};
    switch_.passwords().check(std::move(check));
}

std::string_view Session::address() const
{
    const std::string_view peer(peer_);
    return peer.substr(0, peer.rfind(':'));
}

void Session::setLoginStage(Transport::LoginStage stage)
{
    if (transport_) {
        transport_->loginStage(stage);
    }
}

// Failures slow down the address and the name from that address; the answer
// waits, the check itself never does.
void Session::refuseLogin(std::uint32_t invokeId, const std::string& userName)
{
    const auto delay = switch_.loginFailureDelay(address(), userName, std::chrono::steady_clock::now());
    std::size_t skipped = 0;
    if (logEnabled(LogLevel::warning) && switch_.loginRefusalLog().take(address(), LogBudget::Clock::now(), skipped)) {
        if (skipped != 0) {
            log(LogLevel::warning, "from ", address(), ": ", skipped, " more login refusals not logged");
        }
        log(LogLevel::warning, "login refused for user '", userName, "' from ", peer_, " (answer delayed ",
            delay.count(), " ms)");
    }
    answerLoginLater(invokeId, delay, mv::csta::SessionError::invalidApplicationInfo);
}

// The link stays in its login (the deadline stands still) until the answer goes.
void Session::answerLoginLater(std::uint32_t invokeId, std::chrono::milliseconds delay, mv::csta::SessionError error)
{
    std::weak_ptr<Session> weak = weak_from_this();
    switch_.scheduler().after(delay, [weak, invokeId, error] {
        auto self = weak.lock();
        if (!self || self->state_ != State::authenticating) {
            return;
        }
        self->state_ = State::awaitingStart;
        self->setLoginStage(Transport::LoginStage::awaiting);
        self->reply(invokeId, csta_mapping::startSessionNegative(error));
    });
}

void Session::finishLogin(std::uint32_t invokeId, PasswordVerdict verdict, const std::string& userName,
                          long long duration)
{
    if (state_ != State::authenticating) {
        return;
    }
    loginToken_.reset();
    if (verdict == PasswordVerdict::mismatch) {
        refuseLogin(invokeId, userName);
        return;
    }
    if (verdict == PasswordVerdict::busy) {
        // Says nothing about the password: no failure is counted, but the
        // answer waits, so that a full queue is not hammered at once again.
        logRefusal("login for '", userName, "' refused: too many logins waiting for their password check");
        answerLoginLater(invokeId, kBusyAnswerDelay, mv::csta::SessionError::sessionLimitReached);
        return;
    }
    if (!switch_.hasRoomForSession()) {
        state_ = State::awaitingStart;
        setLoginStage(Transport::LoginStage::awaiting);
        logRefusal("session for '", userName, "' refused: session limit reached");
        reply(invokeId, csta_mapping::startSessionNegative(mv::csta::SessionError::sessionLimitReached));
        return;
    }
    const UserConfig* u = switch_.config().findUser(userName);
    if (!u) {  // the configuration cannot change underneath, but never trust a stale name
        state_ = State::awaitingStart;
        setLoginStage(Transport::LoginStage::awaiting);
        reply(invokeId, csta_mapping::startSessionNegative(mv::csta::SessionError::invalidApplicationInfo));
        return;
    }
    switch_.loginSucceeded(address(), u->name);
    loggedIn_ = true;
    setLoginStage(Transport::LoginStage::done);
    id_ = switch_.newSessionId();
    user_ = u->name;
    admin_ = u->admin;
    devices_ = &u->devices;
    state_ = State::active;
    switch_.sessionStarted(shared_from_this());
    log(LogLevel::info, "session ", id_, " started: user '", user_, "' from ", peer_, admin_ ? " (admin)" : "",
        ", duration ", duration, " s");
    reply(invokeId, csta_mapping::startSessionPositive(id_, duration));
    armTimer(duration);
}

void Session::armTimer(long long seconds)
{
    if (timer_) {
        switch_.scheduler().cancel(timer_);
    }
    std::weak_ptr<Session> weak = weak_from_this();
    timer_ = switch_.scheduler().after(std::chrono::seconds(seconds), [weak] {
        if (auto self = weak.lock()) {
            self->timer_ = 0;
            self->endByServer(false, "session timer ran out");
        }
    });
}

void Session::onReset(std::uint32_t invokeId, const csta_mapping::ResetTimer& m)
{
    if (m.sessionId != id_) {
        logRefusal("ResetApplicationSessionTimer for another session refused");
        reply(invokeId, csta_mapping::errorResponse(errors::generic()));
        return;
    }
    if (listener_.kind == ListenerKind::session) {
        armTimer(clampDuration(m.requestedDuration));
    }
    reply(invokeId, csta_mapping::resetTimerPositive(clampDuration(m.requestedDuration)));
}

void Session::onStop(std::uint32_t invokeId, const csta_mapping::StopSession& m)
{
    if (m.sessionId != id_ && listener_.kind == ListenerKind::session) {
        logRefusal("StopApplicationSession for another session refused");
        reply(invokeId, csta_mapping::errorResponse(errors::generic()));
        return;
    }
    reply(invokeId, csta_mapping::stopSessionPositive());
    finish("stopped by the client");
    if (transport_) {
        transport_->closeAfterFlush();
    }
}

void Session::endByServer(bool abrupt, std::string_view reason)
{
    if (state_ == State::closed) {
        return;
    }
    if (abrupt || state_ != State::active) {
        finish(reason);
        if (transport_) {
            transport_->abort();
        }
        return;
    }
    log(LogLevel::info, "session ", id_, ": ending: ", reason);
    sendRequest(csta_mapping::stopSessionRequest(id_));
    state_ = State::stopping;
    // A peer that never answers is dropped after a grace period.
    std::weak_ptr<Session> weak = weak_from_this();
    switch_.scheduler().after(std::chrono::seconds(5), [weak] {
        if (auto self = weak.lock(); self && self->state_ == State::stopping) {
            self->finish("no answer to StopApplicationSession");
            if (self->transport_) {
                self->transport_->abort();
            }
        }
    });
}

void Session::finish(std::string_view reason)
{
    const bool wasStarted = !id_.empty();
    if (timer_) {
        switch_.scheduler().cancel(timer_);
    }
    timer_ = 0;
    state_ = State::closed;
    loginToken_.reset();
    if (wasStarted) {
        switch_.sessionEnded(*this);
        log(LogLevel::info, "session ", id_, " ended: ", reason);
    }
    monitors_.clear();
}

// ---------------------------------------------------------------- monitors and call control

bool Session::mayUse(std::string_view device) const { return admin_ || (devices_ && devices_->contains(device)); }

bool Session::refuse(std::uint32_t invokeId, csta_mapping::Service service, const std::optional<CstaError>& error)
{
    if (!error) {
        return false;
    }
    logRefusal(csta_mapping::toString(service), " refused: ", error->category, "/", error->reason);
    reply(invokeId, csta_mapping::errorResponse(*error));
    return true;
}

void Session::onMonitorStart(std::uint32_t invokeId, const csta_mapping::MonitorStart& m)
{
    std::optional<CstaError> err = switch_.takeFailure(csta_mapping::Service::monitorStart);
    if (!err && !mayUse(m.device)) {
        err = errors::notPermitted();
    }
    if (!err && !switch_.model().isDevice(m.device)) {
        err = errors::invalidDevice();
    }
    if (!err && monitors_.size() >= switch_.config().limits.maxMonitorsPerSession) {
        err = errors::monitorLimit();
    }
    if (refuse(invokeId, csta_mapping::Service::monitorStart, err)) {
        return;
    }
    std::string crossRef = switch_.addMonitor(*this, m.device);
    monitors_.emplace(crossRef, replyNamespace_);
    log(LogLevel::debug, "session ", id_, ": monitor ", crossRef, " on ", m.device);
    reply(invokeId, csta_mapping::monitorStartResponse(crossRef));
}

void Session::onMonitorStop(std::uint32_t invokeId, const csta_mapping::MonitorStop& m)
{
    std::optional<CstaError> err = switch_.takeFailure(csta_mapping::Service::monitorStop);
    if (!err && monitors_.find(m.crossRef) == monitors_.end()) {
        err = errors::invalidCrossRef();
    }
    if (refuse(invokeId, csta_mapping::Service::monitorStop, err)) {
        return;
    }
    monitors_.erase(monitors_.find(m.crossRef));
    switch_.removeMonitor(m.crossRef);
    reply(invokeId, csta_mapping::monitorStopResponse());
}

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
        default: return ActsOn::anyConnection;
    }
}

}  // namespace

void Session::onConnection(std::uint32_t invokeId, const csta_mapping::ConnectionRequest& m)
{
    std::optional<CstaError> err = switch_.takeFailure(m.service);
    Outcome<ConnectionRef> connection = errors::generic();
    if (!err) {
        connection = resolve(m.connection, actsOn(m.service));
        err = connection.error;
    }
    if (refuse(invokeId, m.service, err)) {
        return;
    }
    CallModel& model = switch_.model();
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
        held = resolve(m.held, ActsOn::held);
        active = resolve(m.active, ActsOn::connected);
        // A security refusal of either part wins over an unknown connection.
        const auto denied = [](const Outcome<ConnectionRef>& o) { return o.error == errors::notPermitted(); };
        if (denied(held) || denied(active)) {
            err = errors::notPermitted();
        } else {
            err = held.error ? held.error : active.error;
        }
    }
    if (refuse(invokeId, m.service, err)) {
        return;
    }
    CallModel& model = switch_.model();
    auto r = m.service == csta_mapping::Service::conferenceCall ? model.conferenceCall(held.value, active.value)
                                                                : model.transferCall(held.value, active.value);
    if (refuse(invokeId, m.service, r.error)) {
        return;
    }
    reply(invokeId, csta_mapping::joinResponse(m.service, r.value.call, r.value.connections));
    model.flush();
}

// ---------------------------------------------------------------- output

void Session::sendEvent(std::string_view crossRef, EventFrames& frames)
{
    if (state_ != State::active && state_ != State::stopping) {
        return;
    }
    auto it = monitors_.find(crossRef);
    std::string frame = frames.frameFor(crossRef, it == monitors_.end() ? std::string_view() : it->second);
    if (frame.empty()) {
        log(LogLevel::error, "session ", id_, ": cannot encode an event for monitor ", crossRef);
        return;
    }
    sendFrame(std::move(frame));
}

void Session::sendSystemStatus(mv::csta::SystemStatusValue status)
{
    if (state_ == State::active) {
        sendRequest(csta_mapping::systemStatusRequest(status));
    }
}

void Session::monitorEndedByServer(std::string_view crossRef)
{
    auto it = monitors_.find(crossRef);
    if (it == monitors_.end()) {
        return;
    }
    const std::string ns = std::move(it->second);
    monitors_.erase(it);
    log(LogLevel::info, "session ", id_, ": monitor ", crossRef, " ended by the switch");
    sendRequest(csta_mapping::monitorStopRequest(crossRef), ns);
}

void Session::reply(std::uint32_t invokeId, const csta_mapping::Message& message)
{
    send(invokeId, message, replyNamespace_);
}

void Session::replyRaw(std::uint32_t invokeId, std::string_view body)
{
    sendFrame(csta_mapping::rawFrame(invokeId, body));
}

std::uint32_t Session::sendRequest(const csta_mapping::Message& message, std::string_view ns)
{
    if (ourRequests_.size() >= kMaxOurRequests) {
        onProtocolError("peer does not answer the switch's requests");
        return 0;
    }
    std::uint32_t id = nextInvokeId_;
    while (ourRequests_.count(id)) {
        id = (id + 1) % csta_mapping::kEventInvokeId;
    }
    nextInvokeId_ = (id + 1) % csta_mapping::kEventInvokeId;
    ourRequests_.insert(id);
    send(id, message, ns);
    return id;
}

void Session::send(std::uint32_t invokeId, const csta_mapping::Message& message, std::string_view ns)
{
    std::string f = csta_mapping::frame(invokeId, message, ns);
    if (f.empty()) {
        log(LogLevel::error, "session ", id_, ": cannot encode ", mv::csta::messageName(message));
        const auto kind = mv::csta::messageKind(message);
        if (kind == mv::csta::MessageKind::positiveResponse || kind == mv::csta::MessageKind::negativeResponse) {
            f = csta_mapping::frame(invokeId, csta_mapping::errorResponse(errors::generic()), ns);
        }
        if (f.empty()) {
            return;
        }
    }
    sendFrame(std::move(f));
}

void Session::sendFrame(std::string frame)
{
    if (!transport_) {
        return;
    }
    transport_->send(std::move(frame));
    if (transport_->queuedBytes() > switch_.config().limits.maxQueuedOutputBytes) {
        log(LogLevel::warning, "session ", id_.empty() ? "-" : id_, " from ", peer_,
            ": peer is not reading, output limit reached; disconnecting");
        Transport* t = transport_;
        if (state_ != State::closed) {
            finish("peer stopped reading");
        }
        t->abort();
    }
}

}  // namespace halvern
