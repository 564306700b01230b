// Feeds arbitrary bytes to one switch session as frames from its peer:
// framing, decoding, the session state machine, the call model and the
// admin operations, without sockets.
//
// The first input byte picks the start: bit 0 set = already logged in,
// bit 1 set = as an admin. The rest is the byte stream from the peer.

#include "config.h"
#include "password.h"
#include "session.h"
#include "switch.h"
#include "log.h"

#include <csta/csta.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace halvern;

// Ignores the delays: work waits in a map ordered by its ever-growing id, so it runs in the order
// it was scheduled, whatever times were asked for. No input has to wait for a clock.
class QueueScheduler : public Scheduler {
public:
    TimerId after(std::chrono::milliseconds, std::function<void()> work) override
    {
        tasks_.emplace(++next_, std::move(work));
        return next_;
    }
    void cancel(TimerId id) override { tasks_.erase(id); }
    // Runs due work, including work it schedules, a bounded number of times.
    void drain()
    {
        // The bound ends work that keeps scheduling itself again. Extracting the node first takes
        // the running function out of the map, so it may schedule more or cancel its own id
        // without being destroyed while it runs.
        for (int i = 0; i < 64 && !tasks_.empty(); ++i) {
            auto node = tasks_.extract(tasks_.begin());
            node.mapped()();
        }
        tasks_.clear();
    }

private:
    std::map<TimerId, std::function<void()>> tasks_;
    TimerId next_ = 0;
};

// Calls done before check() returns, so the verdict needs neither a thread nor the scheduler, and
// the same input takes the same path each time.
class InlinePasswords : public PasswordChecker {
public:
    void check(PasswordCheck request) override
    {
        request.done(verifyPassword(request.hash, request.password) ? PasswordVerdict::match
                                                                    : PasswordVerdict::mismatch);
    }
};

// Keeps no output, only its total size. The total never goes down, so to the session this is a
// peer that reads nothing, and long inputs can reach the configured output limit. With nothing to
// flush, both ways of closing just set the flag.
class CountingTransport : public Transport {
public:
    using Transport::send;
    void send(std::span<const std::string_view> pieces) override
    {
        for (const std::string_view piece : pieces) {
            queued_ += piece.size();
        }
    }
    std::size_t queuedBytes() const override { return queued_; }
    void closeAfterFlush() override { closed = true; }
    void abort() override { closed = true; }
    bool closed = false;

private:
    std::size_t queued_ = 0;
};

// Built once per process and shared by all inputs, since parsing and hashing for each would slow
// the run. User "u" has devices 200-209, user "a" is the admin; both have the password that
// loginFrame sends.
const Config& config()
{
    static const Config c = [] {
        setLogLevel(LogLevel::off);
        std::string text = "[server]\nmax_queued_output_bytes = 1048576\n";
        text += "[[user]]\nname = \"u\"\npassword_hash = \"" + hashPassword("p", HashCost::minimal) +
                "\"\ndevices = [\"200-209\"]\n";
        text +=
            "[[user]]\nname = \"a\"\npassword_hash = \"" + hashPassword("p", HashCost::minimal) + "\"\nadmin = true\n";
        text += R"(
[dial_plan]
internal = ["200-299"]
[[dial_plan.route]]
prefix = "0"
trunk = "T1"
[[trunk]]
id = "T1"
far_end = { alert_after = 0, answer_after = 0.1, hang_up_after = 0.2 }
[[phone]]
device = "203"
answer_after = 0
hang_up_after = 0
[[phone]]
device = "204"
busy = true
[[phone]]
device = "206"
forward_to = "203"
)";
        return parseConfig(text);
    }();
    return c;
}

const ListenerConfig& listener()
{
    static const ListenerConfig l;
    return l;
}

std::string loginFrame(bool admin)
{
    mv::csta::StartApplicationSession s;
    s.applicationID = "fuzz";
    s.login = mv::csta::LoginInfo{admin ? "a" : "u", mv::csta::SecretString("p"), "MV1-2"};
    s.requestedProtocolVersions = {std::string(mv::csta::kCstaNamespace)};
    std::string out;
    (void)mv::csta::encodeFrame(1, s, out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const Config& c = config();
    QueueScheduler scheduler;
    InlinePasswords passwords;
    Switch sw(c, scheduler, passwords);
    CountingTransport transport;
    auto session = std::make_shared<Session>(sw, transport, "127.0.0.1:1", listener());
    session->start();
    mv::csta::FrameDecoder frames(c.limits.maxFrameBytes);

    // Looks at `closed` before each frame, because handling one frame may close the transport and
    // the frames behind it must then not reach the session. An incomplete frame ends the loop, and
    // the decoder outlives the call.
    auto feed = [&](std::string_view input) {
        while (!transport.closed) {
            auto frame = frames.next(input);
            if (!frame) {
                break;
            }
            session->onFrame(frame->invokeId, std::string_view(frame->body.data(), frame->body.size()));
        }
        if (frames.failed() && !transport.closed) {
            session->onProtocolError(frames.errorText());
        }
    };
    // Bit 1 counts only together with bit 0: a first byte of 1 logs in as "u", 3 as "a", while 2
    // starts without a login.
    if (data[0] & 1) {
        feed(loginFrame((data[0] & 2) != 0));
    }
    feed(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    // Runs the waiting work while the session is still attached; only then does the transport go.
    scheduler.drain();
    session->onTransportClosed();
    return 0;
}
