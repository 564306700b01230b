#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace halvern {

// One connection as a session sees it. Implementations queue frames and
// write them in order; they never call back into the session from send().
class Transport {
public:
    virtual ~Transport() = default;
    // Queues one frame, the concatenation of `pieces` (an encoded event
    // around a monitor's ID goes in without being joined first). The
    // pieces are copied before send() returns.
    virtual void send(std::span<const std::string_view> pieces) = 0;
    void send(std::string_view frame) { send(std::span<const std::string_view>(&frame, 1)); }
    // Bytes queued and not yet written.
    virtual std::size_t queuedBytes() const = 0;
    // Closes once everything queued has been written.
    virtual void closeAfterFlush() = 0;
    // Drops the connection now.
    virtual void abort() = 0;

    // Where the link stands with its login: awaiting one, holding one that
    // waits for the login throttle, having it checked, or logged in. Until
    // then the transport accepts only small frames.
    enum class LoginStage { awaiting, delayed, checking, done };
    virtual void loginStage(LoginStage stage) { static_cast<void>(stage); }
};

}  // namespace halvern
