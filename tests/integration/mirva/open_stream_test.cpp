// Opening a stream: the confirmation, every way it can fail, and what goes
// out on the wire.
#include <atomic>

#include <gtest/gtest.h>

#include "client_helpers.h"
#include "scripted_server.h"

namespace mirva::test {
namespace {

// Checks both ends of a good open: the client's confirmation event first, then the request as the
// script received it. The invoke ID 0xABCDEF0123 needs 40 bits, so a cut to 32 bits would come
// back as 0xCDEF0123 and fail the comparison.
TEST(OpenStream, ConfirmsWithTheInvokeIdAndSendsTheLogin)
{
    // Filled by the script through a reference capture, so it is read after server.join() has
    // returned. It is declared before the server and therefore outlives it.
    csta::StartApplicationSession seen;
    ScriptedServer server([&](Peer& peer) {
        seen = peer.acceptSession();
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));

    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Lab", 0xABCDEF0123ULL), MV_OK);
    EXPECT_NE(handle, 0u);
    auto event = waitForEvent(handle);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.acs_handle, handle);
    EXPECT_EQ((*event)->header.event_class, MV_CLASS_STREAM_CONFIRMATION);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_OPEN_STREAM);
    EXPECT_EQ((*event)->body.stream_confirmation.invoke_id, 0xABCDEF0123ULL);
    EXPECT_STREQ((*event)->body.stream_confirmation.u.open_stream.api_version, "MV1-2");
    // The abort has to come before the join: the script ends in waitForClose(), and nothing else
    // in this test asks the client to close.
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    ASSERT_TRUE(server.join());

    EXPECT_EQ(seen.applicationID, "MIRVA Sample");
    // login is tested before it is dereferenced below; a request without one ends the test here.
    ASSERT_TRUE(seen.login);
    EXPECT_EQ(seen.login->userName, "alice");
    EXPECT_EQ(seen.login->password.reveal(), "secret");
    EXPECT_EQ(seen.login->apiVersion, "MV1-2");
    ASSERT_EQ(seen.requestedProtocolVersions.size(), 1u);
    EXPECT_EQ(seen.requestedProtocolVersions[0], csta::kCstaNamespace);
}

// One way for the server to turn the session down, paired with the library error that the
// application must then see.
struct Refusal {
    const char* name;
    csta::SessionError error;
    MvErrorCode_t expected;
    // GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
    // failure message instead of the raw bytes of the struct.
    friend void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }
};

class OpenRefused : public ::testing::TestWithParam<Refusal> {};

// The server answers the session start with the case's error. openStream() still returns MV_OK,
// because the refusal arrives later as an event that carries the caller's invoke ID, 77.
TEST_P(OpenRefused, GivesTheStreamFailureConfirmation)
{
    ScriptedServer server([&](Peer& peer) {
        auto [id, start] = peer.expect<csta::StartApplicationSession>();
        // The response goes back under the ID taken from the request, which is how the two are
        // paired.
        peer.send(id, csta::StartApplicationSessionNegResponse{GetParam().error});
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));

    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Lab", 77), MV_OK);
    auto event = waitForEvent(handle);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_class, MV_CLASS_STREAM_CONFIRMATION);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_STREAM_FAILURE);
    EXPECT_EQ((*event)->body.stream_confirmation.invoke_id, 77u);
    EXPECT_EQ((*event)->body.stream_confirmation.u.failure.error, GetParam().expected);
    // Nothing follows a failure.
    EXPECT_FALSE(waitForEvent(handle, 300ms));
    // The handle outlives the failed open, so it still has to be aborted, and the abort reports
    // success.
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

// The last argument names each case after its row, which gives for example
// Refusals/OpenRefused.GivesTheStreamFailureConfirmation/BadLogin. GoogleTest needs these names to
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Refusals, OpenRefused,
    ::testing::Values(
        Refusal{"BadLogin", csta::SessionError::invalidApplicationInfo, MV_ERR_LOGIN_REFUSED},
        Refusal{"BadVersion", csta::SessionError::requestedProtocolVersionNotSupported, MV_ERR_VERSION_REFUSED},
        Refusal{"SessionLimit", csta::SessionError::sessionLimitReached, MV_ERR_SESSION_LIMIT},
        Refusal{"BadContext", csta::SessionError::nonSupportedApplicationContext, MV_ERR_APPLICATION_REFUSED}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Uses a port from unusedPort() and no scripted server. The connection error is not a return value
// of openStream(): the call gives MV_OK and the failure follows as an event.
TEST(OpenStream, UnreachableServerFailsTheOpen)
{
    ServerFile file(ServerFile::entry("Nowhere", unusedPort()));
    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Nowhere", 5), MV_OK);
    auto event = waitForEvent(handle);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_STREAM_FAILURE);
    EXPECT_EQ((*event)->body.stream_confirmation.u.failure.error, MV_ERR_SERVER_UNREACHABLE);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
}

// The script reads the request before it closes, so the connection was up by then. That is why the
// expected error is MV_ERR_CONNECTION_LOST and not MV_ERR_SERVER_UNREACHABLE.
TEST(OpenStream, ServerClosingBeforeAnsweringFailsTheOpen)
{
    ScriptedServer server([&](Peer& peer) {
        peer.expect<csta::StartApplicationSession>();
        peer.close();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Lab", 5), MV_OK);
    auto event = waitForEvent(handle);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_STREAM_FAILURE);
    EXPECT_EQ((*event)->body.stream_confirmation.u.failure.error, MV_ERR_CONNECTION_LOST);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
}

// The name is missing from the server file, so the call itself returns the error and no event is
// awaited. No server runs on the port given for "Lab", and there is no stream to abort afterwards.
TEST(OpenStream, UnknownServerIsRefusedAtOnce)
{
    ServerFile file(ServerFile::entry("Lab", 1));
    ACSHandle_t handle = 0;
    EXPECT_EQ(openStream(handle, "Elsewhere"), MV_E_UNKNOWN_SERVER);
}

// On a trusted link the script speaks first: it sends a system status, takes the client's answer,
// then expects a SystemRegister where other tests expect a StartApplicationSession. The monitor
// request is served by hand after that, since openAndMonitor() needs it.
TEST(OpenStream, TrustedLinkAnswersSystemStatusAndRegistersWithoutLogin)
{
    bool registered = false;
    ScriptedServer server([&](Peer& peer) {
        peer.send(1, csta::SystemStatus{csta::SystemStatusValue::normal});
        auto received = peer.receive();
        // A failing ASSERT inside the script returns from the lambda, not from the test.
        // `registered` then stays false and the last check fails as well.
        ASSERT_TRUE(received);
        EXPECT_EQ(received->invokeId, 1);
        EXPECT_TRUE(std::holds_alternative<csta::SystemStatusResponse>(received->message));
        auto [id, reg] = peer.expect<csta::SystemRegister>();
        // systemStatus is optional; a request that leaves it out counts as not registered.
        registered = reg.systemStatus.value_or(false);
        peer.send(id, csta::SystemRegisterResponse{"reg-1"});
        auto [mid, monitor] = peer.expect<csta::MonitorStart>();
        EXPECT_EQ(monitor.deviceObject, "201");
        peer.send(mid, csta::MonitorStartResponse{"m1", std::nullopt});
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Trusted", server.port(), "link = \"trusted\""));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(openAndMonitor(handle, "Trusted"));
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
    // Read after the join, when the script can no longer write it.
    EXPECT_TRUE(registered);
}

// The monitor request is made right after openStream(), before any event has been read. The script
// takes MonitorStart after it has answered the session start, and the application must see the two
// confirmations in that same order.
TEST(OpenStream, RequestsMadeBeforeTheConfirmationWaitForTheSession)
{
    ScriptedServer server([&](Peer& peer) {
        auto [id, start] = peer.expect<csta::StartApplicationSession>();
        peer.send(id, csta::StartApplicationSessionPosResponse{"s", std::string(csta::kCstaNamespace), 180});
        auto [mid, monitor] = peer.expect<csta::MonitorStart>();
        peer.send(mid, csta::MonitorStartResponse{"m1", std::nullopt});
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Lab"), MV_OK);
    DeviceID_t device{};
    CSTAMonitorFilter_t filter{};
    // MV_OK here means that the request was accepted, although the open has not been confirmed to
    // the application yet.
    ASSERT_EQ(cstaMonitorDevice(handle, 9, deviceField(device, "201"), &filter, nullptr), MV_OK);
    auto open = waitForEvent(handle);
    ASSERT_TRUE(open);
    EXPECT_EQ((*open)->header.event_type, MV_CONF_OPEN_STREAM);
    auto monitor = waitForEvent(handle);
    ASSERT_TRUE(monitor);
    EXPECT_EQ((*monitor)->header.event_type, MV_CONF_MONITOR);
    EXPECT_EQ((*monitor)->body.call_confirmation.invoke_id, 9u);
    // The library hands out its own numeric cross reference, unlike the text "m1" on the wire;
    // zero would mean that none was assigned.
    EXPECT_NE((*monitor)->body.call_confirmation.u.monitor.monitor_xref, 0);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

// The session is granted for two seconds and each reset is answered with two more. Waiting for a
// second reset shows that the client arms its timer again after an answer, not just once after the
// open.
TEST(OpenStream, KeepsTheSessionAliveBeforeItsTimeRunsOut)
{
    // Atomic because the script counts up while the message loop's condition reads it.
    std::atomic<int> resets{0};
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSession(2);  // two seconds: a reset must come within one
        for (int i = 0; i < 2; ++i) {
            auto [id, reset] = peer.expect<csta::ResetApplicationSessionTimer>(5s);
            EXPECT_EQ(reset.sessionID, "session-1");
            peer.send(id, csta::ResetApplicationSessionTimerPosResponse{2});
            ++resets;
        }
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Lab"), MV_OK);
    auto open = waitForEvent(handle);
    ASSERT_TRUE(open);
    // Events are delivered while messages are pumped, so the wait runs the message loop instead of
    // sleeping. The loop may also end by its 20 second limit, which is why the count is checked
    // again at the end.
    winlayer::RunMessageLoopUntil([&] { return resets == 2; }, 20s);
    // No failure came while the server answered.
    EXPECT_FALSE(waitForEvent(handle, 100ms));
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
    EXPECT_EQ(resets, 2);
}

}  // namespace
}  // namespace mirva::test
