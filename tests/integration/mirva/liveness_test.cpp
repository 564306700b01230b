// A switch that stops answering with its connection still up is noticed
// within the server entry's liveness timeout, on both kinds of link; one that
// answers the library's probes keeps its stream; and an application that
// stops reading is never taken for a dead switch.
#include <gtest/gtest.h>

#include "client_helpers.h"
#include "scripted_server.h"

namespace mirva::test {
namespace {

enum class Link { session, trusted };

// Brings the link up and its monitor; the cross-reference ID is "xref-1".
void openLink(Peer& peer, Link link)
{
    if (link == Link::session) {
        peer.acceptSessionAndMonitor();
        return;
    }
    peer.send(1, csta::SystemStatus{csta::SystemStatusValue::normal});
    peer.expect<csta::SystemStatusResponse>();
    auto [reg, request] = peer.expect<csta::SystemRegister>();
    (void)request;
    peer.send(reg, csta::SystemRegisterResponse{"r"});
    auto [id, start] = peer.expect<csta::MonitorStart>();
    (void)start;
    peer.send(id, csta::MonitorStartResponse{"xref-1", std::nullopt});
}

std::string entryFor(Link link, std::uint16_t port)
{
    const std::string liveness = "liveness_timeout = 1";
    return ServerFile::entry("Lab", port, link == Link::trusted ? liveness + "\nlink = \"trusted\"" : liveness);
}

// Answers each probe of the link; returns the number answered.
int answerProbes(Peer& peer, Link link, bool answer)
{
    int probes = 0;
    while (auto received = peer.receive(10s)) {
        ++probes;
        if (!answer) {
            continue;
        }
        if (link == Link::session && std::holds_alternative<csta::ResetApplicationSessionTimer>(received->message)) {
            peer.send(received->invokeId, csta::ResetApplicationSessionTimerPosResponse{180});
        } else if (link == Link::trusted && std::holds_alternative<csta::SystemStatus>(received->message)) {
            peer.send(received->invokeId, csta::SystemStatusResponse{});
        }
    }
    return probes;
}

class Liveness : public ::testing::TestWithParam<Link> {};

TEST_P(Liveness, SwitchThatStopsAnsweringFailsTheStream)
{
    const Link link = GetParam();
    std::atomic<int> probes{0};
    ScriptedServer server([&](Peer& peer) {
        openLink(peer, link);
        probes = answerProbes(peer, link, false);
    });
    ServerFile file(entryFor(link, server.port()));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(openAndMonitor(handle, "Lab"));
    auto failure = waitForEvent(handle, 10s);
    ASSERT_TRUE(failure) << "a silent switch was never noticed";
    EXPECT_EQ((*failure)->header.event_type, MV_EV_STREAM_FAILED);
    EXPECT_EQ((*failure)->body.stream_unsolicited.error, MV_ERR_CONNECTION_LOST);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
    EXPECT_GE(probes.load(), 1) << "the stream failed without asking first";
}

TEST_P(Liveness, SwitchThatAnswersProbesKeepsTheStream)
{
    const Link link = GetParam();
    std::atomic<int> probes{0};
    ScriptedServer server([&](Peer& peer) {
        openLink(peer, link);
        probes = answerProbes(peer, link, true);
    });
    ServerFile file(entryFor(link, server.port()));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(openAndMonitor(handle, "Lab"));
    // Three liveness timeouts of silence but for the probes' answers.
    EXPECT_FALSE(waitForEvent(handle, 3s));
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
    EXPECT_GE(probes.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(Links, Liveness, ::testing::Values(Link::session, Link::trusted),
                         [](const auto& link) { return link.param == Link::session ? "Session" : "Trusted"; });

// The switch sends more events than the receive queue holds, so the library
// stops reading; then it says nothing. The application reads nothing for
// three liveness timeouts, then everything.
TEST(LivenessWhilePaused, ApplicationThatStopsReadingIsNotTakenForADeadSwitch)
{
    constexpr int kEvents = 300;
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        for (int i = 0; i < kEvents; ++i) {
            csta::DeliveredEvent e;
            e.monitorCrossRefID = "xref-1";
            e.connection.callID = std::to_string(i + 1);
            e.connection.deviceID = "201";
            e.alertingDevice = csta::EventDevice::known("201");
            e.callingDevice = csta::EventDevice::known("202");
            e.calledDevice = csta::EventDevice::known("201");
            e.localConnectionInfo = csta::LocalConnectionState::alerting;
            e.cause = csta::EventCause::newCall;
            peer.sendEvent(e);
        }
        answerProbes(peer, Link::session, true);
    });
    ServerFile file(entryFor(Link::session, server.port()));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(openAndMonitor(handle, "Lab"));
    std::this_thread::sleep_for(3s);
    int delivered = 0;
    while (auto event = waitForEvent(handle, 2s)) {
        ASSERT_NE((*event)->header.event_type, MV_EV_STREAM_FAILED)
            << "error " << (*event)->body.stream_unsolicited.error << " after " << delivered << " events";
        if ((*event)->header.event_type == MV_EV_DELIVERED) {
            ++delivered;
        }
    }
    EXPECT_EQ(delivered, kEvents);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

}  // namespace
}  // namespace mirva::test
