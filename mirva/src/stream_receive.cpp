// What the stream's thread does with the frames it reads: monitor events
// go to the application's queue in batches, responses settle the requests
// they answer, and the server's own requests are answered.
#include "stream.h"

#include "diagnostics.h"
#include "request_kind.h"

namespace mirva {
namespace {

MvErrorCode_t SessionRefusal(const csta::SessionErrorName& error)
{
    switch (error.code()) {
        case csta::SessionError::invalidApplicationInfo: return MV_ERR_LOGIN_REFUSED;
        case csta::SessionError::requestedProtocolVersionNotSupported: return MV_ERR_VERSION_REFUSED;
        case csta::SessionError::sessionLimitReached: return MV_ERR_SESSION_LIMIT;
        default: return MV_ERR_APPLICATION_REFUSED;
    }
}

}  // namespace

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
        while (batch_size_ < room) {
            const auto unread = transport_.Unread();
            auto input = unread;
            auto frame = decoder_.next(input);
            transport_.Consume(unread.size() - input.size());
            if (!frame) {
                if (!FlushBatch()) {
                    return;
                }
                if (decoder_.failed()) {
                    Fail(MV_ERR_PROTOCOL, decoder_.errorText());
                } else {
                    transport_.ReadMore();
                }
                return;
            }
            const auto invoke_id = frame->invokeId;
            // A monitor event is read into views of the frame and built
            // straight into its batch slot; anything else becomes a message.
            const auto content = csta::readFrame(*frame, event_, message_);
            if (!content) {
                // The events before it go first, whatever it costs.
                if (!FlushBatch()) {
                    return;
                }
                if (content.error().framing) {
                    Fail(MV_ERR_PROTOCOL, content.error().description);
                    return;
                }
                if (!HandleUnusable(invoke_id, content.error())) {
                    return;
                }
                break;  // count the room afresh
            }
            // The message's name, not its invoke ID, says what it is: some
            // switches number their own requests 9999.
            if (*content == csta::FrameContent::event) {
                if (!open) {
                    continue;  // nothing to deliver yet
                }
                if (batch_size_ == batch_.size()) {
                    batch_.emplace_back();
                }
                BuildError built = BuildError::None;
                {
                    std::lock_guard ids(ids_mutex_);
                    built = builder_.MonitorEvent(event_, batch_[batch_size_]);
                }
                if (built == BuildError::TooLarge) {
                    // Delivered cut, it would silently lose parties.
                    if (FlushBatch()) {
                        Fail(MV_ERR_PROTOCOL,
                             std::string(csta::eventName(event_.type)) + ": too many parties for an event record");
                    }
                    return;
                }
                if (built != BuildError::None) {
                    if (LogEnabled()) {
                        Report("dropped " + std::string(csta::eventName(event_.type)) +
                               ": a connection names neither a call nor a device");
                    }
                    if (!CountUnusable()) {
                        FlushBatch();
                        Fail(MV_ERR_PROTOCOL, "too many unusable messages in a row");
                        return;
                    }
                    continue;
                }
                unusable_in_row_ = 0;
                ++batch_size_;
                continue;
            }
            // Anything else may change the stream's state: the events before
            // it go first, and the room is counted afresh after it.
            if (!FlushBatch()) {
                return;
            }
            unusable_in_row_ = 0;
            HandleFrame(message_);
            message_.message = {};  // nothing of it (a password) lingers
            break;
        }
        if (!FlushBatch()) {
            return;
        }
    }
}

bool Stream::FlushBatch()
{
    if (batch_size_ == 0) {
        return true;
    }
    const auto count = batch_size_;
    batch_size_ = 0;
    std::lock_guard lock(mutex_);
    if (state_ != State::Open) {
        return false;  // aborted meanwhile
    }
    for (std::size_t i = 0; i < count; ++i) {
        PushLocked(std::move(batch_[i]));
    }
    return true;
}

bool Stream::CountUnusable() { return ++unusable_in_row_ < kMaxUnusableInRow; }

namespace {

// Whether `ns` is the namespace of some edition of the CSTA XML encoding.
bool IsCstaNamespace(std::string_view ns) { return ns.find("ecma-323/csta") != std::string_view::npos; }

}  // namespace

bool Stream::HandleUnusable(csta::InvokeId invoke_id, const csta::CodecError& error)
{
    const std::string what = "invoke " + std::to_string(invoke_id) + ": " + error.description;
    if (error.code == csta::CodecErrc::unknownMessage) {
        const bool known_name = csta::messageKindOf(error.messageName).has_value();
        bool starting_trusted = false;
        {
            std::lock_guard lock(mutex_);
            starting_trusted = state_ == State::Starting && params_.server.link == LinkKind::Trusted;
        }
        if (starting_trusted && (known_name || IsCstaNamespace(error.rootNamespace))) {
            // A switch of another edition: saying so now beats the open timeout.
            Fail(MV_ERR_UNSUPPORTED_EDITION, what);
            return false;
        }
        // Unknown messages are no fault of the stream and are not counted.
        if (invoke_id == csta::kEventInvokeId) {
            if (LogEnabled()) {
                Report("ignored " + what);
            }
            return true;
        }
        if (FailRequest(invoke_id, what)) {
            return true;
        }
        if (LogEnabled()) {
            Report("refused the server's " + what);
        }
        Send(invoke_id, csta::CSTAErrorCode{csta::ErrorCategory::operation, csta::ErrorReason::generic});
        return true;
    }

    // A known message (or a document in another encoding) that could not be used.
    const auto kind = csta::messageKindOf(error.messageName);
    if (kind == csta::MessageKind::event || (!kind && invoke_id == csta::kEventInvokeId)) {
        if (LogEnabled()) {
            Report("dropped " + what);
        }
    } else if (kind == csta::MessageKind::request) {
        if (LogEnabled()) {
            Report("refused the server's " + what);
        }
        Send(invoke_id, csta::CSTAErrorCode{csta::ErrorCategory::operation, csta::ErrorReason::generic});
    } else if (!FailRequest(invoke_id, what) && LogEnabled()) {
        Report("dropped an answer to no request, " + what);
    }
    if (!CountUnusable()) {
        Fail(MV_ERR_PROTOCOL, "too many unusable messages in a row, the last " + what);
        return false;
    }
    std::lock_guard lock(mutex_);
    return state_ != State::Failed && state_ != State::Aborted;
}

bool Stream::FailRequest(csta::InvokeId invoke_id, std::string_view reason)
{
    std::unique_lock lock(mutex_);
    const auto pending = requests_.Answer(invoke_id);
    if (!pending) {
        return false;
    }
    if (LogEnabled()) {
        Report("request failed for an unusable answer, " + std::string(reason));
    }
    switch (pending->kind) {
        case RequestKind::StartSession:
            lock.unlock();
            Fail(MV_ERR_PROTOCOL, reason);
            return true;
        case RequestKind::ResetTimer:
        case RequestKind::SystemRegister:
        case RequestKind::Probe: return true;  // the session's expiry watches the keep-alive
        default: break;
    }
    if (state_ == State::Open) {
        std::lock_guard ids(ids_mutex_);
        PushLocked(*builder_.CallFailure(pending->app_invoke_id, MV_ERR_UNUSABLE_ANSWER).image);
    }
    return true;
}

void Stream::HandleFrame(const csta::DecodedFrame& decoded)
{
    if (csta::messageKind(decoded.message) == csta::MessageKind::request) {
        HandleServerRequest(decoded);
    } else {
        HandleResponse(decoded.invokeId, decoded.message);
    }
}

void Stream::HandleServerRequest(const csta::DecodedFrame& decoded)
{
    const auto invoke_id = decoded.invokeId;
    const auto& message = decoded.message;
    // Answered in the edition it came in.
    if (const auto* status = std::get_if<csta::SystemStatus>(&message)) {
        Send(invoke_id, csta::SystemStatusResponse{}, decoded.edition);
        if (status->systemStatus == csta::SystemStatusValue::disabled) {
            Fail(MV_ERR_SERVER_DISABLED, "SystemStatus disabled");
            return;
        }
        if (params_.server.link == LinkKind::Trusted && !first_status_answered_) {
            first_status_answered_ = true;
            // A trusted link has no session to agree on an edition: the
            // switch's first word decides.
            edition_ = decoded.edition;
            csta::SystemRegister reg;
            reg.systemStatus = true;
            SendInternal(RequestKind::SystemRegister, reg);
            OpenSucceeded({});
        }
        return;
    }
    if (const auto* stop = std::get_if<csta::MonitorStop>(&message)) {
        Send(invoke_id, csta::MonitorStopResponse{}, decoded.edition);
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
            Fail(MV_ERR_PROTOCOL, "MonitorStop with an unusable cross-reference ID");
            return;
        }
        PushLocked(std::move(*built.image));
        return;
    }
    if (std::holds_alternative<csta::StopApplicationSession>(message)) {
        Send(invoke_id, csta::StopApplicationSessionPosResponse{});
        Fail(MV_ERR_SESSION_ENDED, "StopApplicationSession");
        return;
    }
    // A request this client does not serve.
    Send(invoke_id, csta::CSTAErrorCode{csta::ErrorCategory::operation, csta::ErrorReason::generic}, decoded.edition);
}

void Stream::HandleResponse(csta::InvokeId invoke_id, const csta::Message& message)
{
    std::unique_lock lock(mutex_);
    // Answers to nothing we asked are ignored, and late answers to requests
    // that have failed for want of one are dropped.
    const auto pending = requests_.Answer(invoke_id);
    if (!pending) {
        return;
    }

    switch (pending->kind) {
        case RequestKind::StartSession:
            lock.unlock();
            if (const auto* pos = std::get_if<csta::StartApplicationSessionPosResponse>(&message)) {
                OnSessionStarted(*pos);
            } else if (const auto* neg = std::get_if<csta::StartApplicationSessionNegResponse>(&message)) {
                Fail(SessionRefusal(neg->definedError), "StartApplicationSessionNegResponse");
            } else {
                Fail(MV_ERR_PROTOCOL,
                     "StartApplicationSession answered with " + std::string(csta::messageName(message)));
            }
            return;
        case RequestKind::ResetTimer:
            lock.unlock();
            if (std::holds_alternative<csta::ResetApplicationSessionTimerPosResponse>(message)) {
                ArmExpiry();
            } else {
                Fail(MV_ERR_SESSION_EXPIRED, "the keep-alive was refused");
            }
            return;
        case RequestKind::SystemRegister:
        case RequestKind::Probe: return;  // any answer shows the switch is there
        default: break;
    }

    if (state_ != State::Open) {
        return;
    }
    BuildResult built;
    std::unique_lock ids(ids_mutex_);
    if (const auto* error = std::get_if<csta::CSTAErrorCode>(&message)) {
        built = builder_.CallFailure(pending->app_invoke_id, ErrorCodeOf(*error));
    } else if (Answers(pending->kind, message)) {
        built = builder_.CallConfirmation(pending->app_invoke_id, ConfirmationType(pending->kind), message);
    } else {
        built.error = BuildError::BadIdentifier;
    }
    if (!built.image) {
        // Another request's answer, a connection naming nothing, a list too
        // long for a record: this request fails, the stream goes on.
        built = builder_.CallFailure(pending->app_invoke_id, MV_ERR_UNUSABLE_ANSWER);
        if (LogEnabled()) {
            Report("request failed for an unusable answer, invoke " + std::to_string(invoke_id) + ": " +
                   std::string(csta::messageName(message)));
        }
    }
    ids.unlock();
    PushLocked(std::move(*built.image));
}

}  // namespace mirva
