#pragma once

#include "call_event.h"
#include "config.h"
#include "csta_error.h"
#include "scheduler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace halvern {

// Receives the monitor events of one device. The call model asks first
// whether anybody watches the device, so that unwatched devices cost nothing.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual bool watches(std::string_view deviceId) const = 0;
    virtual void deliver(std::string_view deviceId, const CallEvent& event) = 0;
};

template <typename T>
struct Outcome {
    std::optional<CstaError> error;
    T value{};

    Outcome(T v) : value(std::move(v)) {}
    Outcome(CstaError e) : error(std::move(e)) {}
    explicit operator bool() const { return !error; }
};

struct Done {};

struct CallSnapshot {
    struct Party {
        std::string deviceId;
        DeviceRef shown;
        LocalState state;
    };
    std::string callId;
    std::vector<Party> parties;  // in the order they joined the call
    DeviceRef calling;
    DeviceRef called;
};

// Whether a session may use a device.
using DevicePermission = std::function<bool(std::string_view deviceId)>;

struct JoinResult {
    ConnectionRef call;
    std::vector<ConnectionItem> connections;
};

enum class PhoneAction { answer, hangUp, hold, retrieve, conference, transfer };

// The connection state a service acts on, by which a ConnectionID that leaves
// out a part names a connection: answering takes the alerting one, holding
// (and a join's active call) the connected one, retrieving (and a join's held
// call) the held one, clearing the connected one or, when none is, the one
// still alerting or initiated.
enum class ActsOn { anyConnection, alerting, connected, held, clearable };

// The switch's call model after ECMA-269: phones and trunks, calls and their
// connections. Every action checks state and either fails with the CSTA
// error a switch gives or changes the model and stages the monitor events
// of each device involved, in causal order. Staged events reach the sink on
// flush(), so that a caller can send its positive response first.
// Single-threaded: call it only from the switch's thread.
class CallModel {
public:
    CallModel(const Config& config, Scheduler& scheduler, EventSink& sink);

    bool isPhone(std::string_view deviceId) const;
    bool isTrunk(std::string_view deviceId) const;
    bool isDevice(std::string_view deviceId) const { return isPhone(deviceId) || isTrunk(deviceId); }

    Outcome<ConnectionRef> makeCall(std::string_view calling, std::string_view called);
    Outcome<Done> answerCall(const ConnectionRef& connection);
    Outcome<Done> holdCall(const ConnectionRef& connection);
    Outcome<Done> retrieveCall(const ConnectionRef& connection);
    Outcome<Done> clearConnection(const ConnectionRef& connection);
    Outcome<JoinResult> conferenceCall(const ConnectionRef& held, const ConnectionRef& active);
    Outcome<JoinResult> transferCall(const ConnectionRef& held, const ConnectionRef& active);

    // A call from the network arriving on a trunk.
    Outcome<ConnectionRef> incomingCall(std::string_view trunk, std::string_view callerNumber, std::string_view called);
    // Acts as the phone's user: picks the connection the button would act on.
    Outcome<Done> phoneAction(std::string_view deviceId, PhoneAction action);

    // Takes a device out of service: its connections are cleared and it no
    // longer exists for requests. Removing it twice is an error.
    Outcome<Done> removeDevice(std::string_view deviceId);

    // The connection a request names (call_model_resolve.cpp). With both
    // parts it is taken as given (the action checks it). With the device
    // only, the candidates are that device's connections; with the call
    // only, the call's connections at permitted devices. Of those, the one
    // in the state `service` acts on is named; none, or more than one, is
    // invalidConnectionID. A named device that is not permitted is a
    // security error, and a resolved connection is always at a permitted
    // device.
    Outcome<ConnectionRef> resolveConnection(const PartialConnection& named, ActsOn service,
                                             const DevicePermission& permitted) const;

    // Devices with a connection in a call, in the order they joined it.
    std::vector<std::string> devicesInCall(std::string_view callId) const;
    std::vector<CallSnapshot> snapshot() const;
    // The calls a device has a connection in, oldest first.
    std::vector<CallSnapshot> snapshotOfDevice(std::string_view deviceId) const;
    std::optional<CallSnapshot> snapshotOfCall(std::string_view callId) const;
    std::size_t callCount() const { return calls_.size(); }

    void flush();

private:
    struct Party {
        std::uint64_t serial = 0;
        std::string deviceId;
        DeviceRef shown;
        LocalState state = LocalState::null;
        bool silent = false;    // a busy destination: not part of the call for its device
        bool external = false;  // the far end behind a trunk
    };
    struct Call {
        std::uint64_t id = 0;
        std::string idText;
        std::vector<Party> parties;
        DeviceRef calling;
        DeviceRef called;
        DeviceRef lastRedirection;
    };
    struct Route {
        enum class Kind { none, phone, trunk } kind = Kind::none;
        std::string trunk;
    };

    Route route(std::string_view number) const;
    Call* findCall(std::string_view callId);
    const Call* findCall(std::string_view callId) const;
    Party* findParty(Call& call, std::string_view deviceId);
    Outcome<std::pair<Call*, Party*>> locate(const ConnectionRef& connection);

    Call& newCall();
    Party& addParty(Call& call, Party party);
    void removeParty(Call& call, std::string_view deviceId);
    void endCall(Call& call);
    bool deviceHasRoom(std::string_view deviceId) const;

    void offer(Call& call, const std::string& number, int hops);
    void offerToPhone(Call& call, const std::string& number, int hops);
    void offerToTrunk(Call& call, const std::string& number, const std::string& trunk);
    // The simulated ends (call_model_far_end.cpp).
    void farEndAlert(std::uint64_t serial);
    void farEndAnswer(std::uint64_t serial);
    void robotClear(std::uint64_t serial);
    void robotAnswer(std::uint64_t serial);
    Call* callOfSerial(std::uint64_t serial, Party*& party);
    void afterAnswered(const Party& party);
    void schedule(std::optional<Seconds> delay, void (CallModel::*step)(std::uint64_t), std::uint64_t serial);

    Outcome<Done> answer(Call& call, Party& party);
    Outcome<Done> clear(Call& call, Party& party);
    // Conference and transfer (call_model_join.cpp).
    Outcome<std::pair<Call*, Call*>> checkJoin(const ConnectionRef& held, const ConnectionRef& active,
                                               bool requireConnectedOthers);
    std::vector<Party> partiesLeaving(const Call& secondary, std::string_view controller) const;
    void adoptParties(Call& primary, const std::vector<Party>& moving);
    std::vector<ConnectionItem> joinedConnections(const Call& primary, const std::vector<Party>& moved,
                                                  const std::string& primaryId, const std::string& secondaryId) const;

    std::vector<std::string> involved(const Call& call) const;
    std::vector<const Call*> callsAt(std::string_view deviceId) const;
    static CallSnapshot snapshotOf(const Call& call);
    LocalState stateAt(const Call& call, std::string_view deviceId) const;
    // Defined in call_model_notify.h.
    template <typename Customise>
    void notify(const Call& call, const CallEvent& base, const std::vector<std::string>& devices,
                Customise&& customise);
    void notify(const Call& call, const CallEvent& base);
    CallEvent baseEvent(EventType type, const Call& call, const Party& party, std::string cause) const;

    const Config& config_;
    Scheduler& scheduler_;
    EventSink& sink_;
    std::map<std::uint64_t, Call> calls_;
    std::unordered_map<std::string, std::vector<std::uint64_t>> deviceCalls_;
    std::unordered_map<std::uint64_t, std::uint64_t> serialToCall_;
    std::unordered_set<std::string> removed_;
    std::vector<std::pair<std::string, CallEvent>> staged_;
    std::uint64_t nextCallId_ = 1;
    std::uint64_t nextSerial_ = 1;
};

}  // namespace halvern
