// Session: the login of an application session (StartApplicationSession),
// from the password check to the session's start or refusal.

#include "session.h"

#include "log.h"
#include "password.h"
#include "switch.h"

#include <sodium.h>

#include <algorithm>

namespace halvern {
namespace {

constexpr std::chrono::seconds kBusyAnswerDelay{1};

}  // namespace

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
    const UserConfig* u = switch_.config().findUser(m.userName);
    // Unknown users cost the same time as known ones.
    std::string hash = u ? u->passwordHash : dummyPasswordHash();
    const long long duration = clampDuration(m.requestedDuration);
    std::weak_ptr<Session> weak = weak_from_this();
    auto token = std::make_shared<const int>(0);
    loginToken_ = token;
    auto pending = std::make_shared<PendingCheck>(
        PasswordCheck{std::string(address()), token, std::move(hash), std::string(m.password.reveal()),
                      [weak, invokeId, name = m.userName, duration, known = u != nullptr](PasswordVerdict v) {
                          if (v == PasswordVerdict::match && !known) {
                              v = PasswordVerdict::mismatch;
                          }
                          if (auto self = weak.lock()) {
                              self->finishLogin(invokeId, v, name, duration);
                          }
                      },
                      0});
    const auto now = std::chrono::steady_clock::now();
    pending->check.rank = switch_.loginThrottle().rank(address(), m.userName, now);
    const auto delay = switch_.loginThrottle().delay(address(), m.userName, now);
    if (delay.count() == 0) {
        submitCheck(std::move(pending->check));
        return;
    }
    // The check waits for the throttle; the link may be displaced meanwhile,
    // and then the password is never checked.
    setLoginStage(Transport::LoginStage::delayed);
    switch_.scheduler().after(delay, [weak, pending] {
        auto self = weak.lock();
        if (self && self->state_ == State::authenticating) {
            self->submitCheck(std::move(pending->check));
        }
    });
}

Session::PendingCheck::~PendingCheck() { sodium_memzero(check.password.data(), check.password.size()); }

// Only a clean login's link is kept from displacement while its check
// waits: a suspect one stays displaceable, as while it waits for the
// throttle (its check is then dropped, or its verdict goes nowhere), so
// that guesses queued for a slow hashing thread never fill the links'
// share and shut out a new login.
void Session::submitCheck(PasswordCheck check)
{
    setLoginStage(check.rank == 0 ? Transport::LoginStage::checking : Transport::LoginStage::delayed);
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

// Failures slow down the next checks for the address and the name; the
// answer itself goes at once.
void Session::refuseLogin(std::uint32_t invokeId, const std::string& userName)
{
    const auto now = std::chrono::steady_clock::now();
    LoginThrottle& throttle = switch_.loginThrottle();
    throttle.failed(address(), userName, now);
    std::size_t skipped = 0;
    if (logEnabled(LogLevel::warning) && switch_.loginRefusalLog().take(address(), LogBudget::Clock::now(), skipped)) {
        if (skipped != 0) {
            log(LogLevel::warning, "from ", address(), ": ", skipped, " more login refusals not logged");
        }
        log(LogLevel::warning, "login refused for user '", userName, "' from ", peer_, " (next check delayed ",
            throttle.delay(address(), userName, now).count(), " ms)");
    }
    state_ = State::awaitingStart;
    setLoginStage(Transport::LoginStage::awaiting);
    reply(invokeId, csta_mapping::startSessionNegative(mv::csta::SessionError::invalidApplicationInfo));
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
    if (!switch_.hasRoomForSession() || !switch_.hasRoomForSessionOf(userName)) {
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
    switch_.loginThrottle().succeeded(address(), u->name, std::chrono::steady_clock::now());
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

}  // namespace halvern
