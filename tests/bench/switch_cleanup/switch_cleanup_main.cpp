// Prints, for sessions of 20,000 and 200,000 monitors, the longest the
// switch's loop is held while such a session ends (the end itself, then each
// loop turn of the cleanup it leaves), with the monitors on one device or on
// a device each, and the cost of a MonitorStop on a device that many
// monitors watch. Every other session waits that long.

#include "log.h"
#include "session_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using halvern::test::SessionHarness;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string deviceFor(bool oneDevice, std::size_t i) { return oneDevice ? "201" : std::to_string(10000 + i % 90000); }

struct Figures {
    double longestTurnMs = 0;  // the longest the switch's loop is held
    double totalMs = 0;
    int turns = 0;                // loop turns after the one that ended the session
    double stopMicroseconds = 0;  // per MonitorStop, the device watched by all
};

Figures measure(std::size_t monitors, bool oneDevice)
{
    SessionHarness harness("max_monitors_per_session = 1000000");
    SessionHarness::Desk& bystander = harness.login();
    harness.monitor(bystander, "201");
    SessionHarness::Desk& big = harness.login();
    big.transport.keepFrames = false;
    std::vector<std::string> crossRefs;
    crossRefs.reserve(monitors);
    for (std::size_t i = 0; i < monitors; ++i) {
        crossRefs.push_back(harness.monitor(big, deviceFor(oneDevice, i)));
    }

    Figures f;
    // MonitorStop of the last 1,000, newest first: the far end of the list.
    constexpr std::size_t kStops = 1000;
    auto start = Clock::now();
    for (std::size_t i = 0; i < kStops; ++i) {
        harness.stopMonitor(big, crossRefs[monitors - 1 - i]);
    }
    f.stopMicroseconds = millisecondsSince(start) * 1000.0 / kStops;

    // The end itself, then each loop turn of cleanup it leaves behind.
    start = Clock::now();
    big.session->endByServer(true, "benchmark");
    f.longestTurnMs = millisecondsSince(start);
    f.totalMs = f.longestTurnMs;
    start = Clock::now();
    harness.scheduler().runNextTurns([&] {
        const double ms = millisecondsSince(start);
        f.longestTurnMs = std::max(f.longestTurnMs, ms);
        f.totalMs += ms;
        ++f.turns;
        start = Clock::now();
    });
    return f;
}

}  // namespace

int main()
{
    halvern::setLogLevel(halvern::LogLevel::off);
    std::printf("%-9s %-9s %16s %10s %6s %18s\n", "monitors", "devices", "longest turn ms", "total ms", "turns",
                "MonitorStop us");
    for (std::size_t monitors : {std::size_t{20000}, std::size_t{200000}}) {
        for (bool oneDevice : {true, false}) {
            const Figures f = measure(monitors, oneDevice);
            std::printf("%-9zu %-9s %16.2f %10.2f %6d %18.2f\n", monitors, oneDevice ? "one" : "one each",
                        f.longestTurnMs, f.totalMs, f.turns, f.stopMicroseconds);
        }
    }
    return 0;
}
