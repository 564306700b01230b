// The switch's monitor lists: events reach every live monitor of a device in
// the order the monitors started, whichever monitors and sessions end in
// between, including a session cut off while an event is going out.

#include "session_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvern::test {
namespace {

class SwitchMonitors : public ::testing::Test {
protected:
    using Desk = SessionHarness::Desk;
    Desk& login() { return harness_.login(); }
    std::string monitor(Desk& desk, const std::string& device) { return harness_.monitor(desk, device); }
    void stop(Desk& desk, const std::string& crossRef) { harness_.stopMonitor(desk, crossRef); }
    void ring(const std::string& device) { harness_.ring(device); }
    std::vector<std::string> monitorsInStatus() const { return harness_.monitorsInStatus(); }

    // Each Delivered frame is a few hundred bytes, so a stalled session
    // passes the 64 KiB output limit after a few hundred events.
    SessionHarness harness_{"max_queued_output_bytes = 65536\nmax_monitors_per_session = 10000"};
};

TEST_F(SwitchMonitors, EventsFollowStartOrderAcrossStopsAndNewMonitors)
{
    Desk& desk = login();
    std::vector<std::string> ids;
    ids.reserve(10);
    for (int i = 0; i < 10; ++i) {
        ids.push_back(monitor(desk, "201"));
    }
    // More than half of the list ends, so its holes are closed.
    for (int i : {1, 2, 4, 5, 6, 8}) {
        stop(desk, ids[static_cast<std::size_t>(i)]);
    }
    const std::string late = monitor(desk, "201");
    ring("201");
    EXPECT_EQ(desk.transport.deliveredCrossRefs(), (std::vector<std::string>{ids[0], ids[3], ids[7], ids[9], late}));
    // Monitors that moved up when the holes closed still end by their own ID.
    stop(desk, ids[3]);
    stop(desk, late);
    desk.transport.frames.clear();
    ring("201");
    EXPECT_EQ(desk.transport.deliveredCrossRefs(), (std::vector<std::string>{ids[0], ids[7], ids[9]}));
}

TEST_F(SwitchMonitors, EndingASessionTakesExactlyItsOwnMonitors)
{
    Desk& many = login();
    Desk& other = login();
    const std::string first = monitor(other, "201");
    for (int i = 0; i < 1000; ++i) {
        monitor(many, i % 2 == 0 ? "201" : "202");
    }
    const std::string last = monitor(other, "201");
    many.session->endByServer(true, "test");
    EXPECT_EQ(monitorsInStatus(), (std::vector<std::string>{first, last}));
    EXPECT_TRUE(harness_.core().watches("201"));
    EXPECT_FALSE(harness_.core().watches("202"));
    ring("201");
    ring("202");
    EXPECT_EQ(other.transport.deliveredCrossRefs(), (std::vector<std::string>{first, last}));
}

TEST_F(SwitchMonitors, SessionCutOffMidEventLeavesTheOthersServed)
{
    Desk& before = login();
    Desk& stalled = login();
    Desk& after = login();
    const std::string a = monitor(before, "201");
    std::vector<std::string> cut;
    cut.reserve(300);
    for (int i = 0; i < 300; ++i) {
        cut.push_back(monitor(stalled, "201"));
    }
    const std::string c = monitor(after, "201");
    stalled.transport.stalled = true;
    // The stalled session passes its output limit part way through its
    // own monitors.
    ring("201");
    EXPECT_TRUE(stalled.transport.closed);
    EXPECT_LT(stalled.transport.deliveredCrossRefs().size(), cut.size());
    EXPECT_EQ(before.transport.deliveredCrossRefs(), std::vector<std::string>{a});
    EXPECT_EQ(after.transport.deliveredCrossRefs(), std::vector<std::string>{c});
    EXPECT_EQ(monitorsInStatus(), (std::vector<std::string>{a, c}));
    ring("201");
    EXPECT_EQ(after.transport.deliveredCrossRefs(), (std::vector<std::string>{c, c}));
}

// A session with more monitors than one loop turn takes is retired over
// several turns; meanwhile its monitors get no events and are not listed.
TEST_F(SwitchMonitors, BigSessionIsRetiredOverLoopTurns)
{
    Desk& big = login();
    Desk& other = login();
    for (int i = 0; i < 5000; ++i) {
        monitor(big, i % 2 == 0 ? "201" : "202");
    }
    const std::string mine = monitor(other, "201");
    big.transport.frames.clear();
    big.session->endByServer(true, "test");
    EXPECT_EQ(monitorsInStatus(), std::vector<std::string>{mine});
    ring("201");
    EXPECT_TRUE(big.transport.deliveredCrossRefs().empty());
    EXPECT_EQ(other.transport.deliveredCrossRefs(), std::vector<std::string>{mine});

    int turns = 0;
    harness_.scheduler().runNextTurns([&] { ++turns; });
    EXPECT_GT(turns, 0);
    EXPECT_TRUE(harness_.core().watches("201"));
    EXPECT_FALSE(harness_.core().watches("202"));
    ring("201");
    EXPECT_EQ(other.transport.deliveredCrossRefs(), (std::vector<std::string>{mine, mine}));
}

}  // namespace
}  // namespace halvern::test
