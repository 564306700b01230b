// The C entry points. Each one checks its arguments, finds its stream and
// turns every exception into a result code: nothing is thrown across.
#include <cstring>
#include <new>
#include <sstream>
#include <string>

#include <mirva/mirva.h>

#include "account.h"
#include "server_list.h"
#include "stream.h"
#include "stream_registry.h"

namespace {

constexpr std::size_t kDefaultSendQueue = 16;
constexpr std::size_t kDefaultReceiveQueue = 64;

template <class F>
RetCode_t Guarded(F&& f) noexcept
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return MV_E_NO_MEMORY;
    } catch (...) {
        return MV_E_INTERNAL;
    }
}

// A fixed-width text is usable when it ends within its field.
template <class Field>
bool Terminated(const Field* field)
{
    return std::memchr(*field, '\0', sizeof(Field)) != nullptr;
}

template <class F>
RetCode_t OnStream(ACSHandle_t handle, F&& f)
{
    return Guarded([&]() -> RetCode_t {
        auto stream = mirva::FindStream(handle);
        if (!stream) {
            return MV_E_BAD_HANDLE;
        }
        return f(*stream);
    });
}

std::size_t QueueSize(std::uint16_t size, std::uint16_t extra, std::size_t fallback)
{
    const std::size_t total = std::size_t{size} + extra;
    return total == 0 ? fallback : total;
}

}  // namespace

namespace {

RetCode_t OneConnection(ACSHandle_t handle, InvokeID_t invoke_id, mirva::RequestKind kind,
                        const ConnectionID_t* connection, bool reservation = false)
{
    return OnStream(handle, [&](mirva::Stream& stream) -> RetCode_t {
        if (connection == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        return stream.ConnectionRequest(invoke_id, kind, *connection, reservation);
    });
}

RetCode_t TwoConnections(ACSHandle_t handle, InvokeID_t invoke_id, mirva::RequestKind kind, const ConnectionID_t* held,
                         const ConnectionID_t* active)
{
    return OnStream(handle, [&](mirva::Stream& stream) -> RetCode_t {
        if (held == nullptr || active == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        return stream.TwoCallRequest(invoke_id, kind, *held, *active);
    });
}

}  // namespace

extern "C" {

MIRVA_API RetCode_t acsEnumServerNames(StreamType_t streamType, EnumServerNamesCB callback, uintptr_t lParam)
{
    return Guarded([&]() -> RetCode_t {
        if (callback == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        if (streamType != MV_STREAM_CALL_CONTROL) {
            return MV_E_BAD_STREAM_TYPE;
        }
        for (const auto& server : mirva::LoadConfiguredServers()) {
            if (!callback(server.name.c_str(), lParam)) {
                break;
            }
        }
        return MV_OK;
    });
}

MIRVA_API RetCode_t mvEnumServerListProblems(EnumServerNamesCB callback, uintptr_t lParam)
{
    return Guarded([&]() -> RetCode_t {
        if (callback == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        std::ostringstream problems;
        mirva::LoadConfiguredServers(problems);
        std::istringstream lines(problems.str());
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && !callback(line.c_str(), lParam)) {
                break;
            }
        }
        return MV_OK;
    });
}

MIRVA_API RetCode_t acsQueryAuthInfo(const ServerID_t* serverID, ACSAuthInfo_t* authInfo)
{
    return Guarded([&]() -> RetCode_t {
        if (serverID == nullptr || authInfo == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        if (!Terminated(serverID)) {
            return MV_E_BAD_ARGUMENT;
        }
        const auto server = mirva::FindServer(mirva::LoadConfiguredServers(), *serverID);
        if (!server) {
            return MV_E_UNKNOWN_SERVER;
        }
        std::memset(authInfo, 0, sizeof *authInfo);
        authInfo->auth_type = server->auth_type;
        if (server->auth_type != MV_AUTH_ENTERED_LOGIN) {
            const auto account = mirva::AccountName();
            // A name that does not fit is left out rather than cut.
            if (account.size() < sizeof authInfo->login_id) {
                mirva::CopyText(authInfo->login_id, account);
            }
        }
        return MV_OK;
    });
}

MIRVA_API RetCode_t acsOpenStream(ACSHandle_t* acsHandle, InvokeIDType_t invokeIDType, InvokeID_t invokeID,
                                  StreamType_t streamType, const ServerID_t* serverID, const LoginID_t* loginID,
                                  const Passwd_t* passwd, const AppName_t* applicationName, Level_t acsLevelReq,
                                  const Version_t* apiVer, uint16_t sendQSize, uint16_t sendExtraBufs,
                                  uint16_t recvQSize, uint16_t recvExtraBufs, const PrivateData_t* /*privateData*/)
{
    return Guarded([&]() -> RetCode_t {
        if (acsHandle == nullptr || serverID == nullptr || loginID == nullptr || passwd == nullptr ||
            applicationName == nullptr || apiVer == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        if (invokeIDType != MV_APPLICATION_INVOKE_ID && invokeIDType != MV_LIBRARY_INVOKE_ID) {
            return MV_E_BAD_ARGUMENT;
        }
        if (streamType != MV_STREAM_CALL_CONTROL) {
            return MV_E_BAD_STREAM_TYPE;
        }
        if (acsLevelReq != MV_API_LEVEL_1) {
            return MV_E_BAD_VERSION;
        }
        if (!Terminated(serverID) || !Terminated(loginID) || !Terminated(passwd) || !Terminated(applicationName) ||
            !Terminated(apiVer)) {
            return MV_E_BAD_ARGUMENT;
        }
        if ((*apiVer)[0] == '\0') {
            return MV_E_BAD_VERSION;
        }
        const auto server = mirva::FindServer(mirva::LoadConfiguredServers(), *serverID);
        if (!server) {
            return MV_E_UNKNOWN_SERVER;
        }

        mirva::StreamParams params;
        params.handle = mirva::NextHandle();
        // With library-chosen invoke IDs the handle doubles as the open's ID.
        params.invoke_id = invokeIDType == MV_APPLICATION_INVOKE_ID ? invokeID : params.handle;
        params.server = *server;
        params.request_timeout = std::chrono::seconds(server->request_timeout_seconds);
        params.liveness_timeout = std::chrono::seconds(server->liveness_timeout_seconds);
        if (server->link == mirva::LinkKind::Session) {
            params.login = *loginID;
            params.password.assign(*passwd);
        }
        params.application = *applicationName;
        params.api_version = *apiVer;
        params.send_limit = QueueSize(sendQSize, sendExtraBufs, kDefaultSendQueue);
        params.receive_limit = QueueSize(recvQSize, recvExtraBufs, kDefaultReceiveQueue);

        if (!mirva::SessionStartEncodes(params)) {
            return MV_E_BAD_ARGUMENT;  // texts that the wire cannot carry
        }
        const auto handle = params.handle;
        const auto invoke_id = params.invoke_id;
        auto stream = std::make_shared<mirva::Stream>(std::move(params));
        stream->Start();
        mirva::AddStream(handle, stream);
        *acsHandle = handle;
        return invokeIDType == MV_LIBRARY_INVOKE_ID ? static_cast<RetCode_t>(invoke_id & 0x7FFFFFFF) : MV_OK;
    });
}

MIRVA_API RetCode_t acsAbortStream(ACSHandle_t acsHandle, const PrivateData_t* /*privateData*/)
{
    return Guarded([&]() -> RetCode_t {
        auto stream = mirva::TakeStream(acsHandle);
        if (!stream) {
            return MV_E_BAD_HANDLE;
        }
        stream->Abort();
        return MV_OK;
    });
}

MIRVA_API RetCode_t acsEventNotify(ACSHandle_t acsHandle, HWND hwnd, UINT message, MvBoolean_t notifyAll)
{
    return OnStream(acsHandle, [&](mirva::Stream& stream) { return stream.SetNotify(hwnd, message, notifyAll != 0); });
}

MIRVA_API RetCode_t acsGetEventPoll(ACSHandle_t acsHandle, void* eventBuf, uint16_t* eventBufSize,
                                    PrivateData_t* /*privateData*/, uint16_t* numEvents)
{
    return OnStream(acsHandle, [&](mirva::Stream& stream) -> RetCode_t {
        if (eventBuf == nullptr || eventBufSize == nullptr || numEvents == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        return stream.Poll(eventBuf, eventBufSize, numEvents);
    });
}

MIRVA_API RetCode_t cstaMonitorDevice(ACSHandle_t acsHandle, InvokeID_t invokeID, const DeviceID_t* deviceID,
                                      const CSTAMonitorFilter_t* monitorFilter, const PrivateData_t* /*privateData*/)
{
    return OnStream(acsHandle, [&](mirva::Stream& stream) -> RetCode_t {
        if (deviceID == nullptr || monitorFilter == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        return stream.MonitorDevice(invokeID, *deviceID);
    });
}

MIRVA_API RetCode_t cstaMakeCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const DeviceID_t* callingDevice,
                                 const DeviceID_t* calledDevice, const PrivateData_t* /*privateData*/)
{
    return OnStream(acsHandle, [&](mirva::Stream& stream) -> RetCode_t {
        if (callingDevice == nullptr || calledDevice == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        return stream.MakeCall(invokeID, *callingDevice, *calledDevice);
    });
}

MIRVA_API RetCode_t cstaClearConnection(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* call,
                                        const PrivateData_t* /*privateData*/)
{
    return OneConnection(acsHandle, invokeID, mirva::RequestKind::ClearConnection, call);
}

MIRVA_API RetCode_t cstaAnswerCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* alertingCall,
                                   const PrivateData_t* /*privateData*/)
{
    return OneConnection(acsHandle, invokeID, mirva::RequestKind::AnswerCall, alertingCall);
}

MIRVA_API RetCode_t cstaHoldCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* activeCall,
                                 MvBoolean_t reservation, const PrivateData_t* /*privateData*/)
{
    return OneConnection(acsHandle, invokeID, mirva::RequestKind::HoldCall, activeCall, reservation != 0);
}

MIRVA_API RetCode_t cstaRetrieveCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                                     const PrivateData_t* /*privateData*/)
{
    return OneConnection(acsHandle, invokeID, mirva::RequestKind::RetrieveCall, heldCall);
}

MIRVA_API RetCode_t cstaConferenceCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                                       const ConnectionID_t* activeCall, const PrivateData_t* /*privateData*/)
{
    return TwoConnections(acsHandle, invokeID, mirva::RequestKind::ConferenceCall, heldCall, activeCall);
}

MIRVA_API RetCode_t cstaTransferCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                                     const ConnectionID_t* activeCall, const PrivateData_t* /*privateData*/)
{
    return TwoConnections(acsHandle, invokeID, mirva::RequestKind::TransferCall, heldCall, activeCall);
}

}  // extern "C"
