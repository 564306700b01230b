/*
 * Runs one CSTA session over one transport: it gates what a peer may send before its login, passes
 * decoded requests to their handlers and sends answers, events and the switch's own requests. A
 * frame goes through onFrame() and handle(), and reaches serve() once the session is active.
 * Session links wait for a start request, while trusted links become active in start() and count
 * as logged in once they answer the first status request. Endings go through finish(), which
 * closes the state but not the transport; the caller does that with abort() or closeAfterFlush().
 * transport_ is null after the transport has closed, hence the tests before its use.
 */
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
// Requests of ours that may be unanswered at one time; trying to send one more ends the session.
constexpr std::size_t kMaxOurRequests = 256;
// Refusals logged per session: a burst, then a count now and then.
constexpr std::size_t kRefusalLinesPerWindow = 20;
constexpr std::chrono::seconds kRefusalWindow{10};

// Sets the namespace of the answers while one request is served.
class ReplyNamespaceScope {
public:
    // Handlers reply through replyNamespace_ without being passed it. The destructor clears it
    // instead of restoring an old value, so scopes must not be nested, and a reply() made after
    // the scope has ended finds it cleared.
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
    // Tested before id_ is set: finish() takes an empty id_ to mean that the session never
    // started, and then reports no end to the switch.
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
    // The state is already active here, because sendEvent() and sendSystemStatus() would otherwise
    // drop whatever the switch sends during this call.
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
        // Reached by the ninth frame: the first eight bring earlyFrames_ to 8, which does not yet
        // pass the limit.
        onProtocolError("too many frames before the login");
        return;
    }
    // Before its login a session link is read no further than the root
    // element of its frames, unless that is the login.
    if (!loggedIn_ && listener_.kind == ListenerKind::session && !admitBeforeLogin(invokeId, body)) {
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
    // Stays 0 when loggedIn_ is set, since take() is then not called: the error of a logged-in
    // link is logged in any case and uses up no budget.
    std::size_t skipped = 0;
    // Before the login, links are cheap to open: one line per window per address.
    if (loggedIn_ || switch_.loginRefusalLog().take(address(), LogBudget::Clock::now(), skipped)) {
        if (skipped != 0) {
            log(LogLevel::warning, "from ", address(), ": ", skipped, " more refusals not logged");
        }
        log(LogLevel::warning, "session ", id_.empty() ? "-" : id_, " from ", peer_, ": protocol error: ", what);
    }
    // The session is closed before the transport, so if abort() leads to onTransportClosed(), that
    // finds the state closed and does not end the session a second time.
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
        // erase() returns 0 for an ID that is not pending, so an answer counts once, and an answer
        // to nothing does not complete a trusted link's login.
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
    // A message known to be a request is served even under the event number; only one that is not
    // a request is ignored here.
    if (!decoded.request && invokeId == csta_mapping::kEventInvokeId) {
        const auto* unknown = std::get_if<csta_mapping::Unknown>(&decoded.message);
        logRefusal("event-numbered ", unknown ? unknown->name : std::string("message"), " ignored: not a request");
        return;
    }
    ReplyNamespaceScope scope(replyNamespace_, std::move(decoded.replyNamespace));
    serve(invokeId, decoded.message);
}

bool Session::admitBeforeLogin(std::uint32_t invokeId, std::string_view body)
{
    switch (csta_mapping::rootKind(body)) {
        case csta_mapping::RootKind::login: return true;
        case csta_mapping::RootKind::malformed: onProtocolError("no well-formed root element"); return false;
        case csta_mapping::RootKind::answer: return false;  // the switch asked nothing yet
        case csta_mapping::RootKind::request: refuseBeforeStart(invokeId, true); return false;
        case csta_mapping::RootKind::other: refuseBeforeStart(invokeId, false); return false;
    }
    return false;
}

// A name known as a request is answered under any invoke ID. For other names the ID decides: 17
// gets an invalid-state error, while 9999 is only logged, since an event expects no answer.
void Session::refuseBeforeStart(std::uint32_t invokeId, bool request)
{
    if (request || invokeId != csta_mapping::kEventInvokeId) {
        logRefusal("request before the session started refused");
        reply(invokeId, csta_mapping::errorResponse(errors::invalidState()));
    } else {
        logRefusal("event-numbered message before the session started ignored");
    }
}

void Session::handleBeforeStart(std::uint32_t invokeId, csta_mapping::Decoded& decoded)
{
    auto& message = decoded.message;
    if (decoded.request || invokeId != csta_mapping::kEventInvokeId) {
        // While a first login is being checked the state is authenticating, so a second
        // StartSession fails this test and falls through to the invalid-state answer.
        if (auto* start = std::get_if<csta_mapping::StartSession>(&message); start && state_ == State::awaitingStart) {
            onStart(invokeId, *start);
            return;
        }
        // A login with invalid content gets the negative start answer, not the general error. The
        // state stays as it is, so the client can try again within the early-frame limit.
        if (auto* bad = std::get_if<csta_mapping::InvalidRequest>(&message);
            bad && bad->messageName == "StartApplicationSession") {
            logRefusal("session refused: ", bad->description);
            reply(invokeId, csta_mapping::startSessionNegative(mv::csta::SessionError::invalidApplicationInfo));
            return;
        }
    }
    refuseBeforeStart(invokeId, decoded.request);
}

void Session::serve(std::uint32_t invokeId, csta_mapping::Inbound& message)
{
    // std::visit needs a handler for each alternative, so a new message type does not compile
    // until it gets one here. PeerResponse has an empty one because handle() deals with answers
    // before it comes to this.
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

void Session::armTimer(long long seconds)
{
    // The old timer has to go, or it would still end the session at the earlier time. The new one
    // holds a weak pointer, so a waiting timer does not keep the session alive.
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
    // Only session links run a timer; on a trusted link the request is answered but nothing
    // expires. The answer carries the clamped duration, so the client learns how long it really
    // has before the next reset.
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

// An active session is asked to stop and given time to answer, unless abrupt is set. In the other
// open states, one that is already stopping included, the session is closed at once.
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
    // Closed before the switch is told, so that a call back into the session from there sends no
    // event. The monitors are cleared last, so they are still in place while sessionEnded() runs.
    state_ = State::closed;
    loginToken_.reset();
    if (wasStarted) {
        switch_.sessionEnded(*this);
        log(LogLevel::info, "session ", id_, " ended: ", reason);
    }
    monitors_.clear();
}

void Session::sendEvent(std::string_view crossRef, EventFrames& frames)
{
    if (state_ != State::active && state_ != State::stopping) {
        return;
    }
    auto it = monitors_.find(crossRef);
    // A monitor that is not in the map still gets its event, with an empty namespace.
    const auto frame = frames.frameFor(crossRef, it == monitors_.end() ? std::string_view() : it->second);
    if (frame.empty()) {
        log(LogLevel::error, "session ", id_, ": cannot encode an event for monitor ", crossRef);
        return;
    }
    sendFrame(frame);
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
    // Moved out before erase() destroys the entry, because the request below goes out in the
    // namespace kept for this monitor.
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
    sendFrame(std::string_view(csta_mapping::rawFrame(invokeId, body)));
}

std::uint32_t Session::sendRequest(const csta_mapping::Message& message, std::string_view ns)
{
    if (ourRequests_.size() >= kMaxOurRequests) {
        onProtocolError("peer does not answer the switch's requests");
        return 0;
    }
    std::uint32_t id = nextInvokeId_;
    // IDs stay below the event number and then start again: after 9998 comes (9998 + 1) % 9999 =
    // 0, so none can pass for an event. At most 255 are pending at this point, so the search for a
    // free one ends.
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
        // An answer that cannot be encoded is replaced by a general error under the same ID, so
        // that the peer's request does not stay open. Anything else is dropped after the log line.
        const auto kind = mv::csta::messageKind(message);
        if (kind == mv::csta::MessageKind::positiveResponse || kind == mv::csta::MessageKind::negativeResponse) {
            f = csta_mapping::frame(invokeId, csta_mapping::errorResponse(errors::generic()), ns);
        }
        if (f.empty()) {
            return;
        }
    }
    sendFrame(std::string_view(f));
}

void Session::sendFrame(std::string_view frame) { sendFrame(std::span<const std::string_view>(&frame, 1)); }

void Session::sendFrame(std::span<const std::string_view> frame)
{
    if (!transport_) {
        return;
    }
    transport_->send(frame);
    // Measured after queuing, so the frame that passes the limit is already in. With a limit of
    // 1000 bytes, 1100 waiting after the send drops the link, while exactly 1000 does not.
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
