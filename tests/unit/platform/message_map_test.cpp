// Message maps, hidden windows, the live-window registry and timers.
#include "test_dialogs.h"

#include <memory>

namespace {

using framework::testing::RunUntil;
using namespace platform::test;

// Offsets from WM_USER lie in the range left to a window class for its own use, so these numbers
// do not collide with system messages such as WM_COMMAND or WM_TIMER.
constexpr UINT WM_NOTIFY_ME = WM_USER + 0x852;
constexpr UINT WM_OTHER = WM_USER + 0x853;
constexpr UINT WM_DELIVER = WM_USER + 0x854;

// CreateEx fails for a class name that was never registered, so each window below asks for its
// name through this helper first.
LPCSTR HiddenClass() { return AfxRegisterWndClass(CS_GLOBALCLASS, 0, 0, 0); }

class CBaseWnd : public CWnd {
public:
    // While this constructor runs, virtual calls still resolve to CBaseWnd, even for a
    // CDerivedWnd. Entries of a derived map therefore count only once the whole object is built.
    CBaseWnd() { CreateEx(0, HiddenClass(), "", 0, 0, 0, 0, 0, nullptr, 0, nullptr); }
    const MessageMap& GetMessageMap() const override
    {
        // Built on the first call and shared by all instances, so the entries hold member pointers
        // and no object state. The second template argument names the class whose map is asked
        // when no entry here matches.
        static const MessageMapOf<CBaseWnd, CWnd> map{
            OnMessage<WM_NOTIFY_ME>(&CBaseWnd::OnNotifyMe),
            OnMessage<WM_OTHER>(&CBaseWnd::OnOther),
            OnCommand(IDOK, &CBaseWnd::OnOkCommand),
        };
        return map;
    }
    LRESULT OnNotifyMe(WPARAM wParam, LPARAM)
    {
        calls.push_back("base notify " + std::to_string(wParam));
        return 10;
    }
    LRESULT OnOther(WPARAM, LPARAM)
    {
        calls.push_back("base other");
        return 11;
    }
    void OnOkCommand() { calls.push_back("base IDOK"); }
    std::vector<std::string> calls;
};

// Overrides one entry, inherits the others, and uses an inherited handler.
class CDerivedWnd : public CBaseWnd {
public:
    const MessageMap& GetMessageMap() const override
    {
        // OnOkCommand is inherited, so &CDerivedWnd::OnOkCommand has the type of a pointer to a
        // CBaseWnd member. The entry has to accept that type as well as the class's own handlers.
        static const MessageMapOf<CDerivedWnd, CBaseWnd> map{
            OnMessage<WM_NOTIFY_ME>(&CDerivedWnd::OnNotifyMeToo),
            OnBnClicked(1005, &CDerivedWnd::OnOkCommand),
        };
        return map;
    }
    LRESULT OnNotifyMeToo(WPARAM wParam, LPARAM)
    {
        calls.push_back("derived notify " + std::to_string(wParam));
        return 20;
    }
    void OnTimer(UINT_PTR id) override { calls.push_back("timer " + std::to_string(id)); }
};

class MessageMapTest : public FrameworkTest {};

TEST_F(MessageMapTest, TheMostDerivedEntryWinsAndMissingEntriesChainToTheBaseMap)
{
    CDerivedWnd wnd;
    ASSERT_TRUE(::IsWindow(wnd.GetSafeHwnd()));
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY_ME, 3), 20);
    EXPECT_EQ(wnd.SendMessage(WM_OTHER), 11);
    EXPECT_EQ(wnd.SendMessage(WM_USER + 0x999), 0);  // nobody's: default handling
    // The low word of wParam carries the control id and the high word the notification code. This
    // click runs the inherited OnOkCommand and gives the first "base IDOK"; the plain IDOK command
    // below has a zero high word, finds the base map's entry and gives the second.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1005, BN_CLICKED), 0);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1005, EN_CHANGE), 0);  // another code: no entry
    wnd.SendMessage(WM_COMMAND, IDOK, 0);
    wnd.SendMessage(WM_TIMER, 4, 0);  // CWnd's own entry calls the virtual OnTimer
    EXPECT_EQ(wnd.calls,
              (std::vector<std::string>{"derived notify 3", "base other", "base IDOK", "base IDOK", "timer 4"}));
}

TEST_F(MessageMapTest, PostedMessagesAndTimersReachTheMapThroughTheQtLoop)
{
    CDerivedWnd wnd;
    // Posting only queues, so nothing is recorded until RunUntil turns the loop. The two messages
    // must keep their posting order and come before the first tick of the timer, which is started
    // last.
    wnd.PostMessage(WM_OTHER);
    wnd.PostMessage(WM_NOTIFY_ME, 1);
    EXPECT_EQ(wnd.SetTimer(1, 1), 1u);
    EXPECT_TRUE(RunUntil([&] { return wnd.calls.size() >= 3; }));
    EXPECT_TRUE(wnd.KillTimer(1));
    // The timer repeats every millisecond and may tick again before it is killed, so the size is
    // checked as a minimum and only the first three entries are compared.
    ASSERT_GE(wnd.calls.size(), 3u);
    EXPECT_EQ(wnd.calls[0], "base other");
    EXPECT_EQ(wnd.calls[1], "derived notify 1");
    EXPECT_EQ(wnd.calls[2], "timer 1");
}

TEST_F(MessageMapTest, HiddenWindowNeedsARegisteredClassAndEndsWithItsObject)
{
    CWnd unregistered;
    EXPECT_FALSE(unregistered.CreateEx(0, "NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(unregistered.GetSafeHwnd(), nullptr);

    HWND hwnd = nullptr;
    {
        CBaseWnd wnd;
        hwnd = wnd.GetSafeHwnd();
        wnd.SetWindowText("title");
        EXPECT_EQ(wnd.GetWindowText(), "title");
        // EnableWindow returns whether the window was disabled before the call, not whether it
        // succeeded: FALSE here because the window was enabled, TRUE two lines on.
        EXPECT_FALSE(wnd.EnableWindow(FALSE));
        EXPECT_FALSE(wnd.IsWindowEnabled());
        EXPECT_TRUE(wnd.EnableWindow(TRUE));
        wnd.PostMessage(WM_OTHER);  // queued for a window that is about to go
    }
    EXPECT_FALSE(::IsWindow(hwnd));
    framework::testing::ProcessEvents();  // the queued message is dropped (asan)

    CBaseWnd destroyed;
    // An explicit destroy clears the handle while the C++ object lives on, so a second call has
    // nothing to destroy and reports FALSE.
    EXPECT_TRUE(destroyed.DestroyWindow());
    EXPECT_EQ(destroyed.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(destroyed.DestroyWindow());
}

TEST_F(MessageMapTest, FromLiveAddressFindsOnlyLiveWindowsWithoutReadingDeadOnes)
{
    auto wnd = std::make_unique<CBaseWnd>();
    const void* address = wnd.get();
    EXPECT_EQ(CWnd::FromLiveAddress(address), wnd.get());
    EXPECT_EQ(CWnd::FromHandle(wnd->GetSafeHwnd()), wnd.get());
    // A valid address that belongs to no window must give nullptr too, which shows that the lookup
    // goes by registration and not by what the memory holds.
    int notAWindow = 0;
    EXPECT_EQ(CWnd::FromLiveAddress(&notAWindow), nullptr);
    EXPECT_EQ(CWnd::FromLiveAddress(nullptr), nullptr);
    wnd.reset();
    // The freed address on purpose: it is looked up, never read (asan checks that).
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete)
    EXPECT_EQ(CWnd::FromLiveAddress(address), nullptr);
}

TEST_F(MessageMapTest, LiveGuardTellsADeletedWindowFromANewOneAtTheSameAddress)
{
    auto first = std::make_unique<CBaseWnd>();
    // The guard has to be made while the window is still alive; afterwards it answers without the
    // object.
    const CWnd::LiveGuard guard(first.get());
    EXPECT_TRUE(guard.IsAlive());
    first.reset();
    EXPECT_FALSE(guard.IsAlive());
    // Allocators like to hand the same address out again.
    std::vector<std::unique_ptr<CBaseWnd>> others;
    // All eight windows are kept alive together to raise the chance that one lands on the freed
    // address. Comparing addresses alone would then report the first window as alive again. The
    // test also passes if no address is reused.
    others.reserve(8);
    for (int i = 0; i < 8; ++i) {
        others.push_back(std::make_unique<CBaseWnd>());
    }
    EXPECT_FALSE(guard.IsAlive());
    EXPECT_FALSE(CWnd::LiveGuard(nullptr).IsAlive());
}

// The stream window's situation: it sends to its owner, whose handler
// deletes the sender; the sender must then touch nothing of itself.
class CPumpWnd : public CWnd {
public:
    explicit CPumpWnd(CWnd* owner) : m_pOwner(owner)
    {
        CreateEx(0, HiddenClass(), "", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
    }
    // The counter is written through without a null check, so m_pDestroyed must be set before the
    // pump is destroyed.
    ~CPumpWnd() override { ++*m_pDestroyed; }
    const MessageMap& GetMessageMap() const override
    {
        static const MessageMapOf<CPumpWnd, CWnd> map{OnMessage<WM_DELIVER>(&CPumpWnd::OnDeliver)};
        return map;
    }
    LRESULT OnDeliver(WPARAM, LPARAM)
    {
        // Lives on the stack, so it can still be asked after the object is gone. On the first
        // delivery the owner keeps the pump, m_nDelivered becomes 1 and the message is posted
        // again; on the second the owner deletes it, and the early return avoids m_nDelivered and
        // PostMessage, which would use freed memory.
        const LiveGuard self(this);
        m_pOwner->SendMessage(WM_DELIVER, 0, reinterpret_cast<LPARAM>(this));
        if (!self.IsAlive()) {
            return 0;
        }
        ++m_nDelivered;
        PostMessage(WM_DELIVER);  // "more events wait"
        return 0;
    }
    CWnd* m_pOwner;
    int m_nDelivered = 0;
    int* m_pDestroyed = nullptr;
};

class COwnerWnd : public CWnd {
public:
    COwnerWnd() { CreateEx(0, HiddenClass(), "", 0, 0, 0, 0, 0, nullptr, 0, nullptr); }
    const MessageMap& GetMessageMap() const override
    {
        static const MessageMapOf<COwnerWnd, CWnd> map{OnMessage<WM_DELIVER>(&COwnerWnd::OnDeliver)};
        return map;
    }
    LRESULT OnDeliver(WPARAM, LPARAM)
    {
        // Runs inside the pump's own SendMessage call, so the pump is deleted while its OnDeliver
        // is still on the call stack.
        if (++m_nReceived == 2) {
            m_pPump.reset();  // e.g. the monitor failed: the pump window goes
        }
        return 0;
    }
    std::unique_ptr<CPumpWnd> m_pPump;
    int m_nReceived = 0;
};

TEST_F(MessageMapTest, ASenderDeletedByTheReceiverDuringSendMessageStopsCleanly)
{
    COwnerWnd owner;
    int destroyed = 0;
    owner.m_pPump = std::make_unique<CPumpWnd>(&owner);
    owner.m_pPump->m_pDestroyed = &destroyed;
    // Copied now because m_pPump is empty by the time the handle is checked at the end.
    const HWND pump = owner.m_pPump->GetSafeHwnd();
    ::PostMessage(pump, WM_DELIVER, 0, 0);
    EXPECT_TRUE(RunUntil([&] { return destroyed == 1; }));
    // The predicate never holds, so this just runs the loop for 30 ms, giving a wrongly repeated
    // message time to arrive and raise the count above 2.
    RunUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(owner.m_nReceived, 2);  // nothing more after the deletion
    EXPECT_FALSE(::IsWindow(pump));
}

TEST_F(MessageMapTest, CStringFormatsAndCompares)
{
    CString text;
    text.Format("MIRVA Message Retrieval Failure: %d", -7);
    EXPECT_EQ(text, "MIRVA Message Retrieval Failure: -7");
    EXPECT_EQ(text.GetLength(), 35);
    const CString copy = text;
    EXPECT_TRUE(copy == text);
    EXPECT_FALSE(copy != text);
    EXPECT_TRUE(text != "other");
    CString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty, "");
    text.Empty();
    EXPECT_TRUE(text.IsEmpty());
    CString longText;
    // 300 + 1 + 3 = 304 characters, enough to show truncation if formatting went through a
    // 256-byte buffer.
    longText.Format("%s-%s", std::string(300, 'a').c_str(), "end");
    EXPECT_EQ(longText.GetLength(), 304);
    const char* raw = copy;  // implicit, for the C calls
    EXPECT_STREQ(raw, "MIRVA Message Retrieval Failure: -7");
    EXPECT_EQ(CString(nullptr), "");
}

TEST_F(MessageMapTest, ApplicationNameDefaultsToTheExecutableNameAndIconsComeInTwoSizes)
{
    struct CTestApp : CWinApp {};
    CTestApp app;
    app.SetProgramPath("/usr/local/bin/wexmoor");
    // Constructing the object is enough to make it the current application; the name is then the
    // last component of the program path.
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetAppName(), "wexmoor");
    EXPECT_TRUE(app.Enable3dControlsStatic());

    HICON icon = app.LoadIcon(128);
    ASSERT_NE(icon, nullptr);
    // Loading the same id again must yield the same handle, while an unknown id yields nullptr.
    EXPECT_EQ(app.LoadIcon(128), icon);
    EXPECT_EQ(app.LoadIcon(4711), nullptr);
}

}  // namespace
