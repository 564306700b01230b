// The stream's life: opening (connect, TLS, session start), the session's
// keep-alive, the application's requests and their timeouts, failure and
// abort. What arrives from the server is handled in stream_receive.cpp.
#include "stream.h"

#include <winlayer/winlayer.h>

#include "diagnostics.h"
#include "frame_encoding.h"
#include "request_builders.h"

namespace mirva {
namespace {

constexpr std::string_view kProtocolVersion = csta::kCstaNamespace;

}  // namespace

csta::StartApplicationSession SessionStart(const StreamParams& params)
{
    csta::StartApplicationSession start;
    start.applicationID = params.application;
    start.login = csta::LoginInfo{params.login, params.password, params.api_version};
    start.requestedProtocolVersions.emplace_back(kProtocolVersion);
    start.requestedSessionDuration = params.session_duration;
    return start;
}

bool SessionStartEncodes(const StreamParams& params)
{
    std::string document;
    const bool ok = csta::encode(SessionStart(params), document).ok();
    csta::secureZero(document);
    return ok;
}

Stream::Stream(StreamParams params)
    : params_(std::move(params)),
      transport_(io_, {[this](TransportChannel::OpenOutcome outcome) { OnTransportOpened(outcome); },
                       [this] {
                           last_heard_ = std::chrono::steady_clock::now();
                           probe_out_ = false;
                           ProcessBuffer();
                       },
                       [this] { Fail(MV_ERR_CONNECTION_LOST); }}),
      queue_(params_.receive_limit), requests_(params_.send_limit, params_.request_timeout),
      builder_(ids_, params_.handle)
{}

Stream::~Stream() { Abort(); }

void Stream::Start()
{
    asio::post(io_, [this] { Connect(); });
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
                    Fail(MV_ERR_PROTOCOL);
                } catch (...) {
                    // Not even the failure event could be built: the
                    // application learns of the end when it aborts.
                }
            }
        }
    });
}

void Stream::Abort()
{
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Aborted && !thread_.joinable()) {
            return;
        }
        state_ = State::Aborted;
        aborted_.store(true, std::memory_order_release);
        notify_window_ = nullptr;
        queue_.Clear();
        queued_.store(0, std::memory_order_release);
        held_until_open_.clear();
    }
    io_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    // The thread is gone: the transport can be closed from here.
    transport_.Close();
    transport_.DiscardWrites();
    params_.password.clear();
}

// ------------------------------------------------------------ opening

void Stream::Connect()
{
    open_timer_.expires_after(params_.open_timeout);
    open_timer_.async_wait([this](const asio::error_code& ec) {
        if (!ec) {
            Fail(MV_ERR_OPEN_TIMEOUT);
        }
    });
    transport_.Open(params_.server);
}

void Stream::OnTransportOpened(TransportChannel::OpenOutcome outcome)
{
    switch (outcome) {
        case TransportChannel::OpenOutcome::Open: StartLink(); return;
        case TransportChannel::OpenOutcome::Unreachable: Fail(MV_ERR_SERVER_UNREACHABLE); return;
        case TransportChannel::OpenOutcome::TlsFailed: Fail(MV_ERR_TLS_FAILURE); return;
    }
}

void Stream::StartLink()
{
    transport_.ReadMore();
    if (params_.server.link == LinkKind::Trusted) {
        // The server speaks first, with SystemStatus.
        std::lock_guard lock(mutex_);
        if (state_ == State::Connecting) {
            state_ = State::Starting;
        }
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Connecting) {
            return;
        }
        state_ = State::Starting;
    }
    auto start = SessionStart(params_);
    SendInternal(RequestKind::StartSession, start, true);
    // The password has served its purpose: no copy stays in the library.
    params_.password.clear();
    start.login->password.clear();
}

void Stream::OnSessionStarted(const csta::StartApplicationSessionPosResponse& response)
{
    // Edition 3 is read and written as well (a server may agree on it
    // though we ask for 4); any other version is refused.
    if (response.actualProtocolVersion == csta::kCstaNamespaceEd3) {
        edition_ = csta::Edition::ed3;
    } else if (!response.actualProtocolVersion.empty() && response.actualProtocolVersion != kProtocolVersion) {
        Fail(MV_ERR_VERSION_REFUSED, "the server agreed on protocol version " + response.actualProtocolVersion);
        return;
    }
    session_id_ = response.sessionID;
    session_duration_ = response.actualSessionDuration;
    ArmKeepAlive();
    ArmExpiry();
    OpenSucceeded(response.actualProtocolVersion);
}

void Stream::OpenSucceeded(std::string_view server_version)
{
    open_timer_.cancel();
    std::lock_guard lock(mutex_);
    if (state_ != State::Starting) {
        return;
    }
    state_ = State::Open;
    PushLocked(builder_.OpenConfirmation(params_.invoke_id, params_.api_version, server_version));
    for (const auto& [invoke_id, message] : held_until_open_) {
        // It encoded when it was accepted; only the namespace may differ now.
        if (auto frame = EncodeFrame(invoke_id, message, edition_.load())) {
            transport_.Write(OutgoingBytes{std::move(*frame), false});
        }
    }
    held_until_open_.clear();
    ArmRequestTimerLocked();
    last_heard_ = std::chrono::steady_clock::now();
    ArmLiveness();
}

// ------------------------------------------------------------ keep-alive

void Stream::ArmKeepAlive()
{
    if (session_duration_ == 0) {
        return;
    }
    // Half the agreed time leaves room for a slow answer.
    const auto wait = std::chrono::milliseconds(std::max<std::uint64_t>(500, session_duration_ * 500ULL));
    keep_alive_timer_.expires_after(wait);
    keep_alive_timer_.async_wait([this](const asio::error_code& ec) {
        if (ec) {
            return;
        }
        SendInternal(RequestKind::ResetTimer, csta::ResetApplicationSessionTimer{session_id_, session_duration_});
        ArmKeepAlive();
    });
}

// A switch can hang with its TCP connection up, and a host can vanish
// without a word; neither is noticed by reading alone. Once the server has
// been silent for half the liveness timeout a probe goes out that any
// switch answers (the session's keep-alive, or SystemStatus on a trusted
// link); silence for the whole timeout fails the stream. While the
// application is not reading, the socket is not read either, so silence
// is not counted then.
void Stream::ArmLiveness()
{
    const auto timeout = params_.liveness_timeout;
    if (timeout.count() <= 0) {
        return;
    }
    liveness_timer_.expires_after(std::max(std::chrono::milliseconds(100), timeout / 4));
    liveness_timer_.async_wait([this](const asio::error_code& ec) {
        if (!ec) {
            CheckLiveness();
        }
    });
}

void Stream::CheckLiveness()
{
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Open) {
            return;
        }
        if (paused_) {
            last_heard_ = now;
        }
    }
    const auto silence = now - last_heard_;
    const auto timeout = params_.liveness_timeout;
    if (silence >= timeout) {
        Fail(MV_ERR_CONNECTION_LOST,
             "the server sent nothing for " + std::to_string(timeout.count() / 1000) + " s, though asked");
        return;
    }
    if (silence >= timeout / 2 && !probe_out_) {
        probe_out_ = true;
        if (params_.server.link == LinkKind::Trusted) {
            SendInternal(RequestKind::Probe, csta::SystemStatus{csta::SystemStatusValue::normal});
        } else {
            SendInternal(RequestKind::ResetTimer, csta::ResetApplicationSessionTimer{session_id_, session_duration_});
        }
    }
    ArmLiveness();
}

void Stream::ArmExpiry()
{
    if (session_duration_ == 0) {
        return;
    }
    expiry_timer_.expires_after(std::chrono::seconds(session_duration_));
    expiry_timer_.async_wait([this](const asio::error_code& ec) {
        if (ec) {
            return;
        }
        bool paused = false;
        {
            std::lock_guard lock(mutex_);
            paused = paused_;
        }
        if (paused) {
            // The answer may be waiting unread behind a full queue.
            ArmExpiry();
            return;
        }
        Fail(MV_ERR_SESSION_EXPIRED);
    });
}

// ------------------------------------------------------------ request timeout

// One timer for all requests, set to the earliest deadline; stream thread
// only (the Locked form with mutex_ held). Deadlines only
// grow with time, so a timer already set never has to move earlier.
void Stream::ArmRequestTimer()
{
    std::lock_guard lock(mutex_);
    ArmRequestTimerLocked();
}

void Stream::ArmRequestTimerLocked()
{
    if (request_timer_armed_ || state_ != State::Open) {
        return;
    }
    const auto earliest = requests_.NextDeadline();
    if (!earliest) {
        return;
    }
    request_timer_armed_ = true;
    request_timer_.expires_at(*earliest);
    request_timer_.async_wait([this](const asio::error_code& ec) {
        request_timer_armed_ = false;
        if (!ec) {
            OnRequestTimer();
        }
    });
}

void Stream::OnRequestTimer()
{
    std::lock_guard lock(mutex_);
    if (state_ != State::Open) {
        return;
    }
    // Answered in the switch's stead.
    for (const auto app_invoke_id : requests_.Expire(Clock::now())) {
        PushLocked(*builder_.CallFailure(app_invoke_id, MV_ERR_REQUEST_TIMEOUT).image);
        if (LogEnabled()) {
            Report("request failed: no answer within " + std::to_string(params_.request_timeout.count()) + " ms");
        }
    }
    ArmRequestTimerLocked();
}

// ------------------------------------------------------------ writing

void Stream::Send(csta::InvokeId invoke_id, const csta::Message& message, bool secret)
{
    auto frame = EncodeFrame(invoke_id, message, edition_.load());
    if (!frame) {
        Fail(MV_ERR_PROTOCOL, "a message of the library's own does not encode");
        return;
    }
    transport_.Write(OutgoingBytes{std::move(*frame), secret});
}

void Stream::Send(csta::InvokeId invoke_id, const csta::Message& message, csta::Edition edition)
{
    auto frame = EncodeFrame(invoke_id, message, edition);
    if (!frame) {
        Fail(MV_ERR_PROTOCOL, "a message of the library's own does not encode");
        return;
    }
    transport_.Write(OutgoingBytes{std::move(*frame), false});
}

void Stream::SendInternal(RequestKind kind, const csta::Message& message, bool secret)
{
    std::optional<csta::InvokeId> id;
    {
        std::lock_guard lock(mutex_);
        id = requests_.Allocate(kind, 0, Clock::now());
    }
    if (!id) {
        Fail(MV_ERR_PROTOCOL, "no free invoke ID for a request of the library's own");
        return;
    }
    Send(*id, message, secret);
}

// ------------------------------------------------------------ failure

void Stream::Fail(MvErrorCode_t error, std::string_view reason)
{
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Failed || state_ == State::Aborted) {
            return;
        }
        const bool opening = state_ != State::Open;
        state_ = State::Failed;
        PushLocked(opening ? builder_.OpenFailure(params_.invoke_id, error) : builder_.StreamFailed(error));
        held_until_open_.clear();
    }
    if (LogEnabled()) {
        std::string line = "stream failed with error " + std::to_string(error);
        if (!reason.empty()) {
            line += ": ";
            line += reason;
        }
        Report(line);
    }
    params_.password.clear();
    open_timer_.cancel();
    keep_alive_timer_.cancel();
    expiry_timer_.cancel();
    liveness_timer_.cancel();
    request_timer_.cancel();
    transport_.CancelOpen();
    transport_.Close();
}

void Stream::Report(std::string_view what) const
{
    LogLine("stream " + std::to_string(params_.handle) + ": " + std::string(what));
}

// ------------------------------------------------------------ application side

void Stream::PushLocked(EventImage&& image)
{
    const auto outcome = queue_.Push(std::move(image), notify_all_);
    queued_.store(queue_.Count(), std::memory_order_release);
    if (outcome == PushOutcome::QueuedNotify && notify_window_ != nullptr) {
        PostMessage(notify_window_, notify_message_, 0, static_cast<LPARAM>(params_.handle));
    }
}

RetCode_t Stream::SetNotify(HWND window, UINT message, bool notify_all)
{
    std::lock_guard lock(mutex_);
    if (state_ == State::Aborted) {
        return MV_E_BAD_HANDLE;
    }
    notify_window_ = window;
    notify_message_ = message;
    notify_all_ = notify_all;
    if (window != nullptr) {
        // Events that arrived before the registration are announced from the
        // stream's thread, like every other notification.
        asio::post(io_, [this] {
            std::lock_guard inner(mutex_);
            if (notify_window_ != nullptr && !queue_.Empty()) {
                PostMessage(notify_window_, notify_message_, 0, static_cast<LPARAM>(params_.handle));
            }
        });
    }
    return MV_OK;
}

RetCode_t Stream::Poll(void* buffer, std::uint16_t* size, std::uint16_t* remaining)
{
    // An empty queue is answered without the lock, so that a reader polling
    // in a loop does not hold up the stream's thread.
    if (queued_.load(std::memory_order_acquire) == 0 && !aborted_.load(std::memory_order_acquire)) {
        *remaining = 0;
        return MV_E_NO_EVENT;
    }
    std::lock_guard lock(mutex_);
    if (state_ == State::Aborted) {
        return MV_E_BAD_HANDLE;
    }
    const auto result = queue_.Poll(buffer, size, remaining);
    queued_.store(queue_.Count(), std::memory_order_release);
    if (result == MV_OK && paused_ && queue_.LowWater()) {
        paused_ = false;
        asio::post(io_, [this] { ProcessBuffer(); });
    }
    return result;
}

RetCode_t Stream::CheckRequestLocked() const
{
    switch (state_) {
        case State::Aborted: return MV_E_BAD_HANDLE;
        case State::Failed: return MV_E_STREAM_FAILED;
        default: break;
    }
    if (requests_.Full()) {
        return MV_E_SEND_QUEUE_FULL;
    }
    return MV_OK;
}

RetCode_t Stream::SubmitLocked(InvokeID_t invoke_id, RequestKind kind, const csta::Message& message)
{
    const auto id = requests_.Allocate(kind, invoke_id, Clock::now());
    if (!id) {
        return MV_E_SEND_QUEUE_FULL;
    }
    auto frame = EncodeFrame(*id, message, edition_.load());
    if (!frame) {
        // A text the wire cannot carry: give the ID back.
        requests_.Release(*id);
        return MV_E_BAD_ARGUMENT;
    }
    if (state_ != State::Open) {
        held_until_open_.emplace_back(*id, message);
        return MV_OK;
    }
    OutgoingBytes out{std::move(*frame), false};
    asio::post(io_, [this, out = std::move(out)]() mutable {
        transport_.Write(std::move(out));
        ArmRequestTimer();
    });
    return MV_OK;
}

// Arguments that are unusable in themselves are refused before the stream's
// state is looked at; identifiers the maps do not know only on a stream
// that could take the request.
template <class Build>
RetCode_t Stream::Request(InvokeID_t invoke_id, RequestKind kind, bool usable, Build&& build)
{
    if (!usable) {
        return MV_E_BAD_ARGUMENT;
    }
    std::lock_guard lock(mutex_);
    if (const auto check = CheckRequestLocked(); check != MV_OK) {
        return check;
    }
    BuiltRequest built;
    {
        std::lock_guard ids(ids_mutex_);
        built = build();
    }
    if (!built.message) {
        return built.refusal;
    }
    return SubmitLocked(invoke_id, kind, *built.message);
}

RetCode_t Stream::MonitorDevice(InvokeID_t invoke_id, const DeviceID_t& device)
{
    return Request(invoke_id, RequestKind::Monitor, UsableDevice(device), [&] { return MonitorRequest(ids_, device); });
}

RetCode_t Stream::MakeCall(InvokeID_t invoke_id, const DeviceID_t& calling, const DeviceID_t& called)
{
    return Request(invoke_id, RequestKind::MakeCall, UsableDevice(calling) && UsableDevice(called),
                   [&] { return MakeCallRequest(ids_, calling, called); });
}

RetCode_t Stream::ConnectionRequest(InvokeID_t invoke_id, RequestKind kind, const ConnectionID_t& connection,
                                    bool reservation)
{
    return Request(invoke_id, kind, UsableConnection(connection),
                   [&] { return mirva::ConnectionRequest(builder_, kind, connection, reservation); });
}

RetCode_t Stream::TwoCallRequest(InvokeID_t invoke_id, RequestKind kind, const ConnectionID_t& held,
                                 const ConnectionID_t& active)
{
    return Request(invoke_id, kind, UsableConnection(held) && UsableConnection(active),
                   [&] { return mirva::TwoCallRequest(builder_, kind, held, active); });
}

}  // namespace mirva
