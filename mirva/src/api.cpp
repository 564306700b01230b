// The C entry points. Each one checks its arguments, finds its stream and
// turns every exception into a result code: nothing is thrown across.
#include <cstring>
#include <new>
#include <sstream>
#include <string>

#include <mirva/mirva.h>
#include <winlayer/fixed_text.h>

#include "account.h"
#include "server_list.h"
#include "stream.h"
#include "stream_registry.h"
#include "window_poster.h"

namespace {

// Used by queueSize when the caller leaves both a queue's size and its extra buffers at zero.
constexpr std::size_t kDefaultSendQueue = 16;
constexpr std::size_t kDefaultReceiveQueue = 64;

// Runs f and maps whatever it throws to a result code. Being noexcept, it has to catch everything:
// an exception that left it would end the process instead of reaching the C caller.
template <class F>
RetCode_t guarded(F&& f) noexcept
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
bool terminated(const Field* field)
{
    // The pointer is to the whole array, so Field carries the field's size and the search covers
    // its last byte too. It must not be null, which is why the entry points test for null first.
    return std::memchr(*field, '\0', sizeof(Field)) != nullptr;
}

// Looks the handle up before f runs. Since the callers test their pointers inside f, a call with
// both a bad handle and a null pointer reports MV_E_BAD_HANDLE, not MV_E_NULL_ARGUMENT.
template <class F>
RetCode_t onStream(ACSHandle_t handle, F&& f)
{
    return guarded([&]() -> RetCode_t {
        auto stream = mirva::findStream(handle);
        if (!stream) {
            return MV_E_BAD_HANDLE;
        }
        return f(*stream);
    });
}

// Adds in std::size_t, so two 16-bit maxima give 131070 instead of wrapping. Only a sum of zero
// selects the fallback: 0 and 4 give 4.
std::size_t queueSize(std::uint16_t size, std::uint16_t extra, std::size_t fallback)
{
    const std::size_t total = std::size_t{size} + extra;
    return total == 0 ? fallback : total;
}

}  // namespace

namespace {

// Shared body of the calls that act on one connection; kind tells the stream which request is
// meant. Only cstaHoldCall passes a reservation, the others leave it false.
RetCode_t oneConnection(ACSHandle_t handle, InvokeID_t invokeId, mirva::RequestKind kind,
                        const ConnectionID_t* connection, bool reservation = false)
{
    return onStream(handle, [&](mirva::Stream& stream) -> RetCode_t {
        if (connection == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        return stream.connectionRequest(invokeId, kind, *connection, reservation);
    });
}

// Keeps the held connection ahead of the active one all the way to twoCallRequest. Both have the
// same type, so the compiler would not notice a swap.
RetCode_t twoConnections(ACSHandle_t handle, InvokeID_t invokeId, mirva::RequestKind kind, const ConnectionID_t* held,
                         const ConnectionID_t* active)
{
    return onStream(handle, [&](mirva::Stream& stream) -> RetCode_t {
        if (held == nullptr || active == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        return stream.twoCallRequest(invokeId, kind, *held, *active);
    });
}

}  // namespace

extern "C" {

// Calls back once per configured server, in list order, until the callback returns false. Stopping
// early still counts as success, so the caller gets MV_OK either way.
MIRVA_API RetCode_t acsEnumServerNames(StreamType_t streamType, EnumServerNamesCB callback, uintptr_t lParam)
{
    return guarded([&]() -> RetCode_t {
        if (callback == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        if (streamType != MV_STREAM_CALL_CONTROL) {
            return MV_E_BAD_STREAM_TYPE;
        }
        for (const auto& server : mirva::loadConfiguredServers()) {
            if (!callback(server.name.c_str(), lParam)) {
                break;
            }
        }
        return MV_OK;
    });
}

// Collects the problems that loadConfiguredServers writes as one text in memory, then hands that
// text out line by line. The server list itself is discarded.
MIRVA_API RetCode_t mvEnumServerListProblems(EnumServerNamesCB callback, uintptr_t lParam)
{
    return guarded([&]() -> RetCode_t {
        if (callback == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        std::ostringstream problems;
        mirva::loadConfiguredServers(problems);
        std::istringstream lines(problems.str());
        // The same string is refilled for each line, so the pointer given to the callback is good
        // only until the callback returns.
        for (std::string line; std::getline(lines, line);) {
            // A blank line is skipped without ending the walk: two lines with an empty one between
            // them make two calls.
            if (!line.empty() && !callback(line.c_str(), lParam)) {
                break;
            }
        }
        return MV_OK;
    });
}

MIRVA_API RetCode_t acsQueryAuthInfo(const ServerID_t* serverID, ACSAuthInfo_t* authInfo)
{
    return guarded([&]() -> RetCode_t {
        if (serverID == nullptr || authInfo == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        // Checked before the lookup, which would otherwise be given a text that may have no end
        // within its field.
        if (!terminated(serverID)) {
            return MV_E_BAD_ARGUMENT;
        }
        const auto server = mirva::findServer(mirva::loadConfiguredServers(), *serverID);
        if (!server) {
            return MV_E_UNKNOWN_SERVER;
        }
        // Cleared only once the server is known, so a bad argument or an unknown server leaves the
        // caller's structure untouched.
        std::memset(authInfo, 0, sizeof *authInfo);
        authInfo->auth_type = server->authType;
        // For MV_AUTH_ENTERED_LOGIN login_id stays empty, as cleared above. The other types get
        // the account of the running process, if it has a known name.
        if (server->authType != MV_AUTH_ENTERED_LOGIN) {
            const auto account = mirva::accountName();
            // A name that does not fit is left out rather than cut.
            if (account.size() < sizeof authInfo->login_id) {
                winlayer::CopyTextTerminated(authInfo->login_id, account);
            }
        }
        return MV_OK;
    });
}

// Checks the arguments, builds the StreamParams, starts the stream and only then gives out its
// handle. An error leaves *acsHandle as it was. The success value depends on invokeIDType: MV_OK
// when the application chooses the IDs, the open's own ID when the library does.
MIRVA_API RetCode_t acsOpenStream(ACSHandle_t* acsHandle, InvokeIDType_t invokeIDType, InvokeID_t invokeID,
                                  StreamType_t streamType, const ServerID_t* serverID, const LoginID_t* loginID,
                                  const Passwd_t* passwd, const AppName_t* applicationName, Level_t acsLevelReq,
                                  const Version_t* apiVer, uint16_t sendQSize, uint16_t sendExtraBufs,
                                  uint16_t recvQSize, uint16_t recvExtraBufs, const PrivateData_t* /*privateData*/)
{
    return guarded([&]() -> RetCode_t {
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
        if (!terminated(serverID) || !terminated(loginID) || !terminated(passwd) || !terminated(applicationName) ||
            !terminated(apiVer)) {
            return MV_E_BAD_ARGUMENT;
        }
        // Only an empty version is refused here; other text is passed on as given.
        if ((*apiVer)[0] == '\0') {
            return MV_E_BAD_VERSION;
        }
        const auto server = mirva::findServer(mirva::loadConfiguredServers(), *serverID);
        if (!server) {
            return MV_E_UNKNOWN_SERVER;
        }

        mirva::StreamParams params;
        params.handle = mirva::nextHandle();
        // With library-chosen invoke IDs the handle doubles as the open's ID.
        params.invokeId = invokeIDType == MV_APPLICATION_INVOKE_ID ? invokeID : params.handle;
        params.server = *server;
        params.requestTimeout = std::chrono::seconds(server->requestTimeoutSeconds);
        params.livenessTimeout = std::chrono::seconds(server->livenessTimeoutSeconds);
        // Only a session link receives the login and password. For other links both keep their
        // defaults, although the caller must still pass non-null, terminated texts.
        if (server->link == mirva::LinkKind::session) {
            params.login = *loginID;
            params.password.assign(*passwd);
        }
        params.application = *applicationName;
        params.apiVersion = *apiVer;
        // A size of 10 with 5 extra buffers gives a limit of 15. Zeros give 16 for sending and 64
        // for receiving.
        params.sendLimit = queueSize(sendQSize, sendExtraBufs, kDefaultSendQueue);
        params.receiveLimit = queueSize(recvQSize, recvExtraBufs, kDefaultReceiveQueue);

        // Tested before a stream is created, so the caller learns of unusable texts from this
        // call's own result.
        if (!mirva::sessionStartEncodes(params)) {
            return MV_E_BAD_ARGUMENT;  // texts that the wire cannot carry
        }
        // Both values are copied out first, because params is moved into the stream below and must
        // not be read after that.
        const auto handle = params.handle;
        const auto invokeId = params.invokeId;
        auto stream = std::make_shared<mirva::Stream>(std::move(params));
        // Started before it is registered: if start throws, addStream is not reached and no handle
        // is given out.
        stream->start();
        mirva::addStream(handle, stream);
        *acsHandle = handle;
        // The mask clears bit 31, so an ID of 0x80000005 would be returned as 5. The stream itself
        // keeps the unmasked ID.
        return invokeIDType == MV_LIBRARY_INVOKE_ID ? static_cast<RetCode_t>(invokeId & 0x7FFFFFFF) : MV_OK;
    });
}

MIRVA_API RetCode_t acsAbortStream(ACSHandle_t acsHandle, const PrivateData_t* /*privateData*/)
{
    return guarded([&]() -> RetCode_t {
        // Uses takeStream where the other calls go through onStream and findStream; an empty
        // result is reported as a bad handle in the same way.
        auto stream = mirva::takeStream(acsHandle);
        if (!stream) {
            return MV_E_BAD_HANDLE;
        }
        stream->abort();
        return MV_OK;
    });
}

// Any non-zero notifyAll counts as true, so 1 and 2 mean the same. The window and message are
// passed on unchecked.
MIRVA_API RetCode_t acsEventNotify(ACSHandle_t acsHandle, HWND hwnd, UINT message, MvBoolean_t notifyAll)
{
    return onStream(acsHandle, [&](mirva::Stream& stream) { return stream.setNotify(hwnd, message, notifyAll != 0); });
}

// Takes no handle, so the poster is not tied to one stream. Null is refused, which means that a
// poster can be replaced through this call but not removed.
MIRVA_API RetCode_t mvSetWindowPoster(MvWindowPoster_t poster)
{
    if (poster == nullptr) {
        return MV_E_NULL_ARGUMENT;
    }
    mirva::setWindowPoster(poster);
    return MV_OK;
}

MIRVA_API RetCode_t mvEventDescriptor(ACSHandle_t acsHandle, int* fd)
{
    return onStream(acsHandle, [&](mirva::Stream& stream) -> RetCode_t {
        // The stream gets a reference to the caller's int, so null has to be ruled out before the
        // dereference.
        if (fd == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        return stream.eventDescriptor(*fd);
    });
}

// Hands the caller's buffer, its size and the event count to the stream, which fills them in. The
// private data argument is ignored, so nothing is written through it.
MIRVA_API RetCode_t acsGetEventPoll(ACSHandle_t acsHandle, void* eventBuf, uint16_t* eventBufSize,
                                    PrivateData_t* /*privateData*/, uint16_t* numEvents)
{
    return onStream(acsHandle, [&](mirva::Stream& stream) -> RetCode_t {
        // EventQueue::poll writes through such pointers without testing them, so null must be
        // stopped at this boundary.
        if (eventBuf == nullptr || eventBufSize == nullptr || numEvents == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        return stream.poll(eventBuf, eventBufSize, numEvents);
    });
}

MIRVA_API RetCode_t cstaMonitorDevice(ACSHandle_t acsHandle, InvokeID_t invokeID, const DeviceID_t* deviceID,
                                      const CSTAMonitorFilter_t* /*monitorFilter*/,
                                      const PrivateData_t* /*privateData*/)
{
    return onStream(acsHandle, [&](mirva::Stream& stream) -> RetCode_t {
        // The filter is accepted and not applied, so it may be left out.
        if (deviceID == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        return stream.monitorDevice(invokeID, *deviceID);
    });
}

// The calling device goes first and the called device second, down to makeCall. Both are of type
// DeviceID_t, so a swap would still compile.
MIRVA_API RetCode_t cstaMakeCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const DeviceID_t* callingDevice,
                                 const DeviceID_t* calledDevice, const PrivateData_t* /*privateData*/)
{
    return onStream(acsHandle, [&](mirva::Stream& stream) -> RetCode_t {
        if (callingDevice == nullptr || calledDevice == nullptr) {
            return MV_E_NULL_ARGUMENT;
        }
        return stream.makeCall(invokeID, *callingDevice, *calledDevice);
    });
}

MIRVA_API RetCode_t cstaClearConnection(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* call,
                                        const PrivateData_t* /*privateData*/)
{
    // The null test for the connection is in oneConnection and comes after the handle lookup.
    return oneConnection(acsHandle, invokeID, mirva::RequestKind::clearConnection, call);
}

MIRVA_API RetCode_t cstaAnswerCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* alertingCall,
                                   const PrivateData_t* /*privateData*/)
{
    return oneConnection(acsHandle, invokeID, mirva::RequestKind::answerCall, alertingCall);
}

MIRVA_API RetCode_t cstaHoldCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* activeCall,
                                 MvBoolean_t reservation, const PrivateData_t* /*privateData*/)
{
    // The flag is reduced to a bool here, so the stream does not see which non-zero value was
    // passed.
    return oneConnection(acsHandle, invokeID, mirva::RequestKind::holdCall, activeCall, reservation != 0);
}

MIRVA_API RetCode_t cstaRetrieveCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                                     const PrivateData_t* /*privateData*/)
{
    return oneConnection(acsHandle, invokeID, mirva::RequestKind::retrieveCall, heldCall);
}

MIRVA_API RetCode_t cstaConferenceCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                                       const ConnectionID_t* activeCall, const PrivateData_t* /*privateData*/)
{
    return twoConnections(acsHandle, invokeID, mirva::RequestKind::conferenceCall, heldCall, activeCall);
}

MIRVA_API RetCode_t cstaTransferCall(ACSHandle_t acsHandle, InvokeID_t invokeID, const ConnectionID_t* heldCall,
                                     const ConnectionID_t* activeCall, const PrivateData_t* /*privateData*/)
{
    // Differs from cstaConferenceCall only in the request kind; the held connection comes first in
    // both.
    return twoConnections(acsHandle, invokeID, mirva::RequestKind::transferCall, heldCall, activeCall);
}

}  // extern "C"
