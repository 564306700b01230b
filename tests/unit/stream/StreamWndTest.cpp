// The stream window's pump against the client library's test double: what
// each read result does, where each event class goes, and that a receiver
// may delete the stream window while it handles a sent event. One file for the pump, so it runs long.
#include <stream/StreamWnd.h>

#include <mirva_fake/Fake.h>
#include <winlayer/winlayer.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace mirva_fake;

namespace {

// Queue() files events under this handle and SetUp() stores it in the window, so the two must
// agree for the pump to find anything.
constexpr ACSHandle_t kHandle = 5;
// Must differ from 0, which a route case uses for a monitor not yet confirmed. kXref + 1, so 8,
// stands for somebody else's monitor.
constexpr CSTAMonitorCrossRefID_t kXref = 7;

// A window that records the stream messages it receives, with what the
// stream window's m_pEvent showed at that moment.
class CProbeWnd : public CWnd {
public:
    struct Received {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // Stays 0, and event stays null, unless the stream window showed an event while the
        // message was handled.
        uint16_t eventClass = 0;
        // Kept for comparing addresses only; the memory behind it may be freed by the time a test
        // looks.
        const void* event = nullptr;
    };

    // Creates the window at once, because a probe without a window handle receives nothing.
    CProbeWnd() { CreateEx(0, AfxRegisterWndClass(0), "", 0, 0, 0, 0, 0, nullptr, 0, nullptr); }

    const MessageMap& GetMessageMap() const override
    {
        // Built on the first call and shared by all probes, so it must hold nothing that belongs
        // to one of them.
        static const MessageMapOf<CProbeWnd, CWnd> map{
            OnMessage<WM_STREAM_READ_FAILED>(&CProbeWnd::OnReadFailed),
            OnMessage<WM_ACS_UNSOLICITED>(&CProbeWnd::OnAcsUnsolicited),
            OnMessage<WM_ACS_CONFIRMATION>(&CProbeWnd::OnAcsConfirmation),
            OnMessage<WM_CSTA_UNSOLICITED>(&CProbeWnd::OnCstaUnsolicited),
            OnMessage<WM_CSTA_CONFIRMATION>(&CProbeWnd::OnCstaConfirmation),
        };
        return map;
    }

    // A handler is not told which message called it, so each one passes its own number on to
    // Record().
    LRESULT OnReadFailed(WPARAM w, LPARAM l) { return Record(WM_STREAM_READ_FAILED, w, l); }
    LRESULT OnAcsUnsolicited(WPARAM w, LPARAM l) { return Record(WM_ACS_UNSOLICITED, w, l); }
    LRESULT OnAcsConfirmation(WPARAM w, LPARAM l) { return Record(WM_ACS_CONFIRMATION, w, l); }
    LRESULT OnCstaUnsolicited(WPARAM w, LPARAM l) { return Record(WM_CSTA_UNSOLICITED, w, l); }
    LRESULT OnCstaConfirmation(WPARAM w, LPARAM l) { return Record(WM_CSTA_CONFIRMATION, w, l); }

    // Points at the fixture's pointer rather than at the window, so a probe sees the null that
    // DeleteStream() leaves behind.
    CStreamWnd** m_ppStream = nullptr;  // where the stream window is, to read its event
    // May delete the stream window or run the pump again, so nothing after the call may rely on
    // the event.
    std::function<void()> m_onReceive;  // runs after recording
    std::vector<Received> m_received;

private:
    // Takes everything it needs from the stream window before m_onReceive runs, and does not touch
    // that window afterwards.
    LRESULT Record(UINT message, WPARAM w, LPARAM l)
    {
        Received r{message, w, l};
        // The failure message is posted, not sent, and arrives after the run. Whatever m_pEvent
        // shows by then does not belong to it, so it is left out.
        if (m_ppStream != nullptr && *m_ppStream != nullptr && (*m_ppStream)->m_pEvent != nullptr &&
            message != WM_STREAM_READ_FAILED) {
            r.event = (*m_ppStream)->m_pEvent;
            r.eventClass = (*m_ppStream)->m_pEvent->header.event_class;
        }
        // Stored before the callback, so a message received in a nested run comes after the outer
        // one in the list.
        m_received.push_back(r);
        if (m_onReceive) {
            m_onReceive();
        }
        return 0;
    }
};

// The members are public because the lambdas in the case tables reach into the fixture from
// outside the class.
class StreamWndTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Fake().Reset();
        // Without automatic notifications a queued event starts nothing. The pump runs when a test
        // calls Run(), or by its own re-posts, which is what makes the poll counts exact.
        Fake().autoNotify = false;
        m_owner.m_ppStream = &m_pStream;
        m_console.m_ppStream = &m_pStream;
        m_dialog.m_ppStream = &m_pStream;
        m_pStream = new CStreamWnd;
        m_pStream->m_pOwner = &m_owner;
        m_pStream->Create();
        // Set directly instead of opening a stream, so the double's call list starts without an
        // open call.
        m_pStream->m_acsHandle = kHandle;
        m_pStream->AllocDevice("201");
        m_pStream->m_device.SetNotifyWnd(&m_console);
        m_pStream->m_device.SetMonitorCrossRefID(kXref);
        // The block the pump allocates, seen while the read into it runs.
        Fake().onCall = [this](const Call& call) {
            // The pump's first read goes into m_eventBuf, so a read into any other buffer is the
            // second one, into an enlarged block. The null check covers the time after
            // DeleteStream().
            if (call.function == Function::acsGetEventPoll && m_pStream != nullptr &&
                call.buffer != m_pStream->m_eventBuf) {
                // Turns the address back into the block's handle. The handle is kept after the
                // block is freed, so that GlobalSize() can show the release by returning 0.
                m_block = ::GlobalHandle(call.buffer);
            }
        };
    }

    void TearDown() override
    {
        // Does nothing when DeleteStream() has already cleared the pointer.
        delete m_pStream;
        // Empties the queue while the probes still exist, so no posted message reaches the next
        // test. The reset that follows also drops the hook that captured this fixture.
        winlayer::DispatchPending();
        Fake().Reset();
    }

    void Queue(Event event) { Fake().QueueEvent(std::move(event), kHandle); }
    // Calls the notification handler directly. Sent messages have reached their probe when this
    // returns; posted ones wait for DispatchPending().
    void Run() { m_pStream->OnStreamNotify(0, 0); }

    // Delivers what the run posted; the number of pump runs that follow (a
    // re-posted notification reads once more, and finds nothing).
    std::size_t Reposts()
    {
        // Run() has polled already, so only the difference counts.
        const std::size_t before = Fake().CountOf(Function::acsGetEventPoll);
        // Scripted results come before queued events, so the first re-posted run finds nothing
        // even if events still wait, and the chain ends there. With three events queued, Run()
        // takes one and this returns 1, not 2.
        Fake().ScriptPoll({MV_E_NO_EVENT});
        winlayer::DispatchPending();
        return Fake().CountOf(Function::acsGetEventPoll) - before;
    }

    std::vector<UINT> Messages(const CProbeWnd& wnd) const
    {
        std::vector<UINT> messages;
        for (const auto& r : wnd.m_received) {
            messages.push_back(r.message);
        }
        return messages;
    }

    // Clearing the pointer keeps TearDown(), Record() and the poll hook away from the deleted
    // window.
    void DeleteStream()
    {
        delete m_pStream;
        m_pStream = nullptr;
    }

    CProbeWnd m_owner;
    CProbeWnd m_console;
    CProbeWnd m_dialog;
    CStreamWnd* m_pStream = nullptr;
    std::unique_ptr<CStreamWnd> m_pOther;  // a second stream window, when a case needs one
    // Handle of the last enlarged block read into; null as long as no second read was made.
    HGLOBAL m_block = nullptr;
};

// ------------------------------------------------------ read results

enum class EventAt { OwnBuffer, Block, Null };

// One run of the pump: what the library answers, and what must be seen afterwards.
struct PumpCase {
    const char* name;
    // Each entry is the result, then optionally the size and the count the library reports with
    // it.
    std::vector<Poll> script;         // before natural polls
    std::vector<std::size_t> events;  // sizes of the queued stream-failure events
    // Empty when no failure message may be posted.
    std::optional<int> failure;       // wParam of WM_STREAM_READ_FAILED
    bool dispatched;
    EventAt eventAt;
    // Pump runs that follow from the run's own re-post; 0 or 1 here.
    std::size_t reposts;
};

// Lets GoogleTest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const PumpCase& c, std::ostream* os) { *os << c.name; }

class StreamPumpTest : public StreamWndTest, public ::testing::WithParamInterface<PumpCase> {};

TEST_P(StreamPumpTest, ReadResultDecidesWhatFollows)
{
    const PumpCase& c = GetParam();
    for (const Poll& poll : c.script) {
        Fake().ScriptPoll(poll);
    }
    // The queued events differ in size only, since the size decides which buffer the pump needs.
    for (std::size_t size : c.events) {
        Queue(StreamFailed(MV_ERR_CONNECTION_LOST).PaddedTo(size));
    }

    Run();

    // Where the event is right after the run.
    const void* eventAfterRun = m_pStream->m_pEvent;
    switch (c.eventAt) {
        case EventAt::OwnBuffer: EXPECT_EQ(eventAfterRun, static_cast<void*>(m_pStream->m_eventBuf)); break;
        case EventAt::Block:
            ASSERT_NE(m_block, nullptr);
            // m_pEvent is an address inside the block, so it is mapped back to a handle before the
            // comparison.
            EXPECT_EQ(::GlobalHandle(eventAfterRun), m_block);
            // The block is exactly as large as the library asked for: 3000 bytes for a 3000-byte
            // event.
            EXPECT_EQ(::GlobalSize(m_block), c.events.front());
            break;
        case EventAt::Null: EXPECT_EQ(eventAfterRun, nullptr); break;
    }
    // A block that is not in use any more has been freed.
    if (m_block != nullptr && c.eventAt != EventAt::Block) {
        // Covers the failed second reads: the block was allocated and read into, but must not
        // outlive the run.
        EXPECT_EQ(::GlobalSize(m_block), 0u);
    }

    // Delivers the posted failure too.
    const std::size_t reposts = Reposts();
    EXPECT_EQ(reposts, c.reposts);

    std::vector<UINT> expected;
    if (c.dispatched) {
        expected.push_back(WM_ACS_UNSOLICITED);
    }
    if (c.failure) {
        expected.push_back(WM_STREAM_READ_FAILED);
    }
    // An assertion rather than an expectation, because front() and back() below need a non-empty
    // list.
    ASSERT_EQ(Messages(m_owner), expected);
    if (c.dispatched) {
        // Sent during the run, with the event where the run left it.
        EXPECT_EQ(m_owner.m_received.front().eventClass, MV_CLASS_STREAM_UNSOLICITED);
        EXPECT_EQ(m_owner.m_received.front().event, eventAfterRun);
    }
    if (c.failure) {
        // WPARAM is unsigned, so a code such as -13 arrives as a huge number. The cast to the
        // signed LPARAM turns it back into -13.
        EXPECT_EQ(static_cast<LPARAM>(m_owner.m_received.back().wParam), *c.failure);
        EXPECT_EQ(m_owner.m_received.back().lParam, 0);
    }
    EXPECT_TRUE(m_console.m_received.empty());
    EXPECT_TRUE(m_dialog.m_received.empty());
}

// A bare event record, which fits the window's own buffer.
constexpr std::size_t kSmall = sizeof(CSTAEvent_t);
// Larger than EVENT_BUFFER_SIZE, so the first read is refused and a block is needed.
constexpr std::size_t kLarge = 3000;

// In LargeEventMoreWait the first read reports 3000 bytes, the second fills a block of that size,
// the event is sent, and the one still waiting causes one re-post. A failed read causes none, even
// though FirstReadFails leaves two events queued. A reported size of 0 or 16 ends the run with the
// first read's error. CountClaimsMore shows that the reported count decides on the re-post:
// nothing waits, yet the pump runs once more.
INSTANTIATE_TEST_SUITE_P(
    Results, StreamPumpTest,
    ::testing::Values(
        PumpCase{"EventFitsLastOne", {}, {kSmall}, std::nullopt, true, EventAt::OwnBuffer, 0},
        PumpCase{"EventFitsMoreWait", {}, {kSmall, kSmall, kSmall}, std::nullopt, true, EventAt::OwnBuffer, 1},
        PumpCase{"ExactlyBufferSize", {}, {EVENT_BUFFER_SIZE}, std::nullopt, true, EventAt::OwnBuffer, 0},
        PumpCase{"NothingWaits", {}, {}, std::nullopt, false, EventAt::OwnBuffer, 0},
        PumpCase{"FirstReadFails", {{-13}}, {kSmall, kSmall}, -13, false, EventAt::OwnBuffer, 0},
        PumpCase{"FirstReadBadHandle", {{MV_E_BAD_HANDLE}}, {kSmall}, MV_E_BAD_HANDLE, false, EventAt::OwnBuffer, 0},
        PumpCase{"LargeEventLastOne", {}, {kLarge}, std::nullopt, true, EventAt::Block, 0},
        PumpCase{"LargeEventMoreWait", {}, {kLarge, kSmall}, std::nullopt, true, EventAt::Block, 1},
        PumpCase{"OneByteTooLarge", {}, {EVENT_BUFFER_SIZE + 1}, std::nullopt, true, EventAt::Block, 0},
        PumpCase{"SecondReadFindsNothing",
                 {{MV_E_BUFFER_TOO_SMALL, kLarge}, {MV_E_NO_EVENT}},
                 {kLarge},
                 MV_E_NO_EVENT,
                 false,
                 EventAt::Null,
                 0},
        PumpCase{"SecondReadFails", {{MV_E_BUFFER_TOO_SMALL, kLarge}, {-13}}, {kLarge}, -13, false, EventAt::Null, 0},
        PumpCase{"SecondReadTooSmallAgain",
                 {{MV_E_BUFFER_TOO_SMALL, kLarge}, {MV_E_BUFFER_TOO_SMALL, 4000}},
                 {kLarge},
                 MV_E_BUFFER_TOO_SMALL,
                 false,
                 EventAt::Null,
                 0},
        PumpCase{
            "NoBlockObtained", {{MV_E_BUFFER_TOO_SMALL, 0}}, {kLarge}, MV_E_BUFFER_TOO_SMALL, false, EventAt::Null, 0},
        PumpCase{"BlockCouldNotHoldARecord",
                 {{MV_E_BUFFER_TOO_SMALL, 16}},
                 {kLarge},
                 MV_E_BUFFER_TOO_SMALL,
                 false,
                 EventAt::Null,
                 0},
        PumpCase{"CountClaimsMore", {{MV_OK, std::nullopt, 1}}, {kSmall}, std::nullopt, true, EventAt::OwnBuffer, 1}),
    [](const ::testing::TestParamInfo<PumpCase>& param) { return std::string(param.param.name); });

TEST_F(StreamWndTest, ReadsPassTheHandleTheBufferAndItsSize)
{
    Queue(StreamFailed(MV_ERR_CONNECTION_LOST).PaddedTo(kLarge));
    Run();
    const auto polls = Fake().CallsTo(Function::acsGetEventPoll);
    // One refused read into the window's buffer, then one into the block.
    ASSERT_EQ(polls.size(), 2u);
    EXPECT_EQ(polls[0].handle, kHandle);
    EXPECT_EQ(polls[0].buffer, m_pStream->m_eventBuf);
    EXPECT_EQ(polls[0].bufferSize, EVENT_BUFFER_SIZE);
    EXPECT_FALSE(polls[0].hasPrivateData);
    EXPECT_TRUE(polls[0].hasCount);
    // The event is shown where the second read put it, without a copy back into the window's
    // buffer.
    EXPECT_EQ(polls[1].buffer, static_cast<const void*>(m_pStream->m_pEvent));
    EXPECT_EQ(polls[1].bufferSize, kLarge);
}

TEST_F(StreamWndTest, EnlargedBlockIsReleasedAtTheStartOfTheNextRun)
{
    Queue(StreamFailed(MV_ERR_CONNECTION_LOST).PaddedTo(kLarge));
    Run();
    ASSERT_NE(m_block, nullptr);
    HGLOBAL first = m_block;
    // The block outlives the run that read into it, because m_pEvent still points there.
    ASSERT_EQ(::GlobalSize(first), kLarge);

    Run();  // nothing waits
    EXPECT_EQ(::GlobalSize(first), 0u);
    // The release clears m_pEvent, and an empty run does not set it again. A fresh window in the
    // same situation still shows its own buffer, as in NothingWaits.
    EXPECT_EQ(m_pStream->m_pEvent, nullptr);

    Queue(StreamFailed(MV_ERR_CONNECTION_LOST));
    Run();
    // A successful small read points m_pEvent at the window's buffer again.
    EXPECT_EQ(static_cast<void*>(m_pStream->m_pEvent), static_cast<void*>(m_pStream->m_eventBuf));
}

TEST_F(StreamWndTest, NestedRunDuringASendReleasesTheOuterBlock)
{
    // A handler that runs a message loop (a message box) lets the pump run
    // again inside its send: the nested run reads the next event and frees
    // the block the outer event was in.
    std::vector<uint16_t> seen;
    // Limits the nesting to the first event; otherwise the handler of event 2 would read event 3
    // inside the same call.
    bool nested = false;
    m_owner.m_onReceive = [&] {
        // Read before the nested run, after which m_pEvent shows event 2 instead.
        seen.push_back(m_pStream->m_pEvent->header.event_type);
        if (!nested) {
            nested = true;
            Run();
        }
    };
    // The second argument is the event type, used here to number the events. Only the first one
    // needs a block.
    Queue(StreamFailed(MV_ERR_CONNECTION_LOST, 1).PaddedTo(kLarge));
    Queue(StreamFailed(MV_ERR_CONNECTION_LOST, 2));
    Queue(StreamFailed(MV_ERR_CONNECTION_LOST, 3));

    Run();  // under AddressSanitizer a read of the freed block shows here
    EXPECT_EQ(seen, (std::vector<uint16_t>{1, 2}));
    ASSERT_NE(m_block, nullptr);
    // Freed by the nested run, while the outer send was still under way.
    EXPECT_EQ(::GlobalSize(m_block), 0u);
    EXPECT_EQ(static_cast<void*>(m_pStream->m_pEvent), static_cast<void*>(m_pStream->m_eventBuf));
    // Each run that left events waiting posted its own notification.
    const std::size_t before = Fake().CountOf(Function::acsGetEventPoll);
    winlayer::DispatchPending();
    // The first notification reads event 3 and leaves nothing waiting, so it posts no other. The
    // second finds an empty queue.
    EXPECT_EQ(Fake().CountOf(Function::acsGetEventPoll) - before, 2u);
    EXPECT_EQ(seen, (std::vector<uint16_t>{1, 2, 3}));
}

// ------------------------------------------------------- routing

enum class Target { None, Owner, Dialog, Console };

// One event and the single window that may receive it.
struct RouteCase {
    const char* name;
    // Builds the event; may rearrange the fixture first.
    Event (*make)(StreamWndTest&);
    Target target;
    // Unused, and 0, when the target is None.
    UINT message;
    // The CSTA messages carry the address of the device record in lParam; the ACS messages carry
    // 0.
    bool lParamIsDevice;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

// A confirmation returns the invoke ID of its request, and the pump takes that number as the
// address of a window or a device record. InvokeID_t must be wide enough for a pointer, or the
// cast does not compile.
InvokeID_t AddressOf(const void* p) { return reinterpret_cast<InvokeID_t>(p); }

class StreamRouteTest : public StreamWndTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(StreamRouteTest, EachClassGoesToItsWindowOrIsDropped)
{
    const RouteCase& c = GetParam();
    // The builder runs before anything is queued, so its changes to the fixture are in place when
    // the pump routes the event.
    Queue(c.make(*this));
    Queue(StreamFailed(MV_ERR_CONNECTION_LOST));  // one more waits: the re-post follows regardless
    Run();

    const CProbeWnd* expected = c.target == Target::Owner     ? &m_owner
                                : c.target == Target::Dialog  ? &m_dialog
                                : c.target == Target::Console ? &m_console
                                                              : nullptr;
    // All three probes are checked, so an event delivered to the wrong window fails the case just
    // as a lost one does.
    for (const CProbeWnd* wnd : {&m_owner, &m_dialog, &m_console}) {
        if (wnd != expected) {
            EXPECT_TRUE(wnd->m_received.empty()) << "a window that is not the receiver got a message";
        }
    }
    if (expected != nullptr) {
        ASSERT_EQ(expected->m_received.size(), 1u);
        const auto& r = expected->m_received.front();
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.wParam, 0u);
        EXPECT_EQ(r.lParam, c.lParamIsDevice ? reinterpret_cast<LPARAM>(&m_pStream->m_device) : 0);
        // These events are small, so the receiver must have seen them in the window's own buffer.
        EXPECT_EQ(r.event, static_cast<const void*>(m_pStream->m_eventBuf));
    }
    // Holds for dropped events too: one that nobody receives must not leave the next one stuck in
    // the queue.
    EXPECT_EQ(Reposts(), 1u);
}

// The invoke ID or the cross reference ID picks the receiver. The cases that end in None give the
// pump an ID that looks plausible but leads to no live window, or a class that it does not route.
INSTANTIATE_TEST_SUITE_P(
    Classes, StreamRouteTest,
    ::testing::Values(
        RouteCase{"StreamFailureToOwner", [](StreamWndTest&) { return StreamFailed(MV_ERR_SESSION_ENDED); },
                  Target::Owner, WM_ACS_UNSOLICITED, false},
        RouteCase{"OpenConfirmationToInvokeWindow",
                  [](StreamWndTest& fx) {
                      CProbeWnd& dialog = fx.m_dialog;
                      return OpenStreamConf(AddressOf(&dialog));
                  },
                  Target::Dialog, WM_ACS_CONFIRMATION, false},
        RouteCase{"StreamConfirmationForDestroyedWindow",
                  [](StreamWndTest&) {
                      auto gone = std::make_unique<CProbeWnd>();
                      // Taken before the reset, since get() returns null afterwards.
                      const InvokeID_t id = AddressOf(gone.get());
                      gone.reset();
                      return StreamFailureConf(id, MV_ERR_LOGIN_REFUSED);
                  },
                  Target::None, 0, false},
        RouteCase{"StreamConfirmationForWindowWithoutHandle",
                  [](StreamWndTest& fx) {
                      CProbeWnd& dialog = fx.m_dialog;
                      // The object stays alive and only its window goes, so a valid address alone
                      // is not enough to receive the event.
                      dialog.DestroyWindow();
                      return OpenStreamConf(AddressOf(&dialog));
                  },
                  Target::None, 0, false},
        RouteCase{"StreamConfirmationForNonWindowAddress",
                  [](StreamWndTest& fx) {
                      CStreamWnd& stream = *fx.m_pStream;
                      // A live address, but of a device record; a stream confirmation needs a
                      // window there.
                      return OpenStreamConf(AddressOf(&stream.m_device));
                  },
                  Target::None, 0, false},
        RouteCase{"StreamConfirmationWithZeroInvokeId", [](StreamWndTest&) { return OpenStreamConf(0); }, Target::None,
                  0, false},
        RouteCase{"MonitorEventToDeviceWindow",
                  [](StreamWndTest&) {
                      return Delivered(kXref, Connection(1, "201"), Provided("201"), Provided("300"), Provided("201"));
                  },
                  Target::Console, WM_CSTA_UNSOLICITED, true},
        RouteCase{"MonitorEventOfAnotherMonitor",
                  [](StreamWndTest&) { return CallCleared(kXref + 1, Connection(1, "201")); }, Target::None, 0, false},
        RouteCase{"MonitorEventWithoutDeviceWindow",
                  [](StreamWndTest& fx) {
                      CStreamWnd& stream = *fx.m_pStream;
                      stream.m_device.SetNotifyWnd(nullptr);
                      return CallCleared(kXref, Connection(1, "201"));
                  },
                  Target::None, 0, false},
        RouteCase{"MonitorEventForDestroyedDeviceWindow",
                  [](StreamWndTest& fx) {
                      CStreamWnd& stream = *fx.m_pStream;
                      auto gone = std::make_unique<CProbeWnd>();
                      stream.m_device.SetNotifyWnd(gone.get());
                      // Destroyed after it was set as the device's window, so the record alone
                      // does not tell whether the window still exists.
                      gone.reset();
                      return CallCleared(kXref, Connection(1, "201"));
                  },
                  Target::None, 0, false},
        RouteCase{"MonitorEventBeforeMonitorConfirmed",
                  [](StreamWndTest& fx) {
                      CStreamWnd& stream = *fx.m_pStream;
                      // Both sides are 0 here, and that counts as a match: an event may arrive
                      // before the record has learned its ID.
                      stream.m_device.SetMonitorCrossRefID(0);
                      return CallCleared(0, Connection(1, "201"));
                  },
                  Target::Console, WM_CSTA_UNSOLICITED, true},
        RouteCase{"CallConfirmationToDeviceWindow",
                  [](StreamWndTest& fx) {
                      CStreamWnd& stream = *fx.m_pStream;
                      // Call confirmations name the device record instead of a window; the record
                      // then leads to m_console.
                      return MonitorConf(AddressOf(&stream.m_device), kXref);
                  },
                  Target::Console, WM_CSTA_CONFIRMATION, true},
        RouteCase{"CallConfirmationForAnotherStreamsRecord",
                  [](StreamWndTest& fx) {
                      // Owned by the fixture, so the other record is still alive when the pump
                      // compares the address.
                      fx.m_pOther = std::make_unique<CStreamWnd>();
                      fx.m_pOther->Create();
                      // With a live window behind the foreign record, a wrong match would show up
                      // as a message to m_console.
                      fx.m_pOther->m_device.SetNotifyWnd(&fx.m_console);
                      return AnswerCallConf(AddressOf(&fx.m_pOther->m_device));
                  },
                  Target::None, 0, false},
        RouteCase{"CallConfirmationInsideTheRecord",
                  [](StreamWndTest& fx) {
                      CStreamWnd& stream = *fx.m_pStream;
                      // Lies within the record but is not its start; the address has to match
                      // exactly.
                      return AnswerCallConf(AddressOf(&stream.m_device.m_calls[0]));
                  },
                  Target::None, 0, false},
        RouteCase{"CallConfirmationForDestroyedDeviceWindow",
                  [](StreamWndTest& fx) {
                      CStreamWnd& stream = *fx.m_pStream;
                      auto gone = std::make_unique<CProbeWnd>();
                      stream.m_device.SetNotifyWnd(gone.get());
                      gone.reset();
                      return CallFailureConf(AddressOf(&stream.m_device), 1);
                  },
                  Target::None, 0, false},
        RouteCase{"ClassThreeIsDropped", [](StreamWndTest&) { return Raw(MV_CLASS_STREAM_REQUEST, 1); }, Target::None,
                  0, false},
        RouteCase{"ClassZeroIsDropped", [](StreamWndTest&) { return Raw(0, 1); }, Target::None, 0, false},
        RouteCase{"UnknownClassIsDropped", [](StreamWndTest&) { return Raw(0xFFFF, 57); }, Target::None, 0, false}),
    [](const ::testing::TestParamInfo<RouteCase>& param) { return std::string(param.param.name); });

// ------------------------------------------- deletion during a send

struct DeleteCase {
    const char* name;
    Event (*make)(CStreamWnd&, CProbeWnd& dialog);
    // kLarge puts the event into a block, which the destructor then has to free while the event is
    // being sent.
    std::size_t size;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class StreamDeletedDuringSendTest : public StreamWndTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(StreamDeletedDuringSendTest, PumpTouchesNothingAfterwards)
{
    const DeleteCase& c = GetParam();
    CProbeWnd* receivers[] = {&m_owner, &m_dialog, &m_console};
    for (CProbeWnd* r : receivers) {
        // All three probes get the same callback, so the case need not say who receives the event.
        r->m_onReceive = [this] { DeleteStream(); };
    }
    Queue(c.make(*m_pStream, m_dialog).PaddedTo(c.size));
    // Two more events wait, which would make a surviving window re-post its notification.
    Queue(StreamFailed(MV_ERR_CONNECTION_LOST));
    Queue(StreamFailed(MV_ERR_CONNECTION_LOST));

    Run();  // under AddressSanitizer any later access to the window shows here
    ASSERT_EQ(m_pStream, nullptr) << "the receiver did not run";
    if (c.size > EVENT_BUFFER_SIZE) {
        ASSERT_NE(m_block, nullptr);
        EXPECT_EQ(::GlobalSize(m_block), 0u) << "the destructor releases the block";
    }
    // No re-post: nothing more is read.
    const std::size_t before = Fake().CountOf(Function::acsGetEventPoll);
    winlayer::DispatchPending();
    // The two events are still queued, so an unchanged count means that no run was started.
    EXPECT_EQ(Fake().CountOf(Function::acsGetEventPoll), before);
    // The deletion aborts the stream once, and nothing else is called after it.
    EXPECT_EQ(Fake().Sequence(), (std::vector<std::string>{"acsAbortStream"}));
    for (CProbeWnd* r : receivers) {
        EXPECT_LE(r->m_received.size(), 1u);
    }
}

// The third row addresses the device record, so its receiver is m_console, reached by a
// confirmation; the last two rows reach the same probe by a monitor event, once from the window's
// buffer and once from a block.
INSTANTIATE_TEST_SUITE_P(
    Receivers, StreamDeletedDuringSendTest,
    ::testing::Values(
        DeleteCase{"OwnerOnStreamFailure", [](CStreamWnd&, CProbeWnd&) { return StreamFailed(MV_ERR_CONNECTION_LOST); },
                   kSmall},
        DeleteCase{"DialogOnOpenFailure",
                   [](CStreamWnd&, CProbeWnd& dialog) { return StreamFailureConf(AddressOf(&dialog), 1003); }, kSmall},
        DeleteCase{"DialogOnMonitorFailure",
                   [](CStreamWnd& stream, CProbeWnd&) { return CallFailureConf(AddressOf(&stream.m_device), 1); },
                   kSmall},
        DeleteCase{"ConsoleOnMonitorEvent", [](CStreamWnd&, CProbeWnd&) { return MonitorEnded(kXref); }, kSmall},
        DeleteCase{"ConsoleOnLargeMonitorEvent", [](CStreamWnd&, CProbeWnd&) { return MonitorEnded(kXref); }, kLarge}),
    [](const ::testing::TestParamInfo<DeleteCase>& param) { return std::string(param.param.name); });

// ----------------------------------------------------- destruction

TEST_F(StreamWndTest, DeletingWithoutAStreamCallsNoLibraryFunction)
{
    // A zero handle means that no stream is open, so the destructor has nothing to abort.
    m_pStream->m_acsHandle = 0;
    // Saved first, because the object cannot be asked once it is deleted.
    const HWND hwnd = m_pStream->GetSafeHwnd();
    ASSERT_TRUE(::IsWindow(hwnd));
    DeleteStream();
    EXPECT_TRUE(Fake().calls.empty());
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(StreamWndTest, DeletingReleasesTheBlockThenAbortsTheStream)
{
    Queue(StreamFailed(MV_ERR_CONNECTION_LOST).PaddedTo(kLarge));
    Run();
    ASSERT_NE(m_block, nullptr);
    const HGLOBAL block = m_block;
    // Stays empty if the abort is never called, so the comparison with 0 below also proves that
    // the hook ran.
    std::optional<std::size_t> sizeAtAbort;
    // Replaces the fixture's hook, which has done its work: m_block is already known.
    Fake().onCall = [&](const Call& call) {
        if (call.function == Function::acsAbortStream) {
            sizeAtAbort = ::GlobalSize(block);
        }
    };
    Fake().SetResult(Function::acsAbortStream, MV_E_BAD_HANDLE);  // ignored
    DeleteStream();
    ASSERT_EQ(Fake().CountOf(Function::acsAbortStream), 1u);
    const Call& abort = Fake().Last(Function::acsAbortStream);
    EXPECT_EQ(abort.handle, kHandle);
    EXPECT_FALSE(abort.hasPrivateData);
    EXPECT_EQ(sizeAtAbort, 0u);
    // The owner's one message comes from the run above; neither the deletion nor the failed abort
    // sends another.
    EXPECT_TRUE(m_owner.m_received.size() == 1 && m_console.m_received.empty() && m_dialog.m_received.empty());
}

TEST_F(StreamWndTest, NotificationsQueuedForADeletedWindowAreDropped)
{
    Queue(StreamFailed(MV_ERR_CONNECTION_LOST));
    ::PostMessage(m_pStream->GetSafeHwnd(), WM_STREAM_NOTIFY, 0, 0);
    m_pStream->m_acsHandle = 0;
    DeleteStream();
    winlayer::DispatchPending();
    // The event is still queued, so a poll would have been counted if the posted message had
    // reached a handler.
    EXPECT_EQ(Fake().CountOf(Function::acsGetEventPoll), 0u);
}

TEST_F(StreamWndTest, LibraryNotificationRunsThePumpThroughTheMessageMap)
{
    // The library posts the notification itself here, so the path from message to handler is
    // tested as well.
    Fake().autoNotify = true;
    ASSERT_EQ(acsEventNotify(kHandle, m_pStream->GetSafeHwnd(), WM_STREAM_NOTIFY, 0), MV_OK);
    Queue(Delivered(kXref, Connection(1, "201"), Provided("201"), Provided("300"), Provided("201")));
    Queue(CallCleared(kXref, Connection(1, "201")));
    Queue(StreamFailed(MV_ERR_CONNECTION_LOST));
    // One notification from the library; the pump's re-posts drain the rest,
    // one event per message.
    ASSERT_TRUE(winlayer::RunMessageLoopUntil([&] { return !m_owner.m_received.empty(); }, std::chrono::seconds(30)));
    // The loop stops at the owner's message, which belongs to the last event queued; both monitor
    // events must have arrived by then.
    EXPECT_EQ(Messages(m_console), (std::vector<UINT>{WM_CSTA_UNSOLICITED, WM_CSTA_UNSOLICITED}));
    // Three events but one notification, so the other two runs came from the pump's re-posts.
    EXPECT_EQ(Fake().notificationsPosted, 1u);
    EXPECT_EQ(Fake().Waiting(kHandle), 0u);
}

TEST_F(StreamWndTest, CreateMakesAHiddenLiveWindow)
{
    EXPECT_TRUE(::IsWindow(m_pStream->GetSafeHwnd()));
    EXPECT_FALSE(m_pStream->IsWindowVisible());
}

// ------------------------------------------------------ device lookups

TEST_F(StreamWndTest, DeviceLookups)
{
    // A fresh window, since the fixture's record already has a name and a cross reference ID. It
    // is never created: the lookups work without a window handle.
    CStreamWnd stream;
    EXPECT_EQ(stream.FindMonitoredDevice(0), &stream.m_device) << "found before the monitor is confirmed";
    EXPECT_EQ(stream.FindDevice(""), &stream.m_device);

    EXPECT_EQ(stream.AllocDevice("Ab201"), &stream.m_device);
    EXPECT_EQ(stream.AllocDevice("Ab202"), &stream.m_device) << "the one record is renamed";
    EXPECT_EQ(stream.FindDevice("Ab202"), &stream.m_device);
    // The old name, another case, a shorter and a longer name: the comparison is exact.
    for (const char* other : {"Ab201", "AB202", "Ab20", "Ab2020", ""}) {
        EXPECT_EQ(stream.FindDevice(other), nullptr) << other;
    }
    EXPECT_EQ(stream.FindDevice(nullptr), nullptr);

    stream.m_device.SetMonitorCrossRefID(kXref);
    EXPECT_EQ(stream.FindMonitoredDevice(kXref), &stream.m_device);
    // Once the record has an ID, 0 no longer matches it.
    EXPECT_EQ(stream.FindMonitoredDevice(0), nullptr);

    const std::string tooLong(64, '1');
    EXPECT_EQ(stream.AllocDevice(tooLong.c_str()), nullptr);
    // A refused name of 64 characters leaves the earlier one in place.
    EXPECT_EQ(stream.FindDevice("Ab202"), &stream.m_device);
}

}  // namespace
