/*
 * Tests the window layer on its own: sent and posted messages, the message loop, wake-ups, timers
 * and two string functions. Most tests create a RecordingWindow, post or send to it, run the loop
 * through DispatchPending or RunUntil, and compare what was recorded. The queue, the timers and
 * the wake-up hook belong to the layer and not to a window, so a test has to leave none of its own
 * behind. Several tests destroy windows or kill timers from inside a handler, where the layer must
 * not use what has just gone.
 */
#include <winlayer/winlayer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The defaulted comparison covers all three fields, so whole sequences of messages can be compared
// with one EXPECT_EQ.
struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Received&) const = default;
};

// A window that records what reaches it and can run code on a message.
class RecordingWindow : public winlayer::WindowProcedure {
public:
    RecordingWindow() : hwnd(winlayer::CreateWindowHandle(*this)) {}
    // The members still exist while this body runs, so a WM_DESTROY sent from here can be handled
    // by this class.
    virtual ~RecordingWindow() { ::DestroyWindow(hwnd); }
    // A copy would hold the same handle and destroy it a second time.
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    LRESULT HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Left out of the record so that the counts in the tests cover only their own messages,
        // and so that onMessage does not run during teardown.
        if (message == WM_DESTROY) {
            return 0;
        }
        // Recorded before the callback, so a nested loop started there finds this message already
        // in the list.
        received.push_back({message, wParam, lParam});
        if (onMessage) {
            onMessage(message, wParam, lParam);
        }
        // The offset sets a handled message apart from the 0 returned for a dead window: wParam 3
        // gives 1003.
        return static_cast<LRESULT>(wParam) + 1000;
    }

    HWND hwnd;
    std::vector<Received> received;
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;
};

constexpr UINT kFirst = WM_USER + 1;
constexpr UINT kSecond = WM_USER + 2;
constexpr UINT kThird = WM_USER + 3;

// The 20 seconds are only an upper bound for a failing test; the loop ends as soon as the
// condition holds.
bool RunUntil(const std::function<bool()>& done) { return winlayer::RunMessageLoopUntil(done, 20s); }

TEST(WindowLayer, SendIsDeliveredAtOnceAndPostedMessagesWaitForTheLoopInOrder)
{
    RecordingWindow w;
    EXPECT_TRUE(PostMessage(w.hwnd, kFirst, 1, 0));
    EXPECT_TRUE(PostMessage(w.hwnd, kSecond, 2, 0));
    // Overtakes the two messages posted earlier, since sending calls the window directly and does
    // not go through the queue.
    EXPECT_EQ(SendMessage(w.hwnd, kThird, 3, 0), 1003);
    ASSERT_EQ(w.received.size(), 1u);
    EXPECT_EQ(winlayer::DispatchPending(), 2u);
    EXPECT_EQ(w.received, (std::vector<Received>{{kThird, 3, 0}, {kFirst, 1, 0}, {kSecond, 2, 0}}));
}

TEST(WindowLayer, MessagesToAWindowDestroyedMeanwhileAreDiscarded)
{
    auto doomed = std::make_unique<RecordingWindow>();
    RecordingWindow survivor;
    const HWND stale = doomed->hwnd;
    PostMessage(stale, kFirst, 0, 0);
    PostMessage(survivor.hwnd, kSecond, 0, 0);
    doomed.reset();  // the procedure is gone: delivering would touch freed memory (asan)
    EXPECT_FALSE(IsWindow(stale));
    // Two messages were queued, but the discarded one is not counted.
    EXPECT_EQ(winlayer::DispatchPending(), 1u);
    EXPECT_EQ(survivor.received.size(), 1u);
    EXPECT_FALSE(PostMessage(stale, kFirst, 0, 0));
    EXPECT_EQ(SendMessage(stale, kFirst, 0, 0), 0);
}

TEST(WindowLayer, AWindowDestroyedByAnEarlierMessageOfTheSameRoundGetsNothingMore)
{
    auto target = std::make_unique<RecordingWindow>();
    RecordingWindow killer;
    const HWND stale = target->hwnd;
    // Both messages are already queued when the round starts, so a check for live windows made
    // only at the start would miss this. It has to be made before each delivery.
    killer.onMessage = [&](UINT, WPARAM, LPARAM) { target.reset(); };
    PostMessage(killer.hwnd, kFirst, 0, 0);
    PostMessage(stale, kSecond, 0, 0);
    EXPECT_EQ(winlayer::DispatchPending(), 1u);
    EXPECT_EQ(target, nullptr);
}

TEST(WindowLayer, HandlesAreNotReusedAfterDestruction)
{
    HWND first = nullptr;
    {
        RecordingWindow w;
        first = w.hwnd;
    }
    RecordingWindow later;
    EXPECT_NE(later.hwnd, first);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(DestroyWindow(first));
}

TEST(WindowLayer, NestedDispatchInsideAHandlerDeliversLaterMessagesInOrderOnce)
{
    RecordingWindow w;
    std::vector<UINT> order;
    // kFirst posts kThird behind the waiting kSecond, and the nested loop delivers both before
    // this handler returns. It must therefore see messages the outer round had already taken on,
    // and the outer round must not deliver them again.
    w.onMessage = [&](UINT message, WPARAM, LPARAM) {
        order.push_back(message);
        if (message == kFirst) {
            // A nested loop, like the one of a message box.
            PostMessage(w.hwnd, kThird, 0, 0);
            RunUntil([&] { return order.size() >= 3; });
        }
    };
    PostMessage(w.hwnd, kFirst, 0, 0);
    PostMessage(w.hwnd, kSecond, 0, 0);
    winlayer::DispatchPending();
    winlayer::DispatchPending();
    EXPECT_EQ(order, (std::vector<UINT>{kFirst, kSecond, kThird}));
}

TEST(WindowLayer, AHandlerWithMessagesWaitingBehindItHasTheLoopWokenForThem)
{
    // A GUI loop nested in the handler (a message box) only runs
    // DispatchPending again when woken.
    RecordingWindow w;
    PostMessage(w.hwnd, kFirst, 0, 0);
    PostMessage(w.hwnd, kSecond, 0, 0);
    std::atomic<int> wakeUps{0};
    // Installed after the two posts, so their own wake-ups are not counted. The one seen in the
    // first handler must come from DispatchPending, because kSecond is still waiting.
    winlayer::SetWakeUpHook([&] { ++wakeUps; });
    std::vector<int> wakeUpsSeen;
    w.onMessage = [&](UINT, WPARAM, LPARAM) { wakeUpsSeen.push_back(wakeUps.load()); };
    winlayer::DispatchPending();
    // The hook refers to a local variable and would outlive it if it were not cleared here.
    winlayer::SetWakeUpHook({});
    ASSERT_EQ(wakeUpsSeen.size(), 2u);
    EXPECT_GE(wakeUpsSeen[0], 1);
}

TEST(WindowLayer, DispatchDeliversOnlyWhatWasQueuedOnEntry)
{
    RecordingWindow w;
    // A handler that re-posts itself, like the event pump while events wait.
    w.onMessage = [&](UINT message, WPARAM, LPARAM) { PostMessage(w.hwnd, message, 0, 0); };
    PostMessage(w.hwnd, kFirst, 0, 0);
    // The handler posts a new message during each round, yet each round counts 1. Without the
    // limit this call would never return.
    EXPECT_EQ(winlayer::DispatchPending(), 1u);
    EXPECT_EQ(winlayer::DispatchPending(), 1u);
    // Stops the re-posting so that the last round empties the queue.
    w.onMessage = nullptr;
    winlayer::DispatchPending();
}

TEST(WindowLayer, PostingFromAnotherThreadWakesTheLoopAndCallsTheHook)
{
    RecordingWindow w;
    std::atomic<int> hookCalls{0};
    winlayer::SetWakeUpHook([&] { ++hookCalls; });
    std::thread poster([&] {
        for (WPARAM i = 0; i < 100; ++i) {
            PostMessage(w.hwnd, kFirst, i, 0);
        }
    });
    // The loop runs while the other thread is still posting, so the queue is filled and emptied at
    // the same time.
    EXPECT_TRUE(RunUntil([&] { return w.received.size() == 100; }));
    // Joined before the hook is removed, so that no post can be calling it at that moment.
    poster.join();
    winlayer::SetWakeUpHook({});
    EXPECT_GE(hookCalls.load(), 1);
    // With a single posting thread the order must hold: the entry at index i carries wParam i.
    for (WPARAM i = 0; i < w.received.size(); ++i) {
        EXPECT_EQ(w.received[i].wParam, i);
    }
}

TEST(WindowLayer, LoopWaitingWithNothingQueuedReturnsWhenAnotherThreadPosts)
{
    RecordingWindow w;
    // Holds the post back until this thread is about to enter the loop, so the loop can start with
    // an empty queue.
    std::atomic<bool> go{false};
    std::thread poster([&] {
        while (!go) {
            std::this_thread::yield();
        }
        PostMessage(w.hwnd, kSecond, 7, 0);
    });
    go = true;
    EXPECT_TRUE(RunUntil([&] { return !w.received.empty(); }));
    poster.join();
    EXPECT_EQ(w.received.front(), (Received{kSecond, 7, 0}));
}

TEST(WindowLayer, RunMessageLoopUntilGivesUpAfterTheTimeout)
{
    EXPECT_FALSE(winlayer::RunMessageLoopUntil([] { return false; }, 30ms));
}

TEST(Timers, PeriodicTimerSendsWmTimerWithItsIdUntilKilled)
{
    RecordingWindow w;
    ASSERT_NE(SetTimer(w.hwnd, 5, 1, nullptr), 0u);
    ASSERT_TRUE(winlayer::TimeUntilNextTimer().has_value());
    EXPECT_TRUE(RunUntil([&] { return w.received.size() >= 3; }));
    EXPECT_TRUE(KillTimer(w.hwnd, 5));
    for (const Received& r : w.received) {
        // lParam is 0 because the timer was set without a procedure.
        EXPECT_EQ(r, (Received{WM_TIMER, 5, 0}));
    }
    // Holds only if no other test has left a timer running, as the answer covers the whole layer.
    EXPECT_FALSE(winlayer::TimeUntilNextTimer().has_value());
    EXPECT_FALSE(KillTimer(w.hwnd, 5));
}

TEST(Timers, OneShotTimerKilledInItsFirstTickFiresExactlyOnce)
{
    RecordingWindow w;
    w.onMessage = [&](UINT message, WPARAM id, LPARAM) {
        if (message == WM_TIMER) {
            KillTimer(w.hwnd, id);
        }
    };
    SetTimer(w.hwnd, 1, 1, nullptr);
    EXPECT_TRUE(RunUntil([&] { return !w.received.empty(); }));
    // With a period of 1 ms, another 50 ms would show a second tick if the kill had not worked.
    winlayer::RunMessageLoopUntil([] { return false; }, 50ms);
    EXPECT_EQ(w.received.size(), 1u);
}

TEST(Timers, TimerKilledBeforeItIsDueNeverFires)
{
    RecordingWindow w;
    SetTimer(w.hwnd, 3, 1, nullptr);
    // The timer falls due while no loop runs, so its tick is still undelivered when it is killed
    // and must be dropped.
    std::this_thread::sleep_for(5ms);  // make it due, not a synchronisation
    EXPECT_TRUE(KillTimer(w.hwnd, 3));
    winlayer::RunMessageLoopUntil([] { return false; }, 30ms);
    EXPECT_TRUE(w.received.empty());
}

TEST(Timers, TimerKilledByAnEarlierTimerOfTheSameRoundDoesNotFire)
{
    RecordingWindow w;
    // Whichever timer fires first kills both, so the expected count of 1 does not depend on their
    // order.
    w.onMessage = [&](UINT, WPARAM, LPARAM) {
        KillTimer(w.hwnd, 1);
        KillTimer(w.hwnd, 2);
    };
    SetTimer(w.hwnd, 1, 1, nullptr);
    SetTimer(w.hwnd, 2, 1, nullptr);
    std::this_thread::sleep_for(5ms);  // both due in one round
    winlayer::DispatchPending();
    EXPECT_EQ(w.received.size(), 1u);
}

TEST(Timers, DestroyingTheWindowStopsItsTimersAndATimerNeedsALiveWindow)
{
    HWND stale = nullptr;
    {
        RecordingWindow w;
        stale = w.hwnd;
        SetTimer(w.hwnd, 1, 1, nullptr);
    }
    EXPECT_FALSE(winlayer::TimeUntilNextTimer().has_value());
    EXPECT_EQ(SetTimer(stale, 1, 1, nullptr), 0u);
}

TEST(Timers, TimerProcedureIsCalledInsteadOfAMessage)
{
    // Static because the timer procedure is a plain function pointer: only a lambda without
    // captures converts to one, and it can still reach a static variable.
    static std::atomic<int> calls{0};
    RecordingWindow w;
    // Reset because the static keeps its value if the test is repeated in the same process.
    calls = 0;
    SetTimer(w.hwnd, 9, 1, [](HWND, UINT message, UINT_PTR id, DWORD) {
        if (message == WM_TIMER && id == 9) {
            ++calls;
        }
    });
    EXPECT_TRUE(RunUntil([] { return calls > 0; }));
    KillTimer(w.hwnd, 9);
    EXPECT_TRUE(w.received.empty());
}

TEST(Strings, LstrcmpAIsByteWiseAndCaseSensitiveWithTheSignOfStrcmp)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Signs must be exactly -1, 0 or 1. Null sorts before a string and equals another null. Byte
    // 0xE9 is 233 and ranks above 'z' at 122; compared as signed char it would be -23 and turn the
    // result round.
    const Case cases[] = {
        {"4711", "4711", 0}, {"4711", "4712", -1}, {"4712", "4711", 1},   {"abc", "ABC", 1}, {"ABC", "abc", -1},
        {"", "", 0},         {"", "a", -1},        {"ab", "abc", -1},     {"\xE9", "z", 1},  // bytes compare unsigned
        {nullptr, "a", -1},  {"a", nullptr, 1},    {nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lstrcmpA(c.a, c.b), c.sign) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    }
}

TEST(Strings, LstrcpyACopiesWithTheTerminatorAndRefusesNull)
{
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(lstrcpyA(buffer, "123"), buffer);
    // Only the first four bytes are written, three digits and the terminator. The three x behind
    // them and the old final zero must survive, which gives the eight bytes compared.
    EXPECT_EQ(std::memcmp(buffer, "123\0xxx", 8), 0);
    EXPECT_EQ(lstrcpyA(nullptr, "a"), nullptr);
    EXPECT_EQ(lstrcpyA(buffer, nullptr), nullptr);
}

}  // namespace
