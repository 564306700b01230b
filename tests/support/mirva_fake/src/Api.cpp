// The functions of mirva.h, answered by the fake's state.
#include <mirva/mirva.h>
#include <mirva_fake/Fake.h>

#include <cstring>
#include <string>

using mirva_fake::Call;
using mirva_fake::Fake;
using mirva_fake::Function;

namespace {

// Copies a fixed-width text argument without reading past its field.
template <std::size_t N>
std::string Text(const char (*field)[N])
{
    // A field filled to its last byte has no terminator and yields all N characters; strnlen stops
    // there.
    return field == nullptr ? std::string() : std::string(*field, ::strnlen(*field, N));
}

// Only fills in a record. Nothing is stored in the fake until the function hands the record to
// Finish, which leaves room to add its own arguments first.
Call Begin(Function function, ACSHandle_t handle = 0, InvokeID_t invokeID = 0,
           const PrivateData_t* privateData = nullptr)
{
    Call call;
    call.function = function;
    call.handle = handle;
    call.invokeID = invokeID;
    call.hasPrivateData = privateData != nullptr;
    return call;
}

// Shared body of the calls that act on one connection. The connection is copied by value, so the
// record stays valid after the caller's variable changes. Only cstaHoldCall passes a reservation;
// the others record 0.
RetCode_t OneConnection(Function function, ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* connection,
                        const PrivateData_t* privateData, MvBoolean_t reservation = 0)
{
    Call call = Begin(function, acsHandle, invokeID, privateData);
    call.hasConnection = connection != nullptr;
    if (connection != nullptr) {
        call.connection = *connection;
    }
    call.reservation = reservation;
    // The null check supplies just the natural result. A result set by the test replaces it, so a
    // call with a null connection can still be made to succeed.
    const RetCode_t result = Fake().NextResult(function, connection == nullptr ? MV_E_NULL_ARGUMENT : MV_OK);
    return Fake().Finish(call, result);
}

// Each connection is copied when it is present, but hasConnection needs both. With heldCall given
// and activeCall null, the record holds the held call, hasConnection is false and the natural
// result is MV_E_NULL_ARGUMENT.
RetCode_t TwoConnections(Function function, ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                         const ConnectionID_t* activeCall, const PrivateData_t* privateData)
{
    Call call = Begin(function, acsHandle, invokeID, privateData);
    call.hasConnection = heldCall != nullptr && activeCall != nullptr;
    if (heldCall != nullptr) {
        call.heldCall = *heldCall;
    }
    if (activeCall != nullptr) {
        call.activeCall = *activeCall;
    }
    const RetCode_t result = Fake().NextResult(function, call.hasConnection ? MV_OK : MV_E_NULL_ARGUMENT);
    return Fake().Finish(call, result);
}

}  // namespace

extern "C" {

RetCode_t acsEnumServerNames(StreamType_t streamType, EnumServerNamesCB callback, uintptr_t lParam)
{
    Call call = Begin(Function::acsEnumServerNames);
    call.streamType = streamType;
    call.hasCallback = callback != nullptr;
    call.lParam = lParam;
    const RetCode_t result = Fake().NextResult(Function::acsEnumServerNames, callback ? MV_OK : MV_E_NULL_ARGUMENT);
    // A test can set a successful result for a call with a null callback, so the pointer is
    // checked here again.
    if (result >= 0 && callback != nullptr) {
        // Iterates over a copy, because the callback runs test or client code that may change the
        // fake's server list and invalidate the iterators.
        const std::vector<std::string> servers = Fake().servers;
        for (const std::string& name : servers) {
            // A zero return from the callback ends the listing early without changing the result.
            if (!callback(name.c_str(), lParam)) {
                break;
            }
        }
    }
    // The call is recorded after the callbacks have run, so calls made from inside the callback
    // appear before this one in the sequence.
    return Fake().Finish(call, result);
}

// Uses neither NextResult nor Finish: results set by the test do not apply, onCall does not run,
// and a null callback is the one way to get an error.
RetCode_t mvEnumServerListProblems(EnumServerNamesCB callback, uintptr_t lParam)
{
    if (callback == nullptr) {
        return MV_E_NULL_ARGUMENT;
    }
    const std::vector<std::string> problems = Fake().serverListProblems;
    for (const std::string& line : problems) {
        if (!callback(line.c_str(), lParam)) {
            break;
        }
    }
    return MV_OK;
}

RetCode_t acsQueryAuthInfo(const ServerID_t* serverID, ACSAuthInfo_t* authInfo)
{
    Call call = Begin(Function::acsQueryAuthInfo);
    call.serverID = Text(serverID);
    auto known = Fake().authInfo.find(call.serverID);
    // A server without its own entry gets defaultAuthInfo. The entry's result is only the natural
    // one, so a result set for the function itself takes precedence.
    const mirva_fake::AuthInfo info = known != Fake().authInfo.end() ? known->second : Fake().defaultAuthInfo;
    const RetCode_t result = Fake().NextResult(
        Function::acsQueryAuthInfo, serverID == nullptr || authInfo == nullptr ? MV_E_NULL_ARGUMENT : info.result);
    // Filled even on failure, so that a caller that reads it anyway shows.
    if (authInfo != nullptr) {
        // Zeroing first guarantees the terminator: strncpy writes at most one byte less than the
        // field, so the last byte stays 0 even when the login is too long.
        std::memset(authInfo, 0, sizeof *authInfo);
        authInfo->auth_type = info.authType;
        std::strncpy(authInfo->login_id, info.loginID.c_str(), sizeof authInfo->login_id - 1);
    }
    return Fake().Finish(call, result);
}

RetCode_t acsOpenStream(ACSHandle_t* acsHandle, InvokeIDType_t invokeIDType, InvokeID_t invokeID,
                        StreamType_t streamType, const ServerID_t* serverID, const LoginID_t* loginID,
                        const Passwd_t* passwd, const AppName_t* applicationName, Level_t acsLevelReq,
                        const Version_t* apiVer, uint16_t sendQSize, uint16_t sendExtraBufs, uint16_t recvQSize,
                        uint16_t recvExtraBufs, const PrivateData_t* privateData)
{
    Call call = Begin(Function::acsOpenStream, 0, invokeID, privateData);
    call.handleAddress = acsHandle;
    call.invokeIDType = invokeIDType;
    call.streamType = streamType;
    call.serverID = Text(serverID);
    call.loginID = Text(loginID);
    call.password = Text(passwd);
    call.applicationName = Text(applicationName);
    call.level = acsLevelReq;
    call.apiVersion = Text(apiVer);
    call.sendQueueSize = sendQSize;
    call.sendExtraBuffers = sendExtraBufs;
    call.receiveQueueSize = recvQSize;
    call.receiveExtraBuffers = recvExtraBufs;
    const RetCode_t result = Fake().NextResult(Function::acsOpenStream, acsHandle ? MV_OK : MV_E_NULL_ARGUMENT);
    // The handle is stored before Finish runs onCall, so a hook can already queue events for the
    // new stream through lastOpened. After a reset the first open writes 1 and the second 2. A
    // failed open uses up no handle, leaves the caller's variable alone and records handle 0.
    if (result >= 0 && acsHandle != nullptr) {
        *acsHandle = Fake().nextHandle++;
        call.handle = *acsHandle;
        Fake().lastOpened = *acsHandle;
    }
    return Fake().Finish(call, result);
}

RetCode_t acsAbortStream(ACSHandle_t acsHandle, const PrivateData_t* privateData)
{
    Call call = Begin(Function::acsAbortStream, acsHandle, 0, privateData);
    const RetCode_t result = Fake().NextResult(Function::acsAbortStream);
    // A failing result leaves the stream as it was. On success the abort happens before Finish, so
    // onCall sees its effect.
    if (result >= 0) {
        Fake().Abort(acsHandle);
    }
    return Fake().Finish(call, result);
}

RetCode_t acsEventNotify(ACSHandle_t acsHandle, HWND hwnd, UINT message, MvBoolean_t notifyAll)
{
    Call call = Begin(Function::acsEventNotify, acsHandle);
    call.hwnd = hwnd;
    call.message = message;
    call.notifyAll = notifyAll;
    // A poster is needed only when a window is given; a null hwnd succeeds without one.
    const bool unposted = hwnd != nullptr && mirva_fake::WindowPoster() == nullptr;
    const RetCode_t result = Fake().NextResult(Function::acsEventNotify, unposted ? MV_E_NO_WINDOW_POSTER : MV_OK);
    // Registers whatever was passed once the result is a success, including a null hwnd, and does
    // so before onCall runs.
    if (result >= 0) {
        Fake().Register(acsHandle, mirva_fake::Registration{hwnd, message, notifyAll});
    }
    return Fake().Finish(call, result);
}

RetCode_t mvSetWindowPoster(MvWindowPoster_t poster)
{
    // Null is refused and the earlier poster kept, so this call cannot clear a poster once it is
    // set.
    if (poster == nullptr) {
        return MV_E_NULL_ARGUMENT;
    }
    mirva_fake::WindowPoster() = poster;
    return MV_OK;
}

// Never succeeds and never writes to *fd; the null check only decides which error comes back.
RetCode_t mvEventDescriptor(ACSHandle_t /*acsHandle*/, int* fd)
{
    // The consoles wait on their window; the fake offers no descriptor.
    return fd == nullptr ? MV_E_NULL_ARGUMENT : MV_E_NO_DESCRIPTOR;
}

RetCode_t acsGetEventPoll(ACSHandle_t acsHandle, void* eventBuf, uint16_t* eventBufSize, PrivateData_t* privateData,
                          uint16_t* numEvents)
{
    Call call = Begin(Function::acsGetEventPoll, acsHandle, 0, privateData);
    call.buffer = eventBuf;
    // Must be read before PollEvent, which may overwrite *eventBufSize with the size the waiting
    // event needs. Reading it later would record the answer instead of the caller's buffer size.
    call.bufferSize = eventBufSize != nullptr ? *eventBufSize : 0;
    call.hasCount = numEvents != nullptr;
    // With any of the three pointers null, PollEvent is not reached, so no waiting event or
    // scripted poll is used up. NextResult is not consulted here; the result comes from PollEvent
    // alone.
    RetCode_t result = MV_E_NULL_ARGUMENT;
    if (eventBuf != nullptr && eventBufSize != nullptr && numEvents != nullptr) {
        result = Fake().PollEvent(acsHandle, eventBuf, eventBufSize, numEvents);
    }
    return Fake().Finish(call, result);
}

RetCode_t cstaMonitorDevice(ACSHandle_t acsHandle, InvokeID_t invokeID, const DeviceID_t* deviceID,
                            const CSTAMonitorFilter_t* monitorFilter, const PrivateData_t* privateData)
{
    Call call = Begin(Function::cstaMonitorDevice, acsHandle, invokeID, privateData);
    call.deviceID = Text(deviceID);
    // A missing filter is recorded but is no error; only a null deviceID changes the natural
    // result.
    call.hasFilter = monitorFilter != nullptr;
    if (monitorFilter != nullptr) {
        call.filter = *monitorFilter;
    }
    const RetCode_t result = Fake().NextResult(Function::cstaMonitorDevice, deviceID ? MV_OK : MV_E_NULL_ARGUMENT);
    return Fake().Finish(call, result);
}

RetCode_t cstaMakeCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const DeviceID_t* callingDevice,
                       const DeviceID_t* calledDevice, const PrivateData_t* privateData)
{
    Call call = Begin(Function::cstaMakeCall, acsHandle, invokeID, privateData);
    call.callingDevice = Text(callingDevice);
    call.calledDevice = Text(calledDevice);
    // Either device being null makes the natural result an error, while the one that is present is
    // still recorded.
    const RetCode_t result =
        Fake().NextResult(Function::cstaMakeCall, callingDevice && calledDevice ? MV_OK : MV_E_NULL_ARGUMENT);
    return Fake().Finish(call, result);
}

RetCode_t cstaClearConnection(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* connection,
                              const PrivateData_t* privateData)
{
    return OneConnection(Function::cstaClearConnection, acsHandle, invokeID, connection, privateData);
}

RetCode_t cstaAnswerCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* alertingCall,
                         const PrivateData_t* privateData)
{
    return OneConnection(Function::cstaAnswerCall, acsHandle, invokeID, alertingCall, privateData);
}

RetCode_t cstaHoldCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* activeCall,
                       MvBoolean_t reservation, const PrivateData_t* privateData)
{
    return OneConnection(Function::cstaHoldCall, acsHandle, invokeID, activeCall, privateData, reservation);
}

RetCode_t cstaRetrieveCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                           const PrivateData_t* privateData)
{
    return OneConnection(Function::cstaRetrieveCall, acsHandle, invokeID, heldCall, privateData);
}

RetCode_t cstaConferenceCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                             const ConnectionID_t* activeCall, const PrivateData_t* privateData)
{
    return TwoConnections(Function::cstaConferenceCall, acsHandle, invokeID, heldCall, activeCall, privateData);
}

RetCode_t cstaTransferCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                           const ConnectionID_t* activeCall, const PrivateData_t* privateData)
{
    return TwoConnections(Function::cstaTransferCall, acsHandle, invokeID, heldCall, activeCall, privateData);
}

}  // extern "C"
