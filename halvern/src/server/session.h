#pragma once

#include "config.h"
#include "csta_error.h"
#include "scheduler.h"
#include "transport.h"
#include "csta_mapping.h"
#include "event_frames.h"
#include "log.h"
#include "log_budget.h"
#include "switch.h"

#include <cstdint>
#include <memory>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace halvern {

class Switch;

// One client link: the application session (or trusted link), its monitors
// and its requests. It reads decoded frames and writes frames through its
// Transport; it never touches a socket, so tests and the fuzz target drive
// it directly.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Switch& sw, Transport& transport, std::string peer, const ListenerConfig& listener);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Call once after construction: a trusted link speaks first.
    void start();
    // One frame from the peer. invokeId is 0 to 9999 (9999: an event).
    void onFrame(std::uint32_t invokeId, std::string_view body);
    // The frame layer found a protocol error: the session ends, nothing else does.
    void onProtocolError(std::string_view what);
    // The connection is gone; the session must not use its transport again.
    void onTransportClosed();

    // The event's frame for this session's monitor `crossRef`.
    void sendEvent(std::string_view crossRef, EventFrames& frames);
    void sendSystemStatus(mv::csta::SystemStatusValue status);
    // The switch ended a monitor on its own (admin, device removed).
    void monitorEndedByServer(std::string_view crossRef);
    // Ends the session from the switch's side: abrupt drops the connection,
    // otherwise StopApplicationSession is sent first.
    void endByServer(bool abrupt, std::string_view reason);

    const std::string& id() const { return id_; }
    const std::string& user() const { return user_; }
    const std::string& peer() const { return peer_; }
    std::size_t monitorCount() const { return monitors_.size(); }
    // Cross-reference ID -> the CSTA namespace its events go out in.
    using MonitorNamespaces = std::map<std::string, std::string, std::less<>>;
    // Hands the monitors over to the switch when the session ends.
    MonitorNamespaces takeMonitors() { return std::exchange(monitors_, {}); }
    bool active() const { return state_ == State::active; }

private:
    enum class State { awaitingStart, authenticating, active, stopping, closed };

    void handle(std::uint32_t invokeId, csta_mapping::Decoded& decoded);
    void serve(std::uint32_t invokeId, csta_mapping::Inbound& message);
    void handleBeforeStart(std::uint32_t invokeId, csta_mapping::Decoded& decoded);
    // Whether a frame before the login is read in full: only a login is;
    // anything else is refused (or ignored) from its root element.
    bool admitBeforeLogin(std::uint32_t invokeId, std::string_view body);
    void refuseBeforeStart(std::uint32_t invokeId, bool request);
    void onStart(std::uint32_t invokeId, const csta_mapping::StartSession& m);
    void finishLogin(std::uint32_t invokeId, PasswordVerdict verdict, const std::string& userName, long long duration);
    void refuseLogin(std::uint32_t invokeId, const std::string& userName);
    // A check waiting for the throttle; the password is wiped if it never goes.
    struct PendingCheck {
        explicit PendingCheck(PasswordCheck c) : check(std::move(c)) {}
        PendingCheck(const PendingCheck&) = delete;
        PendingCheck& operator=(const PendingCheck&) = delete;
        PendingCheck(PendingCheck&&) = delete;
        PendingCheck& operator=(PendingCheck&&) = delete;
        ~PendingCheck();
        PasswordCheck check;
    };
    void submitCheck(PasswordCheck check);
    void answerLoginLater(std::uint32_t invokeId, std::chrono::milliseconds delay, mv::csta::SessionError error);
    void setLoginStage(Transport::LoginStage stage);
    std::string_view address() const;
    void onReset(std::uint32_t invokeId, const csta_mapping::ResetTimer& m);
    void onStop(std::uint32_t invokeId, const csta_mapping::StopSession& m);
    void onMonitorStart(std::uint32_t invokeId, const csta_mapping::MonitorStart& m);
    void onMonitorStop(std::uint32_t invokeId, const csta_mapping::MonitorStop& m);
    void onMakeCall(std::uint32_t invokeId, const csta_mapping::MakeCall& m);
    void onConnection(std::uint32_t invokeId, const csta_mapping::ConnectionRequest& m);
    void onJoin(std::uint32_t invokeId, const csta_mapping::JoinRequest& m);
    void onAdmin(std::uint32_t invokeId, const admin::Request& request);                   // session_admin.cpp
    void onSnapshotDevice(std::uint32_t invokeId, const csta_mapping::SnapshotDevice& m);  // session_snapshot.cpp
    void onSnapshotCall(std::uint32_t invokeId, const csta_mapping::SnapshotCall& m);

    bool mayUse(std::string_view device) const;
    Outcome<ConnectionRef> resolve(const PartialConnection& named, ActsOn service) const;
    bool refuse(std::uint32_t invokeId, csta_mapping::Service service, const std::optional<CstaError>& error);
    // One line per refused or ignored message, within the session's log
    // budget (before the login: within its address's).
    template <typename... Args>
    void logRefusal(const Args&... args);
    void reply(std::uint32_t invokeId, const csta_mapping::Message& message);
    void replyRaw(std::uint32_t invokeId, std::string_view body);
    std::uint32_t sendRequest(const csta_mapping::Message& message, std::string_view ns = {});
    // `ns`: the namespace of an answer (empty: ours).
    void send(std::uint32_t invokeId, const csta_mapping::Message& message, std::string_view ns = {});
    void sendFrame(std::string_view frame);
    void sendFrame(std::span<const std::string_view> frame);
    void armTimer(long long seconds);
    long long clampDuration(std::optional<long long> requested) const;
    void finish(std::string_view reason);

    Switch& switch_;
    Transport* transport_;
    std::string peer_;
    const ListenerConfig& listener_;
    State state_ = State::awaitingStart;
    std::string id_;
    std::string user_;
    bool admin_ = false;
    const DeviceSet* devices_ = nullptr;
    // Monitor cross-reference ID -> the namespace of its events: the one its MonitorStart used.
    MonitorNamespaces monitors_;
    Scheduler::TimerId timer_ = 0;
    std::set<std::uint32_t> ourRequests_;
    std::uint32_t nextInvokeId_ = 0;
    unsigned earlyFrames_ = 0;
    bool loggedIn_ = false;                  // a session link's login, or a trusted link's first answer, came
    std::uint32_t firstStatusRequest_ = 0;   // a trusted link: the SystemStatus whose answer logs it in
    std::shared_ptr<const int> loginToken_;  // alive while this link waits for a password check
    std::string replyNamespace_;             // while a request is served: the namespace its answer goes in
    LogBudget refusalLog_;
};

template <typename... Args>
void Session::logRefusal(const Args&... args)
{
    if (!logEnabled(LogLevel::info)) {
        return;
    }
    std::size_t skipped = 0;
    // Before the login, links are cheap to open: the budget is the address's, not the link's.
    const bool allowed = loggedIn_ ? refusalLog_.take(LogBudget::Clock::now(), skipped)
                                   : switch_.loginRefusalLog().take(address(), LogBudget::Clock::now(), skipped);
    if (!allowed) {
        return;
    }
    const std::string_view who = id_.empty() ? std::string_view("-") : std::string_view(id_);
    if (skipped != 0) {
        log(LogLevel::info, "session ", who, " from ", peer_, ": ", skipped, " more refusals not logged");
    }
    log(LogLevel::info, "session ", who, " from ", peer_, ": ", args...);
}

}  // namespace halvern
