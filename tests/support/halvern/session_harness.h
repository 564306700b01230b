#pragma once

// The switch's sessions in process, without sockets: a transport that keeps
// what it is sent, a scheduler that only queues, and password checks done
// at once. For tests and benchmarks of the switch's bookkeeping.

#include "config.h"
#include "scheduler.h"
#include "session.h"
#include "switch.h"
#include "transport.h"

#include <csta/csta.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halvern::test {

// Queues work; timers never fire, and work for the next loop turn (no
// delay) runs when asked.
class QueueingScheduler : public Scheduler {
public:
    TimerId after(std::chrono::milliseconds delay, std::function<void()> work) override;
    void cancel(TimerId id) override;
    // Runs the work due at the next loop turn, and the work that schedules
    // in turn, until none is left; calls `turn` after each piece.
    void runNextTurns(const std::function<void()>& turn = {});
    // Runs the timers queued now that are due within `upTo`, as if that much
    // time had passed; the work they queue waits for the next call.
    void runTimersWithin(std::chrono::milliseconds upTo);
    // Work queued and not yet run, timers included.
    std::size_t pending() const { return tasks_.size(); }

private:
    struct Task {
        std::chrono::milliseconds delay;
        std::function<void()> work;
    };
    std::map<TimerId, Task> tasks_;
    TimerId next_ = 0;
};

class InlinePasswordChecker : public PasswordChecker {
public:
    void check(PasswordCheck request) override;
};

// Keeps every frame; a stalled one never drains, so its output piles up
// until the switch cuts the session off.
class RecordingTransport : public Transport {
public:
    using Transport::send;
    void send(std::span<const std::string_view> pieces) override;
    std::size_t queuedBytes() const override { return queued_; }
    void closeAfterFlush() override { closed = true; }
    void abort() override { closed = true; }

    // The cross-reference IDs of the Delivered events sent, in order.
    std::vector<std::string> deliveredCrossRefs() const;

    std::vector<std::string> frames;
    bool stalled = false;
    bool keepFrames = true;
    bool closed = false;

private:
    std::size_t queued_ = 0;
};

// A switch and the desks logged in to it as user "u" (password "p").
class SessionHarness {
public:
    struct Desk {
        RecordingTransport transport;
        std::shared_ptr<Session> session;
    };

    // `extraServerSettings`: lines for the [server] table.
    explicit SessionHarness(std::string_view extraServerSettings = {});

    Switch& core() { return switch_; }
    QueueingScheduler& scheduler() { return scheduler_; }
    Desk& login();
    // Sends the login of "u" from 127.0.0.1 and leaves it wherever it stands.
    Desk& startLogin();
    // The new monitor's cross-reference ID, or "(refused)".
    std::string monitor(Desk& desk, const std::string& device);
    void stopMonitor(Desk& desk, const std::string& crossRef);
    // A Delivered event at `device`, as the call model would report it.
    void ring(const std::string& device);
    // The cross-reference IDs in the switch's status report.
    std::vector<std::string> monitorsInStatus() const;

private:
    Config config_;
    QueueingScheduler scheduler_;
    InlinePasswordChecker passwords_;
    ListenerConfig listener_;
    Switch switch_;
    std::vector<std::unique_ptr<Desk>> desks_;
};

}  // namespace halvern::test
