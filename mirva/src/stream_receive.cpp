// What the stream's thread does with the frames it reads: monitor events
// go to the application's queue in batches, responses settle the requests
// they answer, and the server's own requests are answered.
#include "stream.h"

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
        while (batch_.size() < room) {
            const auto unread = transport_.Unread();
            auto input = unread;
            auto frame = decoder_.next(input);
            transport_.Consume(unread.size() - input.size());
            if (!frame) {
                if (!FlushBatch()) {
                    return;
                }
                if (decoder_.failed()) {
                    Fail(MV_ERR_PROTOCOL);
                } else {
                    transport_.ReadMore();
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
        built = builder_.CallFailure(pending->app_invoke_id, ErrorCodeOf(*error));
    } else if (Answers(pending->kind, message)) {
        built = builder_.CallConfirmation(pending->app_invoke_id, ConfirmationType(pending->kind), message);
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

}  // namespace mirva
