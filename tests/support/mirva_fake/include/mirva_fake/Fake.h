// A test double of the MIRVA client library: every function of mirva.h,
// recording each call, with results, events and notifications under the
// test's control. All state lives in one object, Fake(); call Reset() at
// the start of each test. Single-threaded: use it from the test's (UI)
// thread only.
#pragma once

#include <mirva/mirva.h>
#include <mirva_fake/Event.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirva_fake {

enum class Function {
    acsEnumServerNames,
    acsQueryAuthInfo,
    acsOpenStream,
    acsAbortStream,
    acsEventNotify,
    acsGetEventPoll,
    cstaMonitorDevice,
    cstaMakeCall,
    cstaClearConnection,
    cstaAnswerCall,
    cstaHoldCall,
    cstaRetrieveCall,
    cstaConferenceCall,
    cstaTransferCall,
};
std::string_view NameOf(Function function);

// One recorded call. Texts and connections are copies taken during the call;
// a field that the function does not have stays at its default. A text
// argument that is null is recorded as empty with its `has...` flag false.
struct Call {
    Function function{};
    RetCode_t result = 0;  // what the fake returned

    ACSHandle_t handle = 0;       // every stream call but acsEnumServerNames/acsQueryAuthInfo/acsOpenStream
    InvokeID_t invokeID = 0;      // acsOpenStream and the csta calls
    bool hasPrivateData = false;  // calls with a private-data argument: was it non-null?

    // acsEnumServerNames
    StreamType_t streamType = 0;  // also acsOpenStream
    bool hasCallback = false;
    uintptr_t lParam = 0;
    // acsQueryAuthInfo (serverID), acsOpenStream
    std::string serverID;
    ACSHandle_t* handleAddress = nullptr;
    InvokeIDType_t invokeIDType = 0;
    std::string loginID;
    std::string password;
    std::string applicationName;
    Level_t level = 0;
    std::string apiVersion;
    uint16_t sendQueueSize = 0, sendExtraBuffers = 0, receiveQueueSize = 0, receiveExtraBuffers = 0;
    // acsEventNotify
    HWND hwnd = nullptr;
    UINT message = 0;
    MvBoolean_t notifyAll = 0;
    // acsGetEventPoll
    const void* buffer = nullptr;
    uint16_t bufferSize = 0;  // *eventBufSize on entry
    bool hasCount = false;
    // cstaMonitorDevice (deviceID, filter), cstaMakeCall (callingDevice, calledDevice)
    std::string deviceID;
    CSTAMonitorFilter_t filter{};
    bool hasFilter = false;
    std::string callingDevice;
    std::string calledDevice;
    // cstaClearConnection/AnswerCall/HoldCall/RetrieveCall: connection;
    // cstaConferenceCall/TransferCall: heldCall and activeCall.
    ConnectionID_t connection{};
    ConnectionID_t heldCall{};
    ConnectionID_t activeCall{};
    bool hasConnection = false;
    MvBoolean_t reservation = 0;
};

// One scripted acsGetEventPoll result. 0 delivers the first waiting event
// (copying at most *eventBufSize bytes, and nothing when none waits); -7
// stores `size` (default: the first event's size) in *eventBufSize; any
// other result just returns. `count` overrides the waiting count written to
// *numEvents (by default written only for 0: the events still waiting).
struct Poll {
    Poll(RetCode_t result_ = MV_OK, std::optional<uint16_t> size_ = std::nullopt,
         std::optional<uint16_t> count_ = std::nullopt)
        : result(result_), size(size_), count(count_)
    {}

    RetCode_t result = MV_OK;
    std::optional<uint16_t> size;
    std::optional<uint16_t> count;
};

// The login rule acsQueryAuthInfo reports for a server.
struct AuthInfo {
    RetCode_t result = MV_OK;
    MvAuthType_t authType = MV_AUTH_ENTERED_LOGIN;
    std::string loginID;
};

// The poster set with mvSetWindowPoster. Like the library's, it lasts for
// the process: Reset() keeps it.
MvWindowPoster_t& WindowPoster();

struct Registration {
    HWND hwnd = nullptr;
    UINT message = 0;
    MvBoolean_t notifyAll = 0;
};

class State {
public:
    // Forgets everything: calls, results, events, scripts, registrations,
    // servers; handles start again at 1.
    void Reset();

    // ------------------------------------------------------------ calls
    std::vector<Call> calls;  // every call, in order
    std::vector<Call> CallsTo(Function function) const;
    std::size_t CountOf(Function function) const;
    // The last call to `function`; throws std::logic_error (which fails the
    // running test) when there was none.
    const Call& Last(Function function) const;
    // Names of the calls in order, without acsGetEventPoll unless asked.
    std::vector<std::string> Sequence(bool withPolls = false) const;

    // ---------------------------------------------------------- results
    // The result of every later call to `function` (default MV_OK, and for
    // acsGetEventPoll the natural behaviour).
    void SetResult(Function function, RetCode_t result);
    // The result of the next call only; queued results go first.
    void QueueResult(Function function, RetCode_t result);
    // Runs after each call has been recorded and before it returns: a test
    // can queue events in reaction, delete windows, and so on.
    std::function<void(const Call&)> onCall;

    // ----------------------------------------------------------- events
    // Queues an event for `handle` (default: the last opened stream's, or
    // the event's own handle when it has one) and notifies the registered
    // window as the library does, unless autoNotify is off.
    void QueueEvent(Event event);
    void QueueEvent(Event event, ACSHandle_t handle);
    std::size_t Waiting(ACSHandle_t handle) const;
    std::size_t Waiting() const;  // all handles
    // Shortcuts answering the last acsOpenStream / cstaMonitorDevice.
    void ConfirmOpenStream();
    void ConfirmMonitor(CSTAMonitorCrossRefID_t monitorXref);
    // Scripts the next acsGetEventPoll results, in order; when the script is
    // empty, polls behave naturally (0, -7 with the size needed, or -8).
    void ScriptPoll(Poll poll);

    // ---------------------------------------------------- notification
    bool autoNotify = true;  // off: QueueEvent posts nothing
    std::map<ACSHandle_t, Registration> registrations;
    // Posts the registered message for `handle` now (wParam 0, lParam the
    // handle); false when nothing is registered.
    bool Notify(ACSHandle_t handle);
    std::size_t notificationsPosted = 0;

    // ---------------------------------------------------------- servers
    std::vector<std::string> servers;  // acsEnumServerNames, in order
    // mvEnumServerListProblems, in order. The extension call is not recorded
    // in `calls`, so call sequences stay those of the fourteen calls.
    std::vector<std::string> serverListProblems;
    std::map<std::string, AuthInfo> authInfo;  // by server name
    AuthInfo defaultAuthInfo;                  // servers not in authInfo
    ACSHandle_t nextHandle = 1;                // written by acsOpenStream

    ACSHandle_t lastOpened = 0;  // handle of the last successful acsOpenStream

    // ------------------------------------------------- used by the API
    // The scripted result of the next call, or `natural` when none is set.
    RetCode_t NextResult(Function function, RetCode_t natural = MV_OK);
    // Records the call with its result, runs onCall, returns the result.
    RetCode_t Finish(Call call, RetCode_t result);
    RetCode_t PollEvent(ACSHandle_t handle, void* buffer, uint16_t* size, uint16_t* count);
    void Register(ACSHandle_t handle, const Registration& registration);
    void Abort(ACSHandle_t handle);

private:
    struct Queued {
        ACSHandle_t handle;
        Event event;
    };
    std::deque<Queued> m_events;
    std::deque<mirva_fake::Poll> m_polls;
    std::map<Function, RetCode_t> m_results;
    std::map<Function, std::deque<RetCode_t>> m_queuedResults;
};

State& Fake();

}  // namespace mirva_fake
