#pragma once

#include "call_model.h"
#include "address_log_budget.h"
#include "config.h"
#include "login_throttle.h"
#include "scheduler.h"
#include "csta_mapping.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace halvern {

class Session;

// What became of a password check. `busy`: the check was not queued (the
// queue is full); it says nothing about the password.
enum class PasswordVerdict { match, mismatch, busy };

// One login's password check. Checks are shared fairly between source
// addresses, and a check whose link has gone is dropped before hashing.
struct PasswordCheck {
    std::string address;             // the peer's source address, without the port
    std::weak_ptr<const void> link;  // expired once the link has gone
    std::string hash;
    std::string password;
    std::function<void(PasswordVerdict)> done;  // called on the switch's thread, never for a dropped check
    // How suspect the login looks: 0 when neither its address nor its user
    // name has recent failures, one more for each that has. Lower goes first.
    unsigned rank = 0;
};

// Checks a password against a stored hash away from the switch's thread and
// reports back on it. Argon2id is slow on purpose; other sessions go on.
class PasswordChecker {
public:
    virtual ~PasswordChecker() = default;
    virtual void check(PasswordCheck request) = 0;
};

// Everything the sessions of one switch share: the call model, the monitors,
// the login throttle and the injected faults. Single-threaded.
class Switch : public EventSink {
public:
    Switch(const Config& config, Scheduler& scheduler, PasswordChecker& passwords);
    ~Switch() override;

    const Config& config() const { return config_; }
    Scheduler& scheduler() { return scheduler_; }
    PasswordChecker& passwords() { return passwords_; }
    CallModel& model() { return model_; }

    // Sessions register once their application session (or trusted link) is up.
    bool hasRoomForSession() const { return sessions_.size() < config_.limits.maxSessions; }
    // Whether `user` may start one more session (trusted links have no user).
    bool hasRoomForSessionOf(std::string_view user) const;
    std::string newSessionId();
    void sessionStarted(const std::shared_ptr<Session>& session);
    void sessionEnded(Session& session);
    std::shared_ptr<Session> findSession(std::string_view id) const;

    std::string addMonitor(Session& session, const std::string& device);
    // Removes a monitor; returns the session that owned it (null when
    // unknown, or when that session has gone).
    std::shared_ptr<Session> removeMonitor(std::string_view crossRef);
    bool ownsMonitor(const Session& session, std::string_view crossRef) const;

    // The login throttle: how long a login waits before its password check.
    LoginThrottle& loginThrottle() { return throttle_; }
    // Login refusals are logged once per window per address.
    AddressLogBudget& loginRefusalLog() { return loginRefusalLog_; }

    // Takes a device out of service; its monitors end with MonitorStop.
    Outcome<Done> removeDevice(const std::string& device);

    // Faults.
    void failNext(csta_mapping::Service service, CstaError error);
    std::optional<CstaError> takeFailure(csta_mapping::Service service);
    void holdEvents(std::chrono::milliseconds duration);
    void broadcastSystemStatus(mv::csta::SystemStatusValue status, const Session* except);

    admin::StatusReport status() const;

    bool watches(std::string_view deviceId) const override;
    void deliver(std::string_view deviceId, const CallEvent& event) override;

private:
    struct Monitor {
        std::string device;
        std::weak_ptr<Session> owner;  // empty once its session has gone
        std::size_t slot;              // where it stands in its device's list
    };
    // Looked up by the IDs of events and requests, without a copy of each.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    using MonitorMap = std::unordered_map<std::string, Monitor, TextHash, std::equal_to<>>;
    using MonitorEntry = MonitorMap::value_type;
    // A device's monitors in the order they started. A monitor that ends
    // leaves a hole, so removal never scans the list; the holes are closed
    // once they are half of it, and never while an event goes out to it.
    struct DeviceMonitors {
        std::vector<MonitorEntry*> entries;  // null: a hole
        std::size_t holes = 0;
        bool untidied = false;  // listed in untidied_
    };
    using DeviceMap = std::unordered_map<std::string, DeviceMonitors, TextHash, std::equal_to<>>;

    void dispatch(std::string_view deviceId, const CallEvent& event);
    void releaseHeldEvents();
    void erase(MonitorMap::iterator monitor);
    void tidy(DeviceMap::iterator device);
    void retireMonitors();

    const Config& config_;
    Scheduler& scheduler_;
    PasswordChecker& passwords_;
    CallModel model_;
    std::map<std::string, std::weak_ptr<Session>, std::less<>> sessions_;
    // Map nodes do not move, so a device's list points at its monitors.
    MonitorMap monitors_;
    DeviceMap deviceMonitors_;
    unsigned dispatching_ = 0;           // events going out right now
    std::vector<std::string> untidied_;  // lists left with holes meanwhile
    // The monitors of ended sessions (cross-reference ID -> namespace), taken
    // out a batch per loop turn so that a session with a great many does not
    // hold up the others. Until then events pass them by: their session is gone.
    std::deque<std::map<std::string, std::string, std::less<>>> retiring_;
    Scheduler::TimerId retireTimer_ = 0;
    LoginThrottle throttle_;
    AddressLogBudget loginRefusalLog_;
    std::map<csta_mapping::Service, CstaError> pendingFailures_;
    std::deque<std::pair<std::string, CallEvent>> heldEvents_;
    std::chrono::steady_clock::time_point holdUntil_{};
    bool holding_ = false;
    Scheduler::TimerId holdTimer_ = 0;
    std::uint64_t nextMonitor_ = 1;
    std::uint64_t nextSession_ = 1;
};

}  // namespace halvern
