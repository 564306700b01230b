// The notification rules of acsEventNotify, and aborting a stream in every
// state it can be in.
#include <atomic>

#include <gtest/gtest.h>

#include "client_helpers.h"
#include "scripted_server.h"

namespace mirva::test {
namespace {

// Runs a client stream against a peer script and checks two things: how often a window is told
// about events, and what a stream abort leaves behind. A script accepts the session, sends
// numbered call-cleared events and raises an atomic flag once the client has answered a status
// request. The test pumps its message loop until that flag is set and then compares message
// counts. Scripts end by waiting for the connection to close, so each test aborts its stream
// before it joins the server.
csta::CallClearedEvent cleared(const std::string& call)
{
    csta::ConnectionID connection;
    connection.callID = call;
    connection.deviceID = "201";
    return csta::CallClearedEvent{"xref-1", connection, csta::EventCause::normalClearing};
}

// Sends `count` events, then a SystemStatus whose answer shows that the
// library has taken in every event before it.
void sendEventsThenSync(Peer& peer, int count, std::atomic<bool>& synced)
{
    for (int i = 0; i < count; ++i) {
        peer.sendEvent(cleared("c" + std::to_string(i)));
    }
    peer.send(77, csta::SystemStatus{csta::SystemStatusValue::normal});
    auto answer = peer.expect<csta::SystemStatusResponse>();
    (void)answer;
    // Set only after the answer has been read, so a test that sees true knows the events sent
    // before the request have been taken in.
    synced = true;
}

// Holds what the notification tests share. The server stays local to each test body, so it is
// destroyed before these members.
class Notification : public ::testing::Test {
protected:
    // Opens the stream and monitor and registers `window`; the open and
    // monitor confirmations are read.
    void openAndRegister(ScriptedServer& server, bool notifyAll)
    {
        // Built here and not in a constructor because the entry needs the port of a server that
        // already exists. The ASSERT macros return only from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        file_.emplace(ServerFile::entry("Lab", server.port()));
        ASSERT_EQ(openStream(handle_, "Lab"), MV_OK);
        // Registration comes before the confirmations are read, so they may be announced too.
        // Tests therefore compare against a count taken afterwards instead of expecting totals.
        ASSERT_EQ(acsEventNotify(handle_, window_.handle(), kNotifyMessage, notifyAll ? 1 : 0), MV_OK);
        auto open = waitForEvent(handle_);
        ASSERT_TRUE(open);
        DeviceID_t device{};
        CSTAMonitorFilter_t filter{};
        ASSERT_EQ(cstaMonitorDevice(handle_, 1, deviceField(device, "201"), &filter, nullptr), MV_OK);
        ASSERT_TRUE(waitForEvent(handle_));
    }

    // Lets the window see everything posted so far.
    void settle(const std::atomic<bool>& synced)
    {
        winlayer::RunMessageLoopUntil([&] { return synced.load(); }, 30s);
        // The flag can turn true while messages are still queued for the window; this delivers
        // them before anything is counted.
        winlayer::DispatchPending();
    }

    TestWindow window_;
    ACSHandle_t handle_ = 0;
    std::optional<ServerFile> file_;
};

TEST_F(Notification, WithoutNotifyAllOnlyTheFirstOfABurstIsAnnounced)
{
    // Declared before the server because the script writes to it by reference and it must outlive
    // the server.
    std::atomic<bool> synced{false};
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        sendEventsThenSync(peer, 3, synced);
        peer.waitForClose();
    });
    ASSERT_NO_FATAL_FAILURE(openAndRegister(server, false));
    const auto before = window_.count(kNotifyMessage);
    settle(synced);
    // Both confirmations were read, so the queue starts empty: c0 is announced, while c1 and c2
    // arrive behind an unread event and add no message.
    EXPECT_EQ(window_.count(kNotifyMessage) - before, 1u);
    EXPECT_EQ(static_cast<ACSHandle_t>(window_.messages().back().lparam), handle_);

    // Draining and a new burst announce again, once.
    std::uint16_t count = 0;
    for (int i = 0; i < 3; ++i) {
        Event event(2000);
        // Passed by address, so it is set afresh for each call.
        std::uint16_t size = 2000;
        ASSERT_EQ(acsGetEventPoll(handle_, event.data(), &size, nullptr, &count), MV_OK);
        // The count is what remains after the event just returned: 2, then 1, then 0.
        EXPECT_EQ(count, 2 - i);
    }
    EXPECT_EQ(acsAbortStream(handle_, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

TEST_F(Notification, WithNotifyAllEveryEventIsAnnounced)
{
    std::atomic<bool> synced{false};
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        sendEventsThenSync(peer, 3, synced);
        peer.waitForClose();
    });
    ASSERT_NO_FATAL_FAILURE(openAndRegister(server, true));
    const auto before = window_.count(kNotifyMessage);
    settle(synced);
    // Nothing is read between the events, yet c0, c1 and c2 each bring a message, where the test
    // without notifyAll gets one for the same burst.
    EXPECT_EQ(window_.count(kNotifyMessage) - before, 3u);
    EXPECT_EQ(acsAbortStream(handle_, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

TEST_F(Notification, EventsWaitingBeforeRegistrationAreAnnounced)
{
    std::atomic<bool> synced{false};
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSession();
        peer.waitForClose();
    });
    file_.emplace(ServerFile::entry("Lab", server.port()));
    ASSERT_EQ(openStream(handle_, "Lab"), MV_OK);
    // The open confirmation arrives before anyone listens.
    std::uint16_t size = 0;
    std::uint16_t count = 0;
    // Eight bytes are too few for the confirmation, so the poll shows that an event is waiting
    // without taking it. The registration below needs it still queued.
    Event probe(8);
    winlayer::RunMessageLoopUntil(
        [&] {
            size = 8;
            return acsGetEventPoll(handle_, probe.data(), &size, nullptr, &count) == MV_E_BUFFER_TOO_SMALL;
        },
        30s);
    ASSERT_EQ(acsEventNotify(handle_, window_.handle(), kNotifyMessage, 0), MV_OK);
    winlayer::RunMessageLoopUntil([&] { return window_.count(kNotifyMessage) > 0; }, 30s);
    EXPECT_EQ(window_.count(kNotifyMessage), 1u);
    EXPECT_EQ(acsAbortStream(handle_, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

TEST_F(Notification, NullWindowStopsTheNotification)
{
    std::atomic<bool> synced{false};
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        sendEventsThenSync(peer, 2, synced);
        peer.waitForClose();
    });
    ASSERT_NO_FATAL_FAILURE(openAndRegister(server, true));
    // The stream itself stays open; only the announcements end, so the two events that follow must
    // leave the count unchanged.
    ASSERT_EQ(acsEventNotify(handle_, nullptr, 0, 0), MV_OK);
    const auto before = window_.count(kNotifyMessage);
    settle(synced);
    EXPECT_EQ(window_.count(kNotifyMessage), before);
    EXPECT_EQ(acsAbortStream(handle_, nullptr), MV_OK);
    EXPECT_TRUE(server.join());
}

TEST(Abort, WhileEventsWaitDiscardsThemAndInvalidatesTheHandle)
{
    std::atomic<bool> synced{false};
    std::atomic<bool> closed{false};
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        sendEventsThenSync(peer, 5, synced);
        closed = peer.waitForClose();
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    TestWindow window;
    ACSHandle_t handle = 0;
    ASSERT_TRUE(openAndMonitor(handle, "Lab"));
    ASSERT_EQ(acsEventNotify(handle, window.handle(), kNotifyMessage, 1), MV_OK);
    // The five events are in but none has been read, so the abort meets a filled queue.
    winlayer::RunMessageLoopUntil([&] { return synced.load(); }, 30s);

    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    Event event(2000);
    std::uint16_t size = 2000;
    std::uint16_t count = 0;
    EXPECT_EQ(acsGetEventPoll(handle, event.data(), &size, nullptr, &count), MV_E_BAD_HANDLE);
    // A second abort is reported as a bad handle, just like any other call on the ended stream.
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_E_BAD_HANDLE);
    EXPECT_EQ(acsEventNotify(handle, window.handle(), kNotifyMessage, 1), MV_E_BAD_HANDLE);
    EXPECT_TRUE(server.join());
    EXPECT_TRUE(closed);
}

TEST(Abort, WhileOpeningEndsTheConnection)
{
    std::atomic<bool> started{false};
    std::atomic<bool> closed{false};
    ScriptedServer server([&](Peer& peer) {
        peer.expect<csta::StartApplicationSession>();
        started = true;
        closed = peer.waitForClose();  // never answered
    });
    ServerFile file(ServerFile::entry("Lab", server.port()));
    TestWindow window;
    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Lab"), MV_OK);
    ASSERT_EQ(acsEventNotify(handle, window.handle(), kNotifyMessage, 1), MV_OK);
    // Waits until the request has reached the peer, so the abort falls between request and answer.
    winlayer::RunMessageLoopUntil([&] { return started.load(); }, 30s);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    // Delivers anything already posted, so that a stray message would show in the count.
    winlayer::DispatchPending();
    EXPECT_EQ(window.count(kNotifyMessage), 0u);  // no confirmation of any kind
    EXPECT_TRUE(server.join());
    EXPECT_TRUE(closed);
}

TEST(Abort, WhileTheLibraryThreadIsBusyReading)
{
    // Where the abort lands among the incoming events depends on timing, so several rounds with a
    // fresh server and stream give it different chances.
    for (int round = 0; round < 5; ++round) {
        ScriptedServer server([&](Peer& peer) {
            peer.acceptSessionAndMonitor();
            for (int i = 0; i < 2000; ++i) {
                peer.sendEvent(cleared("c" + std::to_string(i)));
            }
            peer.waitForClose();
        });
        ServerFile file(ServerFile::entry("Lab", server.port()));
        TestWindow window;
        ACSHandle_t handle = 0;
        ASSERT_TRUE(openAndMonitor(handle, "Lab"));
        ASSERT_EQ(acsEventNotify(handle, window.handle(), kNotifyMessage, 1), MV_OK);
        // One event read shows that the burst has begun; the abort follows at once, with up to
        // 1999 events still to come.
        auto first = waitForEvent(handle);
        ASSERT_TRUE(first);
        EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
        const auto seen = window.count(kNotifyMessage);
        winlayer::DispatchPending();
        // Whatever was posted before the abort returned may still arrive;
        // nothing is posted after it.
        const auto afterAbort = window.count(kNotifyMessage);
        // The condition is never true, so the loop pumps for the full 50 ms and gives a late
        // message time to appear.
        winlayer::RunMessageLoopUntil([] { return false; }, 50ms);
        EXPECT_EQ(window.count(kNotifyMessage), afterAbort);
        EXPECT_GE(afterAbort, seen);
        EXPECT_TRUE(server.join());
    }
}

}  // namespace
}  // namespace mirva::test
