#include "stream_timers.h"

#include <algorithm>
#include <utility>

namespace mirva {

StreamTimers::StreamTimers(asio::io_context& io, std::chrono::milliseconds livenessTimeout, Hooks hooks)
    : hooks_(std::move(hooks)), livenessTimeout_(livenessTimeout), keepAlive_(io), expiry_(io), liveness_(io),
      requests_(io)
{}

void StreamTimers::startSession(std::uint32_t durationSeconds)
{
    sessionSeconds_ = durationSeconds;
    armKeepAlive();
    armExpiry();
}

void StreamTimers::renewSession() { armExpiry(); }

void StreamTimers::startLiveness()
{
    lastHeard_ = Clock::now();
    armLiveness();
}

void StreamTimers::heard()
{
    lastHeard_ = Clock::now();
    probeOut_ = false;
}

void StreamTimers::cancel()
{
    keepAlive_.cancel();
    expiry_.cancel();
    liveness_.cancel();
    requests_.cancel();
}

// ------------------------------------------------------------ keep-alive

void StreamTimers::armKeepAlive()
{
    if (sessionSeconds_ == 0) {
        return;
    }
    // Half the agreed time leaves room for a slow answer.
    const auto wait = std::chrono::milliseconds(std::max<std::uint64_t>(500, sessionSeconds_ * 500ULL));
    keepAlive_.expires_after(wait);
    keepAlive_.async_wait([this](const asio::error_code& ec) {
        if (ec) {
            return;
        }
        hooks_.sendKeepAlive();
        armKeepAlive();
    });
}

void StreamTimers::armExpiry()
{
    if (sessionSeconds_ == 0) {
        return;
    }
    expiry_.expires_after(std::chrono::seconds(sessionSeconds_));
    expiry_.async_wait([this](const asio::error_code& ec) {
        if (ec) {
            return;
        }
        if (hooks_.reading() == Reading::paused) {
            // The answer may be waiting unread behind a full queue.
            armExpiry();
            return;
        }
        hooks_.fail(MV_ERR_SESSION_EXPIRED, {});
    });
}

// ------------------------------------------------------------ liveness

// A switch can hang with its TCP connection up, and a host can vanish
// without a word; neither is noticed by reading alone. Once the server has
// been silent for half the liveness timeout a probe goes out that any
// switch answers (the session's keep-alive, or SystemStatus on a trusted
// link); silence for the whole timeout fails the stream. While the
// application is not reading, the socket is not read either, so silence
// is not counted then.
void StreamTimers::armLiveness()
{
    if (livenessTimeout_.count() <= 0) {
        return;
    }
    liveness_.expires_after(std::max(std::chrono::milliseconds(100), livenessTimeout_ / 4));
    liveness_.async_wait([this](const asio::error_code& ec) {
        if (!ec) {
            checkLiveness();
        }
    });
}

void StreamTimers::checkLiveness()
{
    const auto now = Clock::now();
    switch (hooks_.reading()) {
        case Reading::over: return;
        case Reading::paused: lastHeard_ = now; break;
        case Reading::on: break;
    }
    const auto silence = now - lastHeard_;
    if (silence >= livenessTimeout_) {
        hooks_.fail(MV_ERR_CONNECTION_LOST, "the server sent nothing for " +
                                                std::to_string(livenessTimeout_.count() / 1000) + " s, though asked");
        return;
    }
    if (silence >= livenessTimeout_ / 2 && !probeOut_) {
        probeOut_ = true;
        hooks_.sendProbe();
    }
    armLiveness();
}

// ------------------------------------------------------------ request deadlines

void StreamTimers::armRequests(std::optional<Clock::time_point> earliest)
{
    if (requestsArmed_ || !earliest) {
        return;
    }
    requestsArmed_ = true;
    requests_.expires_at(*earliest);
    requests_.async_wait([this](const asio::error_code& ec) {
        requestsArmed_ = false;
        if (!ec) {
            hooks_.requestsDue();
        }
    });
}

}  // namespace mirva
