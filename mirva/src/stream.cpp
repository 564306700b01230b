// The stream's life: opening (connect, TLS, session start), the session's
// keep-alive, the application's requests and their timeouts, failure and
// abort. What arrives from the server is handled in stream_receive.cpp.
#include "stream.h"

#include "diagnostics.h"
#include "frame_encoding.h"
#include "request_builders.h"
#include "window_poster.h"

namespace mirva {
namespace {

constexpr std::string_view kProtocolVersion = csta::kCstaNamespace;

}  // namespace

csta::StartApplicationSession sessionStart(const StreamParams& params)
{
    csta::StartApplicationSession start;
    start.applicationID = params.application;
    start.login = csta::LoginInfo{params.login, params.password, params.apiVersion};
    start.requestedProtocolVersions.emplace_back(kProtocolVersion);
    start.requestedSessionDuration = params.sessionDuration;
    return start;
}

bool sessionStartEncodes(const StreamParams& params)
{
    std::string document;
    const bool ok = csta::encode(sessionStart(params), document).ok();
    csta::secureZero(document);
    return ok;
}

Stream::Stream(StreamParams params)
    : params_(std::move(params)),
      transport_(io_, {[this](TransportChannel::OpenOutcome outcome) { onTransportOpened(outcome); },
                       [this] {
                           timers_.heard();
                           processBuffer();
                       },
                       [this] { fail(MV_ERR_CONNECTION_LOST); }}),
      timers_(io_, params_.livenessTimeout, timerHooks()), queue_(params_.receiveLimit),
      requests_(params_.sendLimit, params_.requestTimeout), builder_(ids_, params_.handle)
{}

Stream::~Stream() { abort(); }

StreamTimers::Hooks Stream::timerHooks()
{
    const auto keepAlive = [this] {
        sendInternal(RequestKind::resetTimer, csta::ResetApplicationSessionTimer{sessionId_, sessionDuration_});
    };
    return {
        .sendKeepAlive = keepAlive,
        .sendProbe =
            [this, keepAlive] {
                if (params_.server.link == LinkKind::trusted) {
                    sendInternal(RequestKind::probe, csta::SystemStatus{csta::SystemStatusValue::normal});
                } else {
                    keepAlive();
                }
            },
        .reading =
            [this] {
                std::lock_guard lock(mutex_);
                if (state_ != State::open) {
                    return StreamTimers::Reading::over;
                }
                return paused_.load() ? StreamTimers::Reading::paused : StreamTimers::Reading::on;
            },
        .fail = [this](MvErrorCode_t error, const std::string& reason) { fail(error, reason); },
        .requestsDue = [this] { onRequestTimer(); },
    };
}

void Stream::start()
{
    asio::post(io_, [this] { connect(); });
    // The thread stays until Abort, so that posted work always runs.
    thread_ = std::thread([this] {
        // Handlers catch what they can; anything that still escapes ends
        // the stream rather than the process.
        for (;;) {
            try {
                io_.run();
                return;
            } catch (...) {
                try {
                    fail(MV_ERR_PROTOCOL);
                } catch (...) {
                    // Not even the failure event could be built: the
                    // application learns of the end when it aborts.
                }
            }
        }
    });
}

void Stream::abort()
{
    {
        const std::lock_guard readers(readersMutex_);
        const std::lock_guard lock(mutex_);
        if (state_ == State::aborted && !thread_.joinable()) {
            return;
        }
        state_ = State::aborted;
        aborted_.store(true, std::memory_order_release);
        notifyWindow_ = nullptr;
        queue_.clear();
        heldUntilOpen_.clear();
        // Wakes whoever still waits on the descriptor; it is closed below.
        syncReadySignal();
    }
    io_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    // The thread is gone: the transport can be closed from here.
    transport_.close();
    transport_.discardWrites();
    params_.password.clear();
    const std::lock_guard lock(signalMutex_);
    readySignal_.reset();
}

// ------------------------------------------------------------ opening

void Stream::connect()
{
    openTimer_.expires_after(params_.openTimeout);
    openTimer_.async_wait([this](const asio::error_code& ec) {
        if (!ec) {
            fail(MV_ERR_OPEN_TIMEOUT);
        }
    });
    transport_.open(params_.server);
}

void Stream::onTransportOpened(TransportChannel::OpenOutcome outcome)
{
    switch (outcome) {
        case TransportChannel::OpenOutcome::open: startLink(); return;
        case TransportChannel::OpenOutcome::unreachable: fail(MV_ERR_SERVER_UNREACHABLE); return;
        case TransportChannel::OpenOutcome::tlsFailed: fail(MV_ERR_TLS_FAILURE); return;
    }
}

void Stream::startLink()
{
    transport_.readMore();
    if (params_.server.link == LinkKind::trusted) {
        // The server speaks first, with SystemStatus.
        std::lock_guard lock(mutex_);
        if (state_ == State::connecting) {
            state_ = State::starting;
        }
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::connecting) {
            return;
        }
        state_ = State::starting;
    }
    auto start = sessionStart(params_);
    sendInternal(RequestKind::startSession, start, true);
    // The password has served its purpose: no copy stays in the library.
    params_.password.clear();
    start.login->password.clear();
}

void Stream::onSessionStarted(const csta::StartApplicationSessionPosResponse& response)
{
    // Edition 3 is read and written as well (a server may agree on it
    // though we ask for 4); any other version is refused.
    if (response.actualProtocolVersion == csta::kCstaNamespaceEd3) {
        edition_ = csta::Edition::ed3;
    } else if (!response.actualProtocolVersion.empty() && response.actualProtocolVersion != kProtocolVersion) {
        fail(MV_ERR_VERSION_REFUSED, "the server agreed on protocol version " + response.actualProtocolVersion);
        return;
    }
    sessionId_ = response.sessionID;
    sessionDuration_ = response.actualSessionDuration;
    timers_.startSession(sessionDuration_);
    openSucceeded(response.actualProtocolVersion);
}

void Stream::openSucceeded(std::string_view serverVersion)
{
    openTimer_.cancel();
    std::lock_guard lock(mutex_);
    if (state_ != State::starting) {
        return;
    }
    state_ = State::open;
    pushLocked(builder_.openConfirmation(params_.invokeId, params_.apiVersion, serverVersion));
    for (const auto& [invoke_id, message] : heldUntilOpen_) {
        // It encoded when it was accepted; only the namespace may differ now.
        if (auto frame = encodeFrame(invoke_id, message, edition_.load())) {
            transport_.write(OutgoingBytes{std::move(*frame), false});
        }
    }
    heldUntilOpen_.clear();
    armRequestTimerLocked();
    timers_.startLiveness();
}

// ------------------------------------------------------------ request timeout

// One timer for all requests, set to the earliest deadline; stream thread
// only (the Locked form with mutex_ held). Deadlines only
// grow with time, so a timer already set never has to move earlier.
void Stream::armRequestTimer()
{
    std::lock_guard lock(mutex_);
    armRequestTimerLocked();
}

void Stream::armRequestTimerLocked()
{
    if (state_ == State::open) {
        timers_.armRequests(requests_.nextDeadline());
    }
}

void Stream::onRequestTimer()
{
    std::lock_guard lock(mutex_);
    if (state_ != State::open) {
        return;
    }
    // Answered in the switch's stead.
    for (const auto appInvokeId : requests_.expire(Clock::now())) {
        pushLocked(*builder_.callFailure(appInvokeId, MV_ERR_REQUEST_TIMEOUT).image);
        if (logEnabled()) {
            report("request failed: no answer within " + std::to_string(params_.requestTimeout.count()) + " ms");
        }
    }
    armRequestTimerLocked();
}

// ------------------------------------------------------------ writing

void Stream::send(csta::InvokeId invokeId, const csta::Message& message, bool secret)
{
    auto frame = encodeFrame(invokeId, message, edition_.load());
    if (!frame) {
        fail(MV_ERR_PROTOCOL, "a message of the library's own does not encode");
        return;
    }
    transport_.write(OutgoingBytes{std::move(*frame), secret});
}

void Stream::send(csta::InvokeId invokeId, const csta::Message& message, csta::Edition edition)
{
    auto frame = encodeFrame(invokeId, message, edition);
    if (!frame) {
        fail(MV_ERR_PROTOCOL, "a message of the library's own does not encode");
        return;
    }
    transport_.write(OutgoingBytes{std::move(*frame), false});
}

void Stream::sendInternal(RequestKind kind, const csta::Message& message, bool secret)
{
    std::optional<csta::InvokeId> id;
    {
        std::lock_guard lock(mutex_);
        id = requests_.allocate(kind, 0, Clock::now());
    }
    if (!id) {
        fail(MV_ERR_PROTOCOL, "no free invoke ID for a request of the library's own");
        return;
    }
    send(*id, message, secret);
}

// ------------------------------------------------------------ failure

void Stream::fail(MvErrorCode_t error, std::string_view reason)
{
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::failed || state_ == State::aborted) {
            return;
        }
        const bool opening = state_ != State::open;
        state_ = State::failed;
        pushLocked(opening ? builder_.openFailure(params_.invokeId, error) : builder_.streamFailed(error));
        heldUntilOpen_.clear();
    }
    if (logEnabled()) {
        std::string line = "stream failed with error " + std::to_string(error);
        if (!reason.empty()) {
            line += ": ";
            line += reason;
        }
        report(line);
    }
    params_.password.clear();
    openTimer_.cancel();
    timers_.cancel();
    transport_.cancelOpen();
    transport_.close();
}

void Stream::report(std::string_view what) const
{
    logLine("stream " + std::to_string(params_.handle) + ": " + std::string(what));
}

// ------------------------------------------------------------ application side

void Stream::pushLocked(EventImage&& image)
{
    bool wasEmpty = false;
    const auto outcome = queue_.push(std::move(image), notifyAll_, &wasEmpty);
    if (wasEmpty) {
        syncReadySignal();
    }
    if (outcome == PushOutcome::queuedNotify) {
        notifyWindowLocked();
    }
}

void Stream::syncReadySignal()
{
    const std::lock_guard lock(signalMutex_);
    if (!readySignal_) {
        return;
    }
    if (queue_.empty() && !aborted_.load(std::memory_order_acquire)) {
        readySignal_->lower();
    } else {
        readySignal_->raise();
    }
}

RetCode_t Stream::eventDescriptor(int& fd)
{
    std::lock_guard lock(mutex_);
    if (state_ == State::aborted) {
        return MV_E_BAD_HANDLE;
    }
    {
        const std::lock_guard signal(signalMutex_);
        if (readySignal_) {
            fd = readySignal_->descriptor();
            return MV_OK;
        }
        try {
            readySignal_ = std::make_unique<ReadySignal>();
        } catch (const std::system_error&) {
            return MV_E_NO_DESCRIPTOR;
        }
        fd = readySignal_->descriptor();
    }
    syncReadySignal();
    return MV_OK;
}

void Stream::notifyWindowLocked() const
{
    if (notifyWindow_ != nullptr && notifyPoster_ != nullptr) {
        notifyPoster_(notifyWindow_, notifyMessage_, 0, static_cast<std::intptr_t>(params_.handle));
    }
}

RetCode_t Stream::setNotify(HWND window, UINT message, bool notifyAll)
{
    std::lock_guard lock(mutex_);
    if (state_ == State::aborted) {
        return MV_E_BAD_HANDLE;
    }
    const auto poster = windowPoster();
    if (window != nullptr && poster == nullptr) {
        return MV_E_NO_WINDOW_POSTER;
    }
    notifyPoster_ = poster;
    notifyWindow_ = window;
    notifyMessage_ = message;
    notifyAll_ = notifyAll;
    if (window != nullptr) {
        // Events that arrived before the registration are announced from the
        // stream's thread, like every other notification.
        asio::post(io_, [this] {
            std::lock_guard inner(mutex_);
            if (!queue_.empty()) {
                notifyWindowLocked();
            }
        });
    }
    return MV_OK;
}

RetCode_t Stream::poll(void* buffer, std::uint16_t* size, std::uint16_t* remaining)
{
    // An empty queue is answered without the lock, so that a reader polling
    // in a loop does not hold up the stream's thread.
    if (queue_.empty() && !aborted_.load(std::memory_order_acquire)) {
        *remaining = 0;
        return MV_E_NO_EVENT;
    }
    // Readers queue up among themselves only: the stream's thread keeps
    // adding events meanwhile.
    const std::lock_guard readers(readersMutex_);
    if (aborted_.load(std::memory_order_acquire)) {
        return MV_E_BAD_HANDLE;
    }
    bool emptied = false;
    const auto result = queue_.poll(buffer, size, remaining, &emptied);
    if (result != MV_OK) {
        return result;
    }
    if (emptied) {
        syncReadySignal();
    }
    // The pause flag is written before the stream's thread reads the count
    // again, and the count here before the flag is read: one of the two
    // sides sees the other and resumes the reading.
    if (queue_.lowWater() && paused_.exchange(false)) {
        asio::post(io_, [this] { processBuffer(); });
    }
    return result;
}

RetCode_t Stream::checkRequestLocked() const
{
    switch (state_) {
        case State::aborted: return MV_E_BAD_HANDLE;
        case State::failed: return MV_E_STREAM_FAILED;
        default: break;
    }
    if (requests_.full()) {
        return MV_E_SEND_QUEUE_FULL;
    }
    return MV_OK;
}

RetCode_t Stream::submitLocked(InvokeID_t invokeId, RequestKind kind, const csta::Message& message)
{
    const auto id = requests_.allocate(kind, invokeId, Clock::now());
    if (!id) {
        return MV_E_SEND_QUEUE_FULL;
    }
    auto frame = encodeFrame(*id, message, edition_.load());
    if (!frame) {
        // A text the wire cannot carry: give the ID back.
        requests_.release(*id);
        return MV_E_BAD_ARGUMENT;
    }
    if (state_ != State::open) {
        heldUntilOpen_.emplace_back(*id, message);
        return MV_OK;
    }
    OutgoingBytes out{std::move(*frame), false};
    asio::post(io_, [this, out = std::move(out)]() mutable {
        transport_.write(std::move(out));
        armRequestTimer();
    });
    return MV_OK;
}

// Arguments that are unusable in themselves are refused before the stream's
// state is looked at; identifiers the maps do not know only on a stream
// that could take the request.
template <class Build>
RetCode_t Stream::request(InvokeID_t invokeId, RequestKind kind, bool usable, Build&& build)
{
    if (!usable) {
        return MV_E_BAD_ARGUMENT;
    }
    std::lock_guard lock(mutex_);
    if (const auto check = checkRequestLocked(); check != MV_OK) {
        return check;
    }
    BuiltRequest built;
    {
        std::lock_guard ids(idsMutex_);
        built = build();
    }
    if (!built.message) {
        return built.refusal;
    }
    return submitLocked(invokeId, kind, *built.message);
}

RetCode_t Stream::monitorDevice(InvokeID_t invokeId, const DeviceID_t& device)
{
    return request(invokeId, RequestKind::monitor, usableDevice(device), [&] { return monitorRequest(ids_, device); });
}

RetCode_t Stream::makeCall(InvokeID_t invokeId, const DeviceID_t& calling, const DeviceID_t& called)
{
    return request(invokeId, RequestKind::makeCall, usableDevice(calling) && usableDevice(called),
                   [&] { return makeCallRequest(ids_, calling, called); });
}

RetCode_t Stream::connectionRequest(InvokeID_t invokeId, RequestKind kind, const ConnectionID_t& connection,
                                    bool reservation)
{
    return request(invokeId, kind, usableConnection(connection),
                   [&] { return mirva::connectionRequest(builder_, kind, connection, reservation); });
}

RetCode_t Stream::twoCallRequest(InvokeID_t invokeId, RequestKind kind, const ConnectionID_t& held,
                                 const ConnectionID_t& active)
{
    return request(invokeId, kind, usableConnection(held) && usableConnection(active),
                   [&] { return mirva::twoCallRequest(builder_, kind, held, active); });
}

}  // namespace mirva
