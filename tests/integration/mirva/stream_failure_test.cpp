// Everything that ends a running stream gives exactly one stream failure
// event with the library's reason, and then nothing more.
#include <atomic>
#include <functional>

#include <gtest/gtest.h>

#include "client_helpers.h"
#include "scripted_server.h"

namespace mirva::test {
namespace {

// Gives the four bytes of a frame length, highest first: 2 * 1024 * 1024 is 0x00200000 and becomes
// 00 20 00 00. The braces build the string from a list of characters, which keeps the zero bytes;
// a C string would end at the first of them.
std::string bigEndian(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// One way to end a running stream: what the server does, and the error the application must be
// given for it.
struct FailureCase {
    const char* name;
    std::function<void(Peer&)> script;  // runs once session and monitor are up
    MvErrorCode_t expected;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

// Raw frames show how the length counts: 12 covers its own four bytes, the four ID characters and
// "<a/>". So a length of 4 is less than the header of 8. The oversized frame announces 2 MiB but
// sends a few bytes, so the client must judge by the length without waiting for the rest.
const FailureCase kFailures[] = {
    {"MalformedXml", [](Peer& peer) { peer.sendXml(9999, "<DeliveredEvent><monitorCrossRefID>x</Deliv"); },
     MV_ERR_PROTOCOL},
    {"NotXmlAtAll", [](Peer& peer) { peer.sendXml(9999, "hello, world"); }, MV_ERR_PROTOCOL},
    {"OversizedFrame", [](Peer& peer) { peer.sendRaw(bigEndian(2u * 1024 * 1024) + "9999<a/>"); }, MV_ERR_PROTOCOL},
    {"LengthBelowHeader", [](Peer& peer) { peer.sendRaw(bigEndian(4) + "9999"); }, MV_ERR_PROTOCOL},
    {"InvokeIdNotDigits", [](Peer& peer) { peer.sendRaw(bigEndian(12) + "99x9<a/>"); }, MV_ERR_PROTOCOL},
    {"TooManyUnusableEventsInARow",
     [](Peer& peer) {
         // One such event costs itself only (see the dialect corpus); a run
         // of them ends the stream.
         for (std::size_t i = 0; i < 32; ++i) {
             // Well-formed XML that carries nothing but the cross reference, so the event names
             // neither a connection nor a device.
             peer.sendXml(9999, "<HeldEvent xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\">"
                                "<monitorCrossRefID>xref-1</monitorCrossRefID></HeldEvent>");
         }
     },
     MV_ERR_PROTOCOL},
    {"PeerVanishesMidFrame",
     [](Peer& peer) {
         // Announces 400 bytes and closes after a few. The missing rest counts as a lost
         // connection, not as a protocol error.
         peer.sendRaw(bigEndian(400) + "9999<CallClearedEvent xmlns=");
         peer.close();
     },
     MV_ERR_CONNECTION_LOST},
    {"ConferenceTooLargeForARecord",
     [](Peer& peer) {
         csta::ConferencedEvent event;
         event.monitorCrossRefID = "xref-1";
         event.primaryOldCall.callID = "c1";
         event.conferencingDevice = csta::EventDevice::known("201");
         event.addedParty = csta::EventDevice::known("300");
         event.cause = csta::EventCause::conference;
         for (int i = 0; i < 465; ++i) {  // one more than a 16-bit event size can hold
             csta::ConnectionID party;
             party.callID = "c1";
             // Gives each party its own device, from "1000" to "1464".
             party.deviceID = std::to_string(1000 + i);
             event.conferenceConnections.push_back({party, std::nullopt, std::nullopt});
         }
         peer.sendEvent(event);
     },
     MV_ERR_PROTOCOL},
    {"ConnectionClosed", [](Peer& peer) { peer.close(); }, MV_ERR_CONNECTION_LOST},
    {"SessionStoppedByServer",
     [](Peer& peer) {
         // A request from the server, so the client has to answer it under the same invoke ID, 5,
         // although the stream is about to end.
         peer.send(5, csta::StopApplicationSession{"session-1", csta::SessionEndReason::normal});
         auto answer = peer.receive();
         ASSERT_TRUE(answer);
         EXPECT_EQ(answer->invokeId, 5);
         EXPECT_TRUE(std::holds_alternative<csta::StopApplicationSessionPosResponse>(answer->message));
     },
     MV_ERR_SESSION_ENDED},
    {"SwitchDisabled",
     [](Peer& peer) {
         // The status is acknowledged like any other; the value `disabled` is what then ends the
         // stream.
         peer.send(6, csta::SystemStatus{csta::SystemStatusValue::disabled});
         auto answer = peer.receive();
         ASSERT_TRUE(answer);
         EXPECT_TRUE(std::holds_alternative<csta::SystemStatusResponse>(answer->message));
     },
     MV_ERR_SERVER_DISABLED},
};

class StreamFailure : public ::testing::TestWithParam<FailureCase> {};

// The script of the case starts after session and monitor are up, so the failure hits a running
// stream. It is an unsolicited event, unlike a failed open, which comes as a confirmation.
TEST_P(StreamFailure, GivesOneFailureEventAndThenNothing)
{
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        GetParam().script(peer);
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(openAndMonitor(handle, "Lab"));

    auto event = waitForEvent(handle);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_class, MV_CLASS_STREAM_UNSOLICITED);
    EXPECT_EQ((*event)->header.event_type, MV_EV_STREAM_FAILED);
    EXPECT_EQ((*event)->body.stream_unsolicited.error, GetParam().expected);

    // A second failure event, or a late event from the script, would show up in this pause.
    EXPECT_FALSE(waitForEvent(handle, 200ms));
    DeviceID_t device{};
    CSTAMonitorFilter_t filter{};
    // The handle still exists after the failure, but requests on it are refused by return value
    // until it is aborted.
    EXPECT_EQ(cstaMonitorDevice(handle, 1, deviceField(device, "201"), &filter, nullptr), MV_E_STREAM_FAILED);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

INSTANTIATE_TEST_SUITE_P(Failures, StreamFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The session lasts one second and the client's reset gets no answer. The connection stays open
// meanwhile, so the error must be MV_ERR_SESSION_EXPIRED and not a lost connection.
TEST(StreamFailure, UnansweredKeepAliveExpiresTheSession)
{
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSession(1);
        auto [id, reset] = peer.expect<csta::ResetApplicationSessionTimer>(10s);
        (void)id;
        // Never answered.
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Lab"), MV_OK);
    auto open = waitForEvent(handle);
    ASSERT_TRUE(open);
    // Makes sure that the open succeeded, so that the next event is a failure of the running
    // session.
    ASSERT_EQ((*open)->header.event_type, MV_CONF_OPEN_STREAM);
    auto failure = waitForEvent(handle);
    ASSERT_TRUE(failure);
    EXPECT_EQ((*failure)->header.event_type, MV_EV_STREAM_FAILED);
    EXPECT_EQ((*failure)->body.stream_unsolicited.error, MV_ERR_SESSION_EXPIRED);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

// In contrast to the cases above, a request of an unknown type costs only itself: the client
// answers it with an error of category operation and keeps the stream.
TEST(StreamFailure, UnknownServerRequestIsAnsweredWithAnErrorAndTheStreamGoesOn)
{
    // Set by the script and polled by the message loop's condition, hence atomic.
    std::atomic<bool> answered{false};
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        peer.sendXml(33, "<FrobnicateDevice xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\"/>");
        auto answer = peer.receive();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->invokeId, 33);
        const auto* error = std::get_if<csta::CSTAErrorCode>(&answer->message);
        // Stops the script before the next line would dereference a null pointer.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->category, csta::ErrorCategory::operation);
        // Reached only if the ASSERTs above held. Otherwise the flag stays false, the loop below
        // runs to its limit and the test fails there too.
        answered = true;
        peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    ACSHandle_t handle = 0;
    ASSERT_TRUE(openAndMonitor(handle, "Lab"));
    winlayer::RunMessageLoopUntil([&] { return answered.load(); }, 30s);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(waitForEvent(handle, 100ms));  // no failure
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

}  // namespace
}  // namespace mirva::test
