#include "stream.h"

#include <cstring>

#include <winlayer/winlayer.h>

#include "frame_encoding.h"

namespace mirva {
namespace {

constexpr std::string_view kProtocolVersion = csta::kCstaNamespace;
constexpr std::size_t kReadChunk = 64 * 1024;

std::uint16_t ConfirmationType(RequestKind kind)
{
    switch (kind) {
        case RequestKind::Monitor: return MV_CONF_MONITOR;
        case RequestKind::MakeCall: return MV_CONF_MAKE_CALL;
        case RequestKind::ClearConnection: return MV_CONF_CLEAR_CONNECTION;
        case RequestKind::AnswerCall: return MV_CONF_ANSWER_CALL;
        case RequestKind::HoldCall: return MV_CONF_HOLD_CALL;
        case RequestKind::RetrieveCall: return MV_CONF_RETRIEVE_CALL;
        case RequestKind::ConferenceCall: return MV_CONF_CONFERENCE_CALL;
        case RequestKind::TransferCall: return MV_CONF_TRANSFER_CALL;
        default: return 0;
    }
}

// Whether `message` is the positive response that a request of `kind` expects.
bool Answers(RequestKind kind, const csta::Message& message)
{
    switch (kind) {
        case RequestKind::Monitor: return std::holds_alternative<csta::MonitorStartResponse>(message);
        case RequestKind::MakeCall: return std::holds_alternative<csta::MakeCallResponse>(message);
        case RequestKind::ClearConnection: return std::holds_alternative<csta::ClearConnectionResponse>(message);
        case RequestKind::AnswerCall: return std::holds_alternative<csta::AnswerCallResponse>(message);
        case RequestKind::HoldCall: return std::holds_alternative<csta::HoldCallResponse>(message);
        case RequestKind::RetrieveCall: return std::holds_alternative<csta::RetrieveCallResponse>(message);
        case RequestKind::ConferenceCall: return std::holds_alternative<csta::ConferenceCallResponse>(message);
        case RequestKind::TransferCall: return std::holds_alternative<csta::TransferCallResponse>(message);
        default: return false;
    }
}

bool IsLibraryRequest(RequestKind kind)
{
    return kind == RequestKind::StartSession || kind == RequestKind::ResetTimer || kind == RequestKind::SystemRegister;
}

MvErrorCode_t SessionRefusal(const csta::SessionErrorName& error)
{
    switch (error.code()) {
        case csta::SessionError::invalidApplicationInfo: return MV_ERR_LOGIN_REFUSED;
        case csta::SessionError::requestedProtocolVersionNotSupported: return MV_ERR_VERSION_REFUSED;
        case csta::SessionError::sessionLimitReached: return MV_ERR_SESSION_LIMIT;
        default: return MV_ERR_APPLICATION_REFUSED;
    }
}

bool Terminated(const char* text, std::size_t width) { return std::memchr(text, '\0', width) != nullptr; }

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
    : params_(std::move(params)), queue_(params_.receive_limit), builder_(ids_, params_.handle)
{}

Stream::~Stream() { Abort(); }

template <class F>
void Stream::WithTransport(F&& f)
{
    if (tls_) {
        f(*tls_);
    } else if (tcp_) {
        f(*tcp_);
    }
}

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
        for (auto& held : held_until_open_) {
            csta::secureZero(held.bytes);
        }
        held_until_open_.clear();
    }
    io_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    // The thread is gone: the transport can be closed from here.
    CloseTransport();
    for (auto& out : write_queue_) {
        if (out.secret) {
            csta::secureZero(out.bytes);
        }
    }
    write_queue_.clear();
    params_.password.clear();
}

// ------------------------------------------------------------ connecting

void Stream::Connect()
{
    open_timer_.expires_after(params_.open_timeout);
    open_timer_.async_wait([this](const asio::error_code& ec) {
        if (!ec) {
            Fail(MV_ERR_OPEN_TIMEOUT);
        }
    });
    tcp_ = std::make_unique<asio::ip::tcp::socket>(io_);
    resolver_.async_resolve(params_.server.host, std::to_string(params_.server.port),
                            [this](const asio::error_code& ec, const asio::ip::tcp::resolver::results_type& results) {
                                if (ec) {
                                    Fail(MV_ERR_SERVER_UNREACHABLE);
                                    return;
                                }
                                asio::async_connect(*tcp_, results, [this](const asio::error_code& error, const auto&) {
                                    if (error) {
                                        Fail(MV_ERR_SERVER_UNREACHABLE);
                                        return;
                                    }
                                    OnConnected();
                                });
                            });
}

void Stream::OnConnected()
{
    asio::error_code ignored;
    tcp_->set_option(asio::ip::tcp::no_delay(true), ignored);
    if (params_.server.transport == Transport::Tcp) {
        StartLink();
        return;
    }

    tls_context_.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                             asio::ssl::context::no_tlsv1_1);
    asio::error_code ec;
    if (params_.server.ca_file.empty()) {
        tls_context_.set_default_verify_paths(ec);
    } else {
        tls_context_.load_verify_file(params_.server.ca_file, ec);
    }
    if (ec && params_.server.verify) {
        Fail(MV_ERR_TLS_FAILURE);
        return;
    }
    tls_ = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(std::move(*tcp_), tls_context_);
    tcp_.reset();
    if (params_.server.verify) {
        tls_->set_verify_mode(asio::ssl::verify_peer);
        tls_->set_verify_callback(asio::ssl::host_name_verification(params_.server.host));
    } else {
        tls_->set_verify_mode(asio::ssl::verify_none);
    }
    // Server name indication, for servers that host several names.
    SSL_set_tlsext_host_name(tls_->native_handle(), params_.server.host.c_str());
    tls_->async_handshake(asio::ssl::stream_base::client, [this](const asio::error_code& error) {
        if (error) {
            Fail(MV_ERR_TLS_FAILURE);
            return;
        }
        StartLink();
    });
}

void Stream::StartLink()
{
    read_buffer_.resize(kReadChunk);
    ReadMore();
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
    if (!response.actualProtocolVersion.empty() && response.actualProtocolVersion != kProtocolVersion) {
        Fail(MV_ERR_VERSION_REFUSED);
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
    for (auto& held : held_until_open_) {
        write_queue_.push_back(std::move(held));
    }
    held_until_open_.clear();
    WriteNext();
    ArmRequestTimerLocked();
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

// ------------------------------------------------------------ reading

void Stream::ReadMore()
{
    if (reading_) {
        return;
    }
    // Whatever is still unread stays at the front of the buffer.
    if (read_begin_ > 0) {
        std::memmove(read_buffer_.data(), read_buffer_.data() + read_begin_, read_end_ - read_begin_);
        read_end_ -= read_begin_;
        read_begin_ = 0;
    }
    reading_ = true;
    WithTransport([this](auto& stream) {
        stream.async_read_some(asio::buffer(read_buffer_.data() + read_end_, read_buffer_.size() - read_end_),
                               [this](const asio::error_code& ec, std::size_t n) {
                                   reading_ = false;
                                   if (ec) {
                                       Fail(MV_ERR_CONNECTION_LOST);
                                       return;
                                   }
                                   read_end_ += n;
                                   ProcessBuffer();
                               });
    });
}

void Stream::ProcessBuffer()
{
    for (;;) {
        std::size_t room = 0;
        bool open = false;
        {
            std::lock_guard lock(mutex_);
            if (state_ == State::Failed || state_ == State::Aborted) {
                return;
            }
            if (queue_.Full()) {
                paused_ = true;  // Poll resumes us once there is room
                return;
            }
            paused_ = false;
            room = queue_.Room();
            open = state_ == State::Open;
        }
        // Events are decoded and built without the queue's lock, which is
        // taken once per batch. Only this thread adds events, so the room
        // counted above is still there when the batch is queued.
        while (batch_.size() < room) {
            auto input = std::string_view(read_buffer_.data() + read_begin_, read_end_ - read_begin_);
            auto frame = decoder_.next(input);
            read_begin_ = read_end_ - input.size();
            if (!frame) {
                if (!FlushBatch()) {
                    return;
                }
                if (decoder_.failed()) {
                    Fail(MV_ERR_PROTOCOL);
                } else {
                    ReadMore();
                }
                return;
            }
            auto decoded = csta::decodeFrame(*frame);
            if (decoded && (decoded->invokeId == csta::kEventInvokeId ||
                            csta::messageKind(decoded->message) == csta::MessageKind::event)) {
                if (!open || csta::messageKind(decoded->message) != csta::MessageKind::event) {
                    continue;  // nothing to deliver
                }
                BuildResult built;
                {
                    std::lock_guard ids(ids_mutex_);
                    built = builder_.MonitorEvent(decoded->message);
                }
                if (built.error != BuildError::None) {
                    // An event the application could not be given whole;
                    // the events before it are delivered first.
                    if (FlushBatch()) {
                        Fail(MV_ERR_PROTOCOL);
                    }
                    return;
                }
                if (built.image) {
                    batch_.push_back(std::move(*built.image));
                }
                continue;
            }
            // Anything else may change the stream's state: the events before
            // it go first, and the room is counted afresh after it.
            if (!FlushBatch()) {
                return;
            }
            HandleFrame(*frame, decoded);
            break;
        }
        if (!FlushBatch()) {
            return;
        }
    }
}

bool Stream::FlushBatch()
{
    if (batch_.empty()) {
        return true;
    }
    std::lock_guard lock(mutex_);
    if (state_ != State::Open) {
        batch_.clear();  // aborted meanwhile
        return false;
    }
    for (auto& image : batch_) {
        PushLocked(std::move(image));
    }
    batch_.clear();
    return true;
}

void Stream::HandleFrame(const csta::FrameView& frame, const csta::Result<csta::DecodedFrame>& decoded)
{
    if (!decoded) {
        if (decoded.error().code == csta::CodecErrc::unknownMessage) {
            if (frame.invokeId != csta::kEventInvokeId) {
                Send(frame.invokeId, csta::CSTAErrorCode{csta::ErrorCategory::operation, csta::ErrorReason::generic});
            }
            return;
        }
        Fail(MV_ERR_PROTOCOL);
        return;
    }
    const auto invoke_id = decoded->invokeId;
    const auto& message = decoded->message;
    if (csta::messageKind(message) == csta::MessageKind::request) {
        HandleServerRequest(invoke_id, message);
    } else {
        HandleResponse(invoke_id, message);
    }
}

void Stream::HandleServerRequest(csta::InvokeId invoke_id, const csta::Message& message)
{
    if (const auto* status = std::get_if<csta::SystemStatus>(&message)) {
        Send(invoke_id, csta::SystemStatusResponse{});
        if (status->systemStatus == csta::SystemStatusValue::disabled) {
            Fail(MV_ERR_SERVER_DISABLED);
            return;
        }
        if (params_.server.link == LinkKind::Trusted && !first_status_answered_) {
            first_status_answered_ = true;
            csta::SystemRegister reg;
            reg.systemStatus = true;
            SendInternal(RequestKind::SystemRegister, reg);
            OpenSucceeded({});
        }
        return;
    }
    if (const auto* stop = std::get_if<csta::MonitorStop>(&message)) {
        Send(invoke_id, csta::MonitorStopResponse{});
        std::unique_lock lock(mutex_);
        if (state_ != State::Open) {
            return;
        }
        BuildResult built;
        {
            std::lock_guard ids(ids_mutex_);
            built = builder_.MonitorEnded(stop->monitorCrossRefID);
        }
        if (!built.image) {
            lock.unlock();
            Fail(MV_ERR_PROTOCOL);
            return;
        }
        PushLocked(std::move(*built.image));
        return;
    }
    if (std::holds_alternative<csta::StopApplicationSession>(message)) {
        Send(invoke_id, csta::StopApplicationSessionPosResponse{});
        Fail(MV_ERR_SESSION_ENDED);
        return;
    }
    // A request this client does not serve.
    Send(invoke_id, csta::CSTAErrorCode{csta::ErrorCategory::operation, csta::ErrorReason::generic});
}

void Stream::HandleResponse(csta::InvokeId invoke_id, const csta::Message& message)
{
    std::unique_lock lock(mutex_);
    if (invoke_id > csta::kMaxRequestInvokeId || !pending_[invoke_id].used) {
        return;  // an answer to nothing we asked: ignored
    }
    const Pending pending = pending_[invoke_id];
    pending_[invoke_id] = Pending{};
    if (pending.expired) {
        return;  // already failed for want of an answer: dropped
    }
    if (!IsLibraryRequest(pending.kind)) {
        --outstanding_;
    }

    switch (pending.kind) {
        case RequestKind::StartSession:
            lock.unlock();
            if (const auto* pos = std::get_if<csta::StartApplicationSessionPosResponse>(&message)) {
                OnSessionStarted(*pos);
            } else if (const auto* neg = std::get_if<csta::StartApplicationSessionNegResponse>(&message)) {
                Fail(SessionRefusal(neg->definedError));
            } else {
                Fail(MV_ERR_PROTOCOL);
            }
            return;
        case RequestKind::ResetTimer:
            lock.unlock();
            if (std::holds_alternative<csta::ResetApplicationSessionTimerPosResponse>(message)) {
                ArmExpiry();
            } else {
                Fail(MV_ERR_SESSION_EXPIRED);
            }
            return;
        case RequestKind::SystemRegister: return;
        default: break;
    }

    if (state_ != State::Open) {
        return;
    }
    BuildResult built;
    std::unique_lock ids(ids_mutex_);
    if (const auto* error = std::get_if<csta::CSTAErrorCode>(&message)) {
        built = builder_.CallFailure(pending.app_invoke_id, ErrorCodeOf(*error));
    } else if (Answers(pending.kind, message)) {
        built = builder_.CallConfirmation(pending.app_invoke_id, ConfirmationType(pending.kind), message);
    } else {
        built.error = BuildError::BadIdentifier;
    }
    ids.unlock();
    if (!built.image) {
        lock.unlock();
        Fail(MV_ERR_PROTOCOL);
        return;
    }
    PushLocked(std::move(*built.image));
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
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& pending : pending_) {
        if (pending.used && !IsLibraryRequest(pending.kind) && pending.deadline < earliest) {
            earliest = pending.deadline;
        }
    }
    if (earliest == Clock::time_point::max()) {
        return;
    }
    request_timer_armed_ = true;
    request_timer_.expires_at(earliest);
    request_timer_.async_wait([this](const asio::error_code& ec) {
        request_timer_armed_ = false;
        if (!ec) {
            OnRequestTimer();
        }
    });
}

void Stream::OnRequestTimer()
{
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Open) {
            return;
        }
        const auto now = Clock::now();
        for (auto& pending : pending_) {
            if (!pending.used || IsLibraryRequest(pending.kind) || pending.deadline > now) {
                continue;
            }
            if (pending.expired) {
                pending = Pending{};  // no late answer came either
                continue;
            }
            // Answered in the switch's stead; the ID stays taken for a while
            // so that a late answer is recognised and dropped rather than
            // taken for the answer to a newer request.
            pending.expired = true;
            pending.deadline = now + params_.request_timeout;
            --outstanding_;
            PushLocked(*builder_.CallFailure(pending.app_invoke_id, MV_ERR_REQUEST_TIMEOUT).image);
        }
        ArmRequestTimerLocked();
    }
}

// ------------------------------------------------------------ writing

void Stream::Send(csta::InvokeId invoke_id, const csta::Message& message, bool secret)
{
    auto frame = EncodeFrame(invoke_id, message);
    if (!frame) {
        Fail(MV_ERR_PROTOCOL);
        return;
    }
    write_queue_.push_back(Outgoing{std::move(*frame), secret});
    WriteNext();
}

void Stream::SendInternal(RequestKind kind, const csta::Message& message, bool secret)
{
    std::optional<csta::InvokeId> id;
    {
        std::lock_guard lock(mutex_);
        id = AllocateLocked(kind, 0);
    }
    if (!id) {
        Fail(MV_ERR_PROTOCOL);
        return;
    }
    Send(*id, message, secret);
}

void Stream::WriteNext()
{
    if (writing_ || write_queue_.empty() || (!tls_ && !tcp_)) {
        return;
    }
    writing_ = true;
    WithTransport([this](auto& stream) {
        asio::async_write(stream, asio::buffer(write_queue_.front().bytes),
                          [this](const asio::error_code& ec, std::size_t) {
                              writing_ = false;
                              auto& done = write_queue_.front();
                              if (done.secret) {
                                  csta::secureZero(done.bytes);
                              }
                              write_queue_.pop_front();
                              if (ec) {
                                  Fail(MV_ERR_CONNECTION_LOST);
                                  return;
                              }
                              WriteNext();
                          });
    });
}

// ------------------------------------------------------------ failure

void Stream::Fail(MvErrorCode_t error)
{
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Failed || state_ == State::Aborted) {
            return;
        }
        const bool opening = state_ != State::Open;
        state_ = State::Failed;
        PushLocked(opening ? builder_.OpenFailure(params_.invoke_id, error) : builder_.StreamFailed(error));
        for (auto& held : held_until_open_) {
            csta::secureZero(held.bytes);
        }
        held_until_open_.clear();
    }
    params_.password.clear();
    open_timer_.cancel();
    keep_alive_timer_.cancel();
    expiry_timer_.cancel();
    request_timer_.cancel();
    resolver_.cancel();
    CloseTransport();
}

void Stream::CloseTransport()
{
    asio::error_code ignored;
    if (tls_) {
        tls_->lowest_layer().close(ignored);
    }
    if (tcp_) {
        tcp_->close(ignored);
    }
}

// ------------------------------------------------------------ application side

void Stream::PushLocked(EventImage image)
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

std::optional<csta::InvokeId> Stream::AllocateLocked(RequestKind kind, InvokeID_t app_invoke_id)
{
    for (std::size_t tries = 0; tries <= csta::kMaxRequestInvokeId; ++tries) {
        const auto id = next_invoke_id_;
        next_invoke_id_ = static_cast<csta::InvokeId>(id == csta::kMaxRequestInvokeId ? 0 : id + 1);
        if (!pending_[id].used) {
            pending_[id] = Pending{true, false, kind, app_invoke_id, Clock::now() + params_.request_timeout};
            if (!IsLibraryRequest(kind)) {
                ++outstanding_;
            }
            return id;
        }
    }
    return std::nullopt;
}

RetCode_t Stream::CheckRequestLocked() const
{
    switch (state_) {
        case State::Aborted: return MV_E_BAD_HANDLE;
        case State::Failed: return MV_E_STREAM_FAILED;
        default: break;
    }
    if (outstanding_ >= params_.send_limit) {
        return MV_E_SEND_QUEUE_FULL;
    }
    return MV_OK;
}

RetCode_t Stream::SubmitLocked(InvokeID_t invoke_id, RequestKind kind, const csta::Message& message)
{
    const auto id = AllocateLocked(kind, invoke_id);
    if (!id) {
        return MV_E_SEND_QUEUE_FULL;
    }
    auto frame = EncodeFrame(*id, message);
    if (!frame) {
        // A text the wire cannot carry: give the ID back.
        pending_[*id] = Pending{};
        --outstanding_;
        return MV_E_BAD_ARGUMENT;
    }
    Outgoing out{std::move(*frame), false};
    if (state_ != State::Open) {
        held_until_open_.push_back(std::move(out));
        return MV_OK;
    }
    asio::post(io_, [this, out = std::move(out)]() mutable {
        write_queue_.push_back(std::move(out));
        WriteNext();
        ArmRequestTimer();
    });
    return MV_OK;
}

RetCode_t Stream::MonitorDevice(InvokeID_t invoke_id, const DeviceID_t& device)
{
    if (!Terminated(device, sizeof(DeviceID_t)) || device[0] == '\0') {
        return MV_E_BAD_ARGUMENT;
    }
    std::lock_guard lock(mutex_);
    if (const auto check = CheckRequestLocked(); check != MV_OK) {
        return check;
    }
    csta::MonitorStart start;
    {
        std::lock_guard ids(ids_mutex_);
        start.deviceObject = std::string(ids_.devices.ToWire(device));
    }
    start.monitorType = csta::MonitorType::device;
    return SubmitLocked(invoke_id, RequestKind::Monitor, start);
}

RetCode_t Stream::MakeCall(InvokeID_t invoke_id, const DeviceID_t& calling, const DeviceID_t& called)
{
    if (!Terminated(calling, sizeof(DeviceID_t)) || !Terminated(called, sizeof(DeviceID_t)) || calling[0] == '\0' ||
        called[0] == '\0') {
        return MV_E_BAD_ARGUMENT;
    }
    std::lock_guard lock(mutex_);
    if (const auto check = CheckRequestLocked(); check != MV_OK) {
        return check;
    }
    csta::MakeCall make;
    {
        std::lock_guard ids(ids_mutex_);
        make.callingDevice = std::string(ids_.devices.ToWire(calling));
        make.calledDirectoryNumber = std::string(ids_.devices.ToWire(called));
    }
    return SubmitLocked(invoke_id, RequestKind::MakeCall, make);
}

RetCode_t Stream::ConnectionRequest(InvokeID_t invoke_id, RequestKind kind, const ConnectionID_t& connection,
                                    bool reservation)
{
    if (!Terminated(connection.device_id, sizeof(DeviceID_t))) {
        return MV_E_BAD_ARGUMENT;
    }
    std::lock_guard lock(mutex_);
    if (const auto check = CheckRequestLocked(); check != MV_OK) {
        return check;
    }
    std::optional<csta::ConnectionID> wire;
    {
        std::lock_guard ids(ids_mutex_);
        wire = builder_.ToWire(connection);
    }
    if (!wire) {
        return MV_E_BAD_ARGUMENT;
    }
    switch (kind) {
        case RequestKind::ClearConnection: return SubmitLocked(invoke_id, kind, csta::ClearConnection{*wire});
        case RequestKind::AnswerCall: return SubmitLocked(invoke_id, kind, csta::AnswerCall{*wire});
        case RequestKind::HoldCall: {
            csta::HoldCall hold{*wire, std::nullopt};
            if (reservation) {
                hold.reservation = true;
            }
            return SubmitLocked(invoke_id, kind, hold);
        }
        case RequestKind::RetrieveCall: return SubmitLocked(invoke_id, kind, csta::RetrieveCall{*wire});
        default: return MV_E_INTERNAL;
    }
}

RetCode_t Stream::TwoCallRequest(InvokeID_t invoke_id, RequestKind kind, const ConnectionID_t& held,
                                 const ConnectionID_t& active)
{
    if (!Terminated(held.device_id, sizeof(DeviceID_t)) || !Terminated(active.device_id, sizeof(DeviceID_t))) {
        return MV_E_BAD_ARGUMENT;
    }
    std::lock_guard lock(mutex_);
    if (const auto check = CheckRequestLocked(); check != MV_OK) {
        return check;
    }
    std::optional<csta::ConnectionID> held_wire;
    std::optional<csta::ConnectionID> active_wire;
    {
        std::lock_guard ids(ids_mutex_);
        held_wire = builder_.ToWire(held);
        active_wire = builder_.ToWire(active);
    }
    if (!held_wire || !active_wire) {
        return MV_E_BAD_ARGUMENT;
    }
    if (kind == RequestKind::ConferenceCall) {
        return SubmitLocked(invoke_id, kind, csta::ConferenceCall{*held_wire, *active_wire});
    }
    return SubmitLocked(invoke_id, kind, csta::TransferCall{*held_wire, *active_wire});
}

}  // namespace mirva
