// The client library's test double behaves like the library where the stream
// core and the consoles rely on it.
#include <mirva_fake/Fake.h>
#include <winlayer/winlayer.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace mirva_fake;

namespace {

// Message number that the tests register with acsEventNotify and expect back in the window.
constexpr UINT kNotify = 0x0C52;

// A bare window that counts the messages it receives.
class CountingWindow final : public winlayer::WindowProcedure {
public:
    // The fake posts through the program's poster, as the library does.
    CountingWindow() : hwnd(winlayer::CreateWindowHandle(*this)) { ::mvSetWindowPoster(&::PostMessage); }
    // Done in the destructor's body, while the list of received messages still exists, since
    // destroying a window can send it further messages.
    virtual ~CountingWindow() { DestroyWindow(hwnd); }
    LRESULT HandleMessage(HWND, UINT message, WPARAM, LPARAM lParam) override
    {
        received.push_back({message, lParam});
        return 0;
    }
    struct Message {
        UINT message;
        LPARAM lParam;
    };
    HWND hwnd;
    std::vector<Message> received;
};

// The tests share one Fake(), so it is reset on both sides: before, against what ran earlier, and
// after, so that nothing set here reaches the next test.
class MirvaFakeTest : public ::testing::Test {
protected:
    void SetUp() override { Fake().Reset(); }
    void TearDown() override { Fake().Reset(); }

    // Checks with EXPECT because googletest's fatal assertions can't be used in a function that
    // returns a value. The invoke ID 0x1234 and the receive queue size 50 are looked for again in
    // later tests.
    ACSHandle_t Open()
    {
        ACSHandle_t handle = 0;
        ServerID_t server = "halvern";
        LoginID_t login = "anna";
        Passwd_t password = "secret";
        AppName_t app = "MIRVA Sample";
        Version_t version = "MV1-2";
        EXPECT_EQ(
            acsOpenStream(&handle, 0, 0x1234, 1, &server, &login, &password, &app, 1, &version, 10, 5, 50, 5, nullptr),
            MV_OK);
        return handle;
    }
    // Posted messages wait until this runs, so the tests call it before they count what a window
    // received.
    static void Dispatch() { winlayer::DispatchPending(); }
};

TEST_F(MirvaFakeTest, ListEntriesPointIntoTheReadersBuffer)
{
    const ACSHandle_t handle = Open();
    std::vector<MvConnectionListEntry_t> parties;
    for (int i = 0; i < 3; ++i) {
        // Builds "300", "301" and "302", paired with call IDs 40, 41 and 42.
        const char device[] = {'3', '0', static_cast<char>('0' + i), '\0'};
        parties.push_back(Party(Connection(40 + i, device), Provided(device)));
    }
    Fake().QueueEvent(
        Conferenced(7, Connection(1, "201"), Connection(2, "201"), Provided("201"), Provided("302"), parties));
    // Aligned for the event type, because the raw bytes are read through a CSTAEvent_t pointer
    // below.
    alignas(CSTAEvent_t) unsigned char buffer[2000];
    uint16_t size = sizeof buffer;
    uint16_t count = 99;
    ASSERT_EQ(acsGetEventPoll(handle, buffer, &size, nullptr, &count), MV_OK);
    EXPECT_EQ(count, 0);
    const auto* event = reinterpret_cast<const CSTAEvent_t*>(buffer);
    const MvConnectionList_t& list = event->body.monitor_event.u.conferenced.conf_connections;
    ASSERT_EQ(list.count, 3);
    // The entries follow the fixed event structure in the same buffer. The list is thus usable
    // only while that buffer lives, and copying the structure alone would leave the pointer aimed
    // at the old place.
    EXPECT_EQ(static_cast<const void*>(list.entries), buffer + sizeof(CSTAEvent_t));
    EXPECT_EQ(list.entries[2].party.call_id, 42);
    EXPECT_STREQ(list.entries[2].static_device.device_id, "302");
    EXPECT_EQ(event->header.acs_handle, handle);
    EXPECT_EQ(event->body.monitor_event.monitor_xref, 7);
}

TEST_F(MirvaFakeTest, PollsBehaveNaturallyWithoutAScript)
{
    const ACSHandle_t handle = Open();
    // Room for exactly the fixed structure, so the event padded to 2500 bytes can't fit.
    alignas(CSTAEvent_t) unsigned char small[sizeof(CSTAEvent_t)];
    uint16_t size = sizeof small;
    uint16_t count = 5;
    EXPECT_EQ(acsGetEventPoll(handle, small, &size, nullptr, &count), MV_E_NO_EVENT);
    EXPECT_EQ(count, 0);

    Fake().QueueEvent(
        Delivered(7, Connection(1, "201"), Provided("201"), Provided("300"), Provided("201")).PaddedTo(2500));
    Fake().QueueEvent(CallCleared(7, Connection(1, "201")));
    EXPECT_EQ(acsGetEventPoll(handle, small, &size, nullptr, &count), MV_E_BUFFER_TOO_SMALL);
    // A refused read reports the size it needs and leaves the event queued, so both events still
    // wait and the reader can try again with a larger buffer.
    EXPECT_EQ(size, 2500);
    EXPECT_EQ(Fake().Waiting(handle), 2u);

    std::vector<unsigned char> big(size);
    ASSERT_EQ(acsGetEventPoll(handle, big.data(), &size, nullptr, &count), MV_OK);
    // Counts what is left behind the event just delivered, here the cleared call.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(reinterpret_cast<const CSTAEvent_t*>(big.data())->header.event_type, MV_EV_DELIVERED);
}

TEST_F(MirvaFakeTest, ScriptedPollsComeFirstInOrder)
{
    const ACSHandle_t handle = Open();
    Fake().QueueEvent(CallCleared(7, Connection(1, "201")));
    // The first entry fails and reports 3000 bytes, the second delivers the queued event but
    // claims that 4 more wait, and the third returns -13. With the script used up, the next poll
    // looks at the queue, which is empty.
    Fake().ScriptPoll({MV_E_BUFFER_TOO_SMALL, 3000, std::nullopt});
    Fake().ScriptPoll({MV_OK, std::nullopt, 4});
    Fake().ScriptPoll({-13, std::nullopt, std::nullopt});
    alignas(CSTAEvent_t) unsigned char buffer[sizeof(CSTAEvent_t)];
    uint16_t size = sizeof buffer;
    uint16_t count = 0;
    EXPECT_EQ(acsGetEventPoll(handle, buffer, &size, nullptr, &count), MV_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 3000);
    // The failed poll overwrote the size with 3000, so the real capacity has to be restored before
    // the buffer is offered again.
    size = sizeof buffer;
    EXPECT_EQ(acsGetEventPoll(handle, buffer, &size, nullptr, &count), MV_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(reinterpret_cast<const CSTAEvent_t*>(buffer)->header.event_type, MV_EV_CALL_CLEARED);
    EXPECT_EQ(acsGetEventPoll(handle, buffer, &size, nullptr, &count), -13);
    EXPECT_EQ(acsGetEventPoll(handle, buffer, &size, nullptr, &count), MV_E_NO_EVENT);
    EXPECT_EQ(Fake().CountOf(Function::acsGetEventPoll), 4u);
}

TEST_F(MirvaFakeTest, NotifiesOnlyWhenTheQueueStopsBeingEmpty)
{
    CountingWindow window;
    const ACSHandle_t handle = Open();
    ASSERT_EQ(acsEventNotify(handle, window.hwnd, kNotify, 0), MV_OK);
    Fake().QueueEvent(StreamFailed(MV_ERR_CONNECTION_LOST));
    // The queue already holds an event, so this one posts nothing. A reader that stops after one
    // event would get no further message for the rest.
    Fake().QueueEvent(StreamFailed(MV_ERR_CONNECTION_LOST));
    Dispatch();
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].message, kNotify);
    EXPECT_EQ(window.received[0].lParam, static_cast<LPARAM>(handle));

    // Aborting drops the stream's events and its registration.
    ASSERT_EQ(acsAbortStream(handle, nullptr), MV_OK);
    EXPECT_EQ(Fake().Waiting(handle), 0u);
    // Queued for the aborted handle by name; the window must still have only its first message.
    Fake().QueueEvent(StreamFailed(MV_ERR_CONNECTION_LOST), handle);
    Dispatch();
    EXPECT_EQ(window.received.size(), 1u);
}

TEST_F(MirvaFakeTest, RegistrationAnnouncesEventsThatAlreadyWaitUnlessSilenced)
{
    CountingWindow window;
    const ACSHandle_t handle = Open();
    // Queued before a window is registered, so the message can only be posted by the registration
    // itself.
    Fake().ConfirmOpenStream();
    EXPECT_EQ(acsEventNotify(handle, window.hwnd, kNotify, 0), MV_OK);
    Dispatch();
    EXPECT_EQ(window.received.size(), 1u);

    Fake().autoNotify = false;
    alignas(CSTAEvent_t) unsigned char buffer[2000];
    uint16_t size = sizeof buffer;
    uint16_t count = 0;
    // Empties the queue. The next event would normally be announced, so the unchanged count below
    // is due to autoNotify being off.
    ASSERT_EQ(acsGetEventPoll(handle, buffer, &size, nullptr, &count), MV_OK);
    EXPECT_EQ(reinterpret_cast<const CSTAEvent_t*>(buffer)->body.stream_confirmation.invoke_id, 0x1234u);
    Fake().QueueEvent(StreamFailed(MV_ERR_CONNECTION_LOST));
    Dispatch();
    EXPECT_EQ(window.received.size(), 1u);
    // Posts by hand, which lets a test choose the moment at which the window hears of a waiting
    // event.
    EXPECT_TRUE(Fake().Notify(handle));
    Dispatch();
    EXPECT_EQ(window.received.size(), 2u);
}

TEST_F(MirvaFakeTest, RecordsCopiesAndReturnsChosenResults)
{
    const ACSHandle_t handle = Open();
    const Call& open = Fake().Last(Function::acsOpenStream);
    EXPECT_EQ(open.handle, handle);
    EXPECT_EQ(open.serverID, "halvern");
    EXPECT_EQ(open.password, "secret");
    EXPECT_EQ(open.applicationName, "MIRVA Sample");
    EXPECT_EQ(open.receiveQueueSize, 50);

    // A queued result is used once and goes before the standing one: the first call returns -5,
    // the next 3.
    Fake().QueueResult(Function::cstaMakeCall, -5);
    Fake().SetResult(Function::cstaMakeCall, 3);
    DeviceID_t calling = "201", called = "202";
    EXPECT_EQ(cstaMakeCall(handle, 77, &calling, &called, nullptr), -5);
    // Overwrites the caller's buffer after the first call. That call's record must still say
    // "202", which shows that the fake stored a copy and not the pointer.
    std::snprintf(called, sizeof called, "%s", "203");
    EXPECT_EQ(cstaMakeCall(handle, 77, &calling, &called, nullptr), 3);
    const auto makes = Fake().CallsTo(Function::cstaMakeCall);
    ASSERT_EQ(makes.size(), 2u);
    EXPECT_EQ(makes[0].calledDevice, "202");
    EXPECT_EQ(makes[1].calledDevice, "203");
    EXPECT_EQ(makes[0].invokeID, 77u);

    int hooked = 0;
    // The comparison adds 1 for cstaAnswerCall and 0 for other functions.
    Fake().onCall = [&](const Call& call) { hooked += call.function == Function::cstaAnswerCall; };
    const ConnectionID_t alerting = Connection(9, "201");
    cstaAnswerCall(handle, 77, &alerting, nullptr);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(Fake().Last(Function::cstaAnswerCall).connection.call_id, 9);
    // Calls that returned an error are listed too, in the order they were made.
    EXPECT_EQ(Fake().Sequence(),
              (std::vector<std::string>{"acsOpenStream", "cstaMakeCall", "cstaMakeCall", "cstaAnswerCall"}));
}

TEST_F(MirvaFakeTest, EnumeratesServersUntilTheCallbackRefuses)
{
    Fake().servers = {"alpha", "beta", "gamma"};
    // Static because a lambda without captures is needed for the function pointer, and such a
    // lambda can still reach static locals. It is cleared first, as its contents survive when the
    // test is repeated in one process.
    static std::vector<std::string> seen;
    seen.clear();
    auto callback = [](const char* name, uintptr_t lParam) -> MvBoolean_t {
        seen.emplace_back(name);
        // With lParam 2, "alpha" makes the size 1 and asks for more; "beta" makes it 2 and stops,
        // so "gamma" is not reported.
        return seen.size() < lParam;
    };
    EXPECT_EQ(acsEnumServerNames(1, callback, 2), MV_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"alpha", "beta"}));

    Fake().authInfo["beta"] = AuthInfo{-4, MV_AUTH_ACCOUNT_ONLY, "anna"};
    ServerID_t beta = "beta";
    ACSAuthInfo_t info{};
    EXPECT_EQ(acsQueryAuthInfo(&beta, &info), -4);
    EXPECT_EQ(info.auth_type, MV_AUTH_ACCOUNT_ONLY);  // written even on failure
    EXPECT_EQ(Fake().Last(Function::acsQueryAuthInfo).serverID, "beta");
}

}  // namespace
