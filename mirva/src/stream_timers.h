// The timers of an open stream, all run on the stream's thread: the
// session's keep-alive and expiry, the liveness check that notices a server
// gone silent, and the one timer for the outstanding requests' deadlines.
// They act on the stream only through its hooks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <mirva/mirva.h>

namespace mirva {

class StreamTimers {
public:
    using Clock = std::chrono::steady_clock;

    // Whether the application takes the stream's events.
    enum class Reading {
        on,
        paused,  // the receive queue is full: the socket is not read either
        over,    // the stream is no longer open
    };

    struct Hooks {
        std::function<void()> sendKeepAlive;  // the session's keep-alive
        std::function<void()> sendProbe;      // a message that any server answers
        std::function<Reading()> reading;     // takes the stream's lock
        std::function<void(MvErrorCode_t, std::string)> fail;
        std::function<void()> requestsDue;  // the earliest request deadline has passed
    };

    // `livenessTimeout` 0: the server's silence is never counted.
    StreamTimers(asio::io_context& io, std::chrono::milliseconds livenessTimeout, Hooks hooks);

    // The session was agreed for this many seconds (0: it never expires):
    // the keep-alive goes out at half of it, and the session expires after
    // it unless renewed.
    void startSession(std::uint32_t durationSeconds);
    // The server confirmed the keep-alive: the session lasts another term.
    void renewSession();
    // The stream is open: its silence counts from now.
    void startLiveness();
    // The server sent something.
    void heard();
    // The earliest deadline of the outstanding requests, if any; a timer
    // already set stays, as deadlines only grow with time.
    void armRequests(std::optional<Clock::time_point> earliest);
    // Stops every timer; nothing fires after it.
    void cancel();

private:
    void armKeepAlive();
    void armExpiry();
    void armLiveness();
    void checkLiveness();

    Hooks hooks_;
    std::chrono::milliseconds livenessTimeout_;
    std::uint32_t sessionSeconds_ = 0;
    asio::steady_timer keepAlive_;
    asio::steady_timer expiry_;
    asio::steady_timer liveness_;
    asio::steady_timer requests_;
    bool requestsArmed_ = false;
    // When the server last sent anything, and whether a probe is out since.
    Clock::time_point lastHeard_{};
    bool probeOut_ = false;
};

}  // namespace mirva
