// The event descriptor: readable exactly while events wait, for a program
// that waits in its own loop (poll, epoll) instead of a window.
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "client_helpers.h"
#include "scripted_server.h"

namespace mirva::test {
namespace {

csta::CallClearedEvent cleared(int call)
{
    csta::ConnectionID connection;
    connection.callID = "c" + std::to_string(call);
    connection.deviceID = "201";
    return csta::CallClearedEvent{"xref-1", connection, csta::EventCause::normalClearing};
}

// Waits up to `timeout` for the descriptor; true when it is readable.
bool readable(int fd, std::chrono::milliseconds timeout)
{
    // A timeout of 0 makes this a plain check without waiting. POLLIN is tested separately because
    // poll also returns 1 for an error, a hang-up or a closed descriptor.
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(timeout.count())) == 1 && (entry.revents & POLLIN) != 0;
}

// One waiting event, or nothing (MV_E_NO_EVENT).
std::optional<Event> pollOne(ACSHandle_t handle)
{
    // `size` goes in as the room in the buffer. A result other than MV_OK or MV_E_NO_EVENT is
    // recorded as a test failure, but an event is still returned.
    Event event(8000);
    auto size = static_cast<std::uint16_t>(event.size());
    std::uint16_t waiting = 0;
    const auto result = acsGetEventPoll(handle, event.data(), &size, nullptr, &waiting);
    if (result == MV_E_NO_EVENT) {
        return std::nullopt;
    }
    EXPECT_EQ(result, MV_OK);
    return event;
}

// Holds one stream per test; a handle_ of 0 means there is nothing for TearDown() to abort.
class EventDescriptor : public ::testing::Test {
protected:
    // Opens the stream and its monitor, waiting on the descriptor only.
    void open(ScriptedServer& server, std::uint16_t receiveQueue = 50)
    {
        // Built here and not with the fixture because the port is known only once the test has its
        // server. As a member it outlasts open().
        file_.emplace(ServerFile::entry("Lab", server.port()));
        ASSERT_EQ(openStream(handle_, "Lab", 0x1234, 10, receiveQueue), MV_OK);
        ASSERT_EQ(mvEventDescriptor(handle_, &fd_), MV_OK);
        ASSERT_GE(fd_, 0);
        // Both confirmations are read here, each after the descriptor reports it, so a test body
        // starts with neither left in the queue.
        ASSERT_TRUE(readable(fd_, 30s));
        ASSERT_EQ(pollOne(handle_).value()->header.event_type, MV_CONF_OPEN_STREAM);
        DeviceID_t device{};
        ASSERT_EQ(cstaMonitorDevice(handle_, 1, deviceField(device, "201"), nullptr, nullptr), MV_OK);
        ASSERT_TRUE(readable(fd_, 30s));
        ASSERT_EQ(pollOne(handle_).value()->header.event_type, MV_CONF_MONITOR);
    }
    void TearDown() override
    {
        if (handle_ != 0) {
            acsAbortStream(handle_, nullptr);
        }
    }

    ACSHandle_t handle_ = 0;
    int fd_ = -1;
    std::optional<ServerFile> file_;
};

TEST_F(EventDescriptor, StaysReadableWhileEventsWaitAndNotAfterTheLastIsRead)
{
    std::atomic<bool> synced{false};
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        for (int i = 0; i < 3; ++i) {
            peer.sendEvent(cleared(i));
        }
        // This request follows the three events on the same link, so its answer is the sign that
        // the client has got past them. Only then does the test check the descriptor.
        peer.send(77, csta::SystemStatus{csta::SystemStatusValue::normal});
        static_cast<void>(peer.expect<csta::SystemStatusResponse>());
        synced = true;
        peer.waitForClose();
    });
    // A failed ASSERT inside open() returns from open() only; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(open(server));
    EXPECT_FALSE(readable(fd_, 0ms));  // the confirmations are read
    // The events arrive while nobody waits: the descriptor stays readable.
    while (!synced) {
        std::this_thread::yield();
    }
    int again = -1;
    ASSERT_EQ(mvEventDescriptor(handle_, &again), MV_OK);
    EXPECT_EQ(again, fd_);
    // With three events waiting, the descriptor must be readable before each of the three reads,
    // without waiting, and no longer after the third.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(readable(fd_, 0ms)) << "before event " << i;
        ASSERT_TRUE(pollOne(handle_));
    }
    EXPECT_FALSE(readable(fd_, 0ms));
    EXPECT_FALSE(pollOne(handle_));
}

// A thousand events through a queue of 50, waiting in epoll: every one
// arrives, with no sleep and no window.
TEST_F(EventDescriptor, BurstOfAThousandThroughAFullQueueIsReadWithEpoll)
{
    // Twenty times the receive queue of 50, so the burst cannot fit at once and the rest must
    // follow as the reader makes room.
    constexpr int kBurst = 1000;
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        for (int i = 0; i < kBurst; ++i) {
            peer.sendEvent(cleared(i));
        }
        peer.waitForClose(120s);
    });
    ASSERT_NO_FATAL_FAILURE(open(server, 50));
    const int loop = ::epoll_create1(EPOLL_CLOEXEC);
    ASSERT_GE(loop, 0);
    epoll_event interest{};
    // Without EPOLLET the watch is level-triggered: epoll_wait returns at once for as long as the
    // descriptor is readable.
    interest.events = EPOLLIN;
    ASSERT_EQ(::epoll_ctl(loop, EPOLL_CTL_ADD, fd_, &interest), 0);
    int received = 0;
    while (received < kBurst) {
        epoll_event ready{};
        // Thirty seconds without an event, or an error, ends the loop; `received` then stays below
        // 1000 and the last check fails instead of the test hanging.
        if (::epoll_wait(loop, &ready, 1, 30000) != 1) {
            break;
        }
        // Empties the queue on each wake-up, since one wake-up can stand for many events.
        while (auto event = pollOne(handle_)) {
            EXPECT_EQ((*event)->header.event_type, MV_EV_CALL_CLEARED);
            ++received;
        }
    }
    ::close(loop);
    EXPECT_EQ(received, kBurst);
}

// The server closes right after the monitor is accepted, so the next thing to read after the two
// confirmations is the failure, which arrives as an ordinary event.
TEST_F(EventDescriptor, StreamFailureMakesItReadableAndThePollReturnsTheFailure)
{
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        peer.close();
    });
    ASSERT_NO_FATAL_FAILURE(open(server));
    ASSERT_TRUE(readable(fd_, 30s));
    const auto failure = pollOne(handle_);
    ASSERT_TRUE(failure);
    EXPECT_EQ((*failure)->header.event_class, MV_CLASS_STREAM_UNSOLICITED);
    EXPECT_EQ((*failure)->header.event_type, MV_EV_STREAM_FAILED);
}

TEST_F(EventDescriptor, AbortWakesAThreadWaitingOnIt)
{
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        peer.waitForClose();
    });
    ASSERT_NO_FATAL_FAILURE(open(server));
    // Starts at -1 so that it differs from both results of interest: 0 if poll ran out its 60 s, 1
    // if it was woken.
    std::atomic<int> woken{-1};
    std::thread waiter([&] {
        pollfd entry{fd_, POLLIN, 0};
        woken = ::poll(&entry, 1, 60000);
    });
    EXPECT_EQ(acsAbortStream(handle_, nullptr), MV_OK);
    const auto aborted = handle_;
    // Cleared so that TearDown() does not abort the same stream again; the copy serves for the
    // check on the dead handle below.
    handle_ = 0;
    waiter.join();
    // Readable before it was closed, or already closed (POLLNVAL): either
    // way the waiter did not sit out its time.
    EXPECT_EQ(woken.load(), 1);
    int fd = -1;
    EXPECT_EQ(mvEventDescriptor(aborted, &fd), MV_E_BAD_HANDLE);
}

TEST(EventDescriptorArguments, UnknownHandleAndNullPointerAreRefused)
{
    int fd = -1;
    EXPECT_EQ(mvEventDescriptor(0x7777, &fd), MV_E_BAD_HANDLE);
    // No scripted server runs here. The test needs just a valid handle, which openStream() gives
    // without a confirmation having been read, so that the null pointer is the only thing wrong.
    ServerFile file(ServerFile::entry("Nowhere", 1));
    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Nowhere"), MV_OK);
    EXPECT_EQ(mvEventDescriptor(handle, nullptr), MV_E_NULL_ARGUMENT);
    // There is no fixture to clean up in this test, so it aborts the stream itself.
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
}

}  // namespace
}  // namespace mirva::test
