// What the stream's thread does with the frames it reads: monitor events
// go to the application's queue in batches, responses settle the requests
// they answer, and the server's own requests are answered.
#include "stream.h"

#include "diagnostics.h"
#include "request_kind.h"

namespace mirva {
namespace {

MvErrorCode_t sessionRefusal(const csta::SessionErrorName& error)
{
    switch (error.code()) {
        case csta::SessionError::invalidApplicationInfo: return MV_ERR_LOGIN_REFUSED;
        case csta::SessionError::requestedProtocolVersionNotSupported: return MV_ERR_VERSION_REFUSED;
        case csta::SessionError::sessionLimitReached: return MV_ERR_SESSION_LIMIT;
        default: return MV_ERR_APPLICATION_REFUSED;
    }
}

}  // namespace

std::optional<Stream::ReadRoom> Stream::roomToRead()
{
    std::lock_guard lock(mutex_);
    if (state_ == State::failed || state_ == State::aborted) {
        return std::nullopt;
    }
    if (queue_.full()) {
        paused_.store(true);  // poll resumes us once there is room
        // A reader that drained the queue meanwhile may not have seen the
        // flag: then this side takes it back and reads on.
        if (!queue_.lowWater() || !paused_.exchange(false)) {
            return std::nullopt;
        }
    }
    return ReadRoom{queue_.room(), state_ == State::open};
}

void Stream::processBuffer()
{
    for (;;) {
        const auto room = roomToRead();
        if (!room) {
            return;
        }
        // Events are decoded and built without the queue's lock, which is
        // taken once per batch. Only this thread adds events, so the room
        // counted above is still there when the batch is queued.
        ReadStep step = ReadStep::next;
        while (step == ReadStep::next && batchSize_ < room->events) {
            step = readFrame(room->open);
        }
        if (step == ReadStep::stop || !flushBatch()) {
            return;
        }
    }
}

Stream::ReadStep Stream::readFrame(bool open)
{
    const auto unread = transport_.unread();
    auto input = unread;
    auto frame = decoder_.next(input);
    transport_.consume(unread.size() - input.size());
    if (!frame) {
        if (flushBatch()) {
            if (decoder_.failed()) {
                fail(MV_ERR_PROTOCOL, decoder_.errorText());
            } else {
                transport_.readMore();
            }
        }
        return ReadStep::stop;
    }
    const auto invokeId = frame->invokeId;
    // A monitor event is read into views of the frame and built straight
    // into its batch slot; anything else becomes a message.
    const auto content = csta::readFrame(*frame, event_, message_);
    if (!content) {
        // The events before it go first, whatever it costs.
        if (!flushBatch()) {
            return ReadStep::stop;
        }
        if (content.error().framing) {
            fail(MV_ERR_PROTOCOL, content.error().description);
            return ReadStep::stop;
        }
        return handleUnusable(invokeId, content.error()) ? ReadStep::recount : ReadStep::stop;
    }
    // The message's name, not its invoke ID, says what it is: some switches
    // number their own requests 9999.
    if (*content == csta::FrameContent::event) {
        // Nothing to deliver before the stream is open.
        return open ? batchEvent() : ReadStep::next;
    }
    // Anything else may change the stream's state: the events before it go
    // first, and the room is counted afresh after it.
    if (!flushBatch()) {
        return ReadStep::stop;
    }
    unusableInRow_ = 0;
    handleFrame(message_);
    message_.message = {};  // nothing of it (a password) lingers
    return ReadStep::recount;
}

Stream::ReadStep Stream::batchEvent()
{
    if (batchSize_ == batch_.size()) {
        batch_.emplace_back();
    }
    BuildError built = BuildError::none;
    {
        std::lock_guard ids(idsMutex_);
        built = builder_.monitorEvent(event_, batch_[batchSize_]);
    }
    if (built == BuildError::tooLarge) {
        // Delivered cut, it would silently lose parties.
        if (flushBatch()) {
            fail(MV_ERR_PROTOCOL, std::string(csta::eventName(event_.type)) + ": too many parties for an event record");
        }
        return ReadStep::stop;
    }
    if (built != BuildError::none) {
        if (logEnabled()) {
            report("dropped " + std::string(csta::eventName(event_.type)) +
                   ": a connection names neither a call nor a device");
        }
        if (!countUnusable()) {
            flushBatch();
            fail(MV_ERR_PROTOCOL, "too many unusable messages in a row");
            return ReadStep::stop;
        }
        return ReadStep::next;
    }
    unusableInRow_ = 0;
    ++batchSize_;
    return ReadStep::next;
}

bool Stream::flushBatch()
{
    if (batchSize_ == 0) {
        return true;
    }
    const auto count = batchSize_;
    batchSize_ = 0;
    std::lock_guard lock(mutex_);
    if (state_ != State::open) {
        return false;  // aborted meanwhile
    }
    for (std::size_t i = 0; i < count; ++i) {
        pushLocked(std::move(batch_[i]));
    }
    return true;
}

bool Stream::countUnusable() { return ++unusableInRow_ < kMaxUnusableInRow; }

namespace {

// Whether `ns` is the namespace of some edition of the CSTA XML encoding.
bool isCstaNamespace(std::string_view ns) { return ns.find("ecma-323/csta") != std::string_view::npos; }

}  // namespace

bool Stream::handleUnusable(csta::InvokeId invokeId, const csta::CodecError& error)
{
    const std::string what = "invoke " + std::to_string(invokeId) + ": " + error.description;
    if (error.code == csta::CodecErrc::unknownMessage) {
        const bool knownName = csta::messageKindOf(error.messageName).has_value();
        bool startingTrusted = false;
        {
            std::lock_guard lock(mutex_);
            startingTrusted = state_ == State::starting && params_.server.link == LinkKind::trusted;
        }
        if (startingTrusted && (knownName || isCstaNamespace(error.rootNamespace))) {
            // A switch of another edition: saying so now beats the open timeout.
            fail(MV_ERR_UNSUPPORTED_EDITION, what);
            return false;
        }
        // Unknown messages are no fault of the stream and are not counted.
        if (invokeId == csta::kEventInvokeId) {
            if (logEnabled()) {
                report("ignored " + what);
            }
            return true;
        }
        if (failRequest(invokeId, what)) {
            return true;
        }
        if (logEnabled()) {
            report("refused the server's " + what);
        }
        send(invokeId, csta::CSTAErrorCode{csta::ErrorCategory::operation, csta::ErrorReason::generic});
        return true;
    }

    // A known message (or a document in another encoding) that could not be used.
    const auto kind = csta::messageKindOf(error.messageName);
    if (kind == csta::MessageKind::event || (!kind && invokeId == csta::kEventInvokeId)) {
        if (logEnabled()) {
            report("dropped " + what);
        }
    } else if (kind == csta::MessageKind::request) {
        if (logEnabled()) {
            report("refused the server's " + what);
        }
        send(invokeId, csta::CSTAErrorCode{csta::ErrorCategory::operation, csta::ErrorReason::generic});
    } else if (!failRequest(invokeId, what) && logEnabled()) {
        report("dropped an answer to no request, " + what);
    }
    if (!countUnusable()) {
        fail(MV_ERR_PROTOCOL, "too many unusable messages in a row, the last " + what);
        return false;
    }
    std::lock_guard lock(mutex_);
    return state_ != State::failed && state_ != State::aborted;
}

bool Stream::failRequest(csta::InvokeId invokeId, std::string_view reason)
{
    std::unique_lock lock(mutex_);
    const auto pending = requests_.answer(invokeId);
    if (!pending) {
        return false;
    }
    if (logEnabled()) {
        report("request failed for an unusable answer, " + std::string(reason));
    }
    switch (pending->kind) {
        case RequestKind::startSession:
            lock.unlock();
            fail(MV_ERR_PROTOCOL, reason);
            return true;
        case RequestKind::resetTimer:
        case RequestKind::systemRegister:
        case RequestKind::probe: return true;  // the session's expiry watches the keep-alive
        default: break;
    }
    if (state_ == State::open) {
        std::lock_guard ids(idsMutex_);
        pushLocked(*builder_.callFailure(pending->appInvokeId, MV_ERR_UNUSABLE_ANSWER).image);
    }
    return true;
}

void Stream::handleFrame(const csta::DecodedFrame& decoded)
{
    if (csta::messageKind(decoded.message) == csta::MessageKind::request) {
        handleServerRequest(decoded);
    } else {
        handleResponse(decoded.invokeId, decoded.message);
    }
}

void Stream::handleServerRequest(const csta::DecodedFrame& decoded)
{
    const auto invokeId = decoded.invokeId;
    const auto& message = decoded.message;
    // Answered in the edition it came in.
    if (const auto* status = std::get_if<csta::SystemStatus>(&message)) {
        send(invokeId, csta::SystemStatusResponse{}, decoded.edition);
        if (status->systemStatus == csta::SystemStatusValue::disabled) {
            fail(MV_ERR_SERVER_DISABLED, "SystemStatus disabled");
            return;
        }
        if (params_.server.link == LinkKind::trusted && !firstStatusAnswered_) {
            firstStatusAnswered_ = true;
            // A trusted link has no session to agree on an edition: the
            // switch's first word decides.
            edition_ = decoded.edition;
            csta::SystemRegister reg;
            reg.systemStatus = true;
            sendInternal(RequestKind::systemRegister, reg);
            openSucceeded({});
        }
        return;
    }
    if (const auto* stop = std::get_if<csta::MonitorStop>(&message)) {
        send(invokeId, csta::MonitorStopResponse{}, decoded.edition);
        std::unique_lock lock(mutex_);
        if (state_ != State::open) {
            return;
        }
        BuildResult built;
        {
            std::lock_guard ids(idsMutex_);
            built = builder_.monitorEnded(stop->monitorCrossRefID);
        }
        if (!built.image) {
            lock.unlock();
            fail(MV_ERR_PROTOCOL, "MonitorStop with an unusable cross-reference ID");
            return;
        }
        pushLocked(std::move(*built.image));
        return;
    }
    if (std::holds_alternative<csta::StopApplicationSession>(message)) {
        send(invokeId, csta::StopApplicationSessionPosResponse{});
        fail(MV_ERR_SESSION_ENDED, "StopApplicationSession");
        return;
    }
    // A request this client does not serve.
    send(invokeId, csta::CSTAErrorCode{csta::ErrorCategory::operation, csta::ErrorReason::generic}, decoded.edition);
}

void Stream::handleResponse(csta::InvokeId invokeId, const csta::Message& message)
{
    std::unique_lock lock(mutex_);
    // Answers to nothing we asked are ignored, and late answers to requests
    // that have failed for want of one are dropped.
    const auto pending = requests_.answer(invokeId);
    if (!pending) {
        return;
    }

    switch (pending->kind) {
        case RequestKind::startSession:
            lock.unlock();
            if (const auto* pos = std::get_if<csta::StartApplicationSessionPosResponse>(&message)) {
                onSessionStarted(*pos);
            } else if (const auto* neg = std::get_if<csta::StartApplicationSessionNegResponse>(&message)) {
                fail(sessionRefusal(neg->definedError), "StartApplicationSessionNegResponse");
            } else {
                fail(MV_ERR_PROTOCOL,
                     "StartApplicationSession answered with " + std::string(csta::messageName(message)));
            }
            return;
        case RequestKind::resetTimer:
            lock.unlock();
            if (std::holds_alternative<csta::ResetApplicationSessionTimerPosResponse>(message)) {
                timers_.renewSession();
            } else {
                fail(MV_ERR_SESSION_EXPIRED, "the keep-alive was refused");
            }
            return;
        case RequestKind::systemRegister:
        case RequestKind::probe: return;  // any answer shows the switch is there
        default: break;
    }

    if (state_ != State::open) {
        return;
    }
    BuildResult built;
    std::unique_lock ids(idsMutex_);
    if (const auto* error = std::get_if<csta::CSTAErrorCode>(&message)) {
        built = builder_.callFailure(pending->appInvokeId, errorCodeOf(*error));
    } else if (answers(pending->kind, message)) {
        built = builder_.callConfirmation(pending->appInvokeId, confirmationType(pending->kind), message);
    } else {
        built.error = BuildError::badIdentifier;
    }
    if (!built.image) {
        // Another request's answer, a connection naming nothing, a list too
        // long for a record: this request fails, the stream goes on.
        built = builder_.callFailure(pending->appInvokeId, MV_ERR_UNUSABLE_ANSWER);
        if (logEnabled()) {
            report("request failed for an unusable answer, invoke " + std::to_string(invokeId) + ": " +
                   std::string(csta::messageName(message)));
        }
    }
    ids.unlock();
    pushLocked(std::move(*built.image));
}

}  // namespace mirva
