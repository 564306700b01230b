// Message boxes: what they show, and the nested loop in which posted
// messages, timers and messages from other threads keep being handled.
#include "test_dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include <thread>

namespace {

using framework::testing::MessageBoxView;
using framework::testing::ModalScript;
using framework::testing::RunUntil;
using namespace platform::test;

constexpr UINT WM_TEST_EVENT = WM_USER + 0x52;

// A hidden window like the stream window: records posted events.
class CEventWnd : public CWnd {
public:
    // The window exists as soon as the object does, so tests can post to it at once. It has no
    // parent, title or size.
    CEventWnd() { CreateEx(0, AfxRegisterWndClass(CS_GLOBALCLASS, 0, 0, 0), "", 0, 0, 0, 0, 0, nullptr, 0, nullptr); }
    const MessageMap& GetMessageMap() const override
    {
        // Built once, on the first call, and shared by all instances. Messages it doesn't list are
        // left to the map of CWnd.
        static const MessageMapOf<CEventWnd, CWnd> map{
            OnMessage<WM_TEST_EVENT>(&CEventWnd::OnTestEvent),
        };
        return map;
    }
    LRESULT OnTestEvent(WPARAM wParam, LPARAM)
    {
        // Recorded before the callback runs, because the callback may open a box and not return
        // for a while; code waiting in a nested loop already sees the event counted.
        received.push_back(static_cast<int>(wParam));
        if (onEvent) {
            onEvent(static_cast<int>(wParam));
        }
        return 0;
    }
    std::vector<int> received;
    std::function<void(int)> onEvent;
};

class MessageBoxTest : public FrameworkTest {};

TEST_F(MessageBoxTest, PlainBoxShowsTheTextWithTheProgramNameAWarningIconAndOneOkButton)
{
    ModalScript script;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::size_t buttons = 0;
    script.OnMessageBox([&](MessageBoxView& box) {
        // The icon and the buttons are read from the Qt widget itself, which is the active modal
        // widget while the box is open.
        auto* widget = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(widget, nullptr);
        icon = widget->icon();
        buttons = widget->buttons().size();
        box.Close();
    });
    EXPECT_EQ(AfxMessageBox("make call failed"), IDOK);
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "make call failed");
    EXPECT_EQ(script.MessageBoxes()[0].caption, QCoreApplication::applicationName().toStdString());
    EXPECT_EQ(script.MessageBoxes()[0].caption, AfxGetAppName().str());
    // Rules out that the two comparisons above agree merely because both names are empty.
    EXPECT_FALSE(script.MessageBoxes()[0].caption.empty());
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, 1u);
}

TEST_F(MessageBoxTest, MessagesPostedBeforeAndWhileTheBoxIsOpenAreHandledInsideItsLoop)
{
    CEventWnd events;
    ModalScript script;
    std::vector<int> seenWhileOpen;
    events.PostMessage(WM_TEST_EVENT, 1);  // already queued when the box opens
    script.OnMessageBox([&](MessageBoxView& box) {
        events.PostMessage(WM_TEST_EVENT, 2);
        RunUntil([&] { return events.received.size() == 2; });
        // Copied before the box is closed, so the result proves that both messages were handled
        // while it was open and not after.
        seenWhileOpen = events.received;
        box.Close();
    });
    AfxMessageBox("MIRVA Stream Failure: -5");
    EXPECT_EQ(seenWhileOpen, (std::vector<int>{1, 2}));
}

TEST_F(MessageBoxTest, AHandlerThatShowsABoxLetsTheNextEventInWhichMayShowAnotherBox)
{
    // The way the consoles report failures: each event's handler shows a box.
    CEventWnd events;
    ModalScript script;
    std::vector<std::string> order;
    // The text after AfxMessageBox is recorded only when that box has closed, so the order of
    // entries shows how the handlers nest.
    events.onEvent = [&](int n) {
        order.push_back("event " + std::to_string(n));
        CString text;
        text.Format("failure %d", n);
        AfxMessageBox(text);
        order.push_back("box " + std::to_string(n) + " closed");
    };
    // Callbacks are used in the order of registration, so this one gets the box of event 1. Its
    // wait dispatches event 2, whose handler opens the second box within this call. The wait can
    // return only after that box is closed, which is why box 2 closes before box 1.
    script.OnMessageBox([&](MessageBoxView& outer) {
        RunUntil([&] { return events.received.size() == 2; });  // the second event opens a box inside this one
        outer.Close();
    });
    script.OnMessageBox([&](MessageBoxView& inner) {
        order.push_back("inner box open: " + inner.Text());
        inner.Close();
    });
    events.PostMessage(WM_TEST_EVENT, 1);
    events.PostMessage(WM_TEST_EVENT, 2);
    RunUntil([&] { return order.size() == 5; });
    EXPECT_EQ(order, (std::vector<std::string>{"event 1", "event 2", "inner box open: failure 2", "box 2 closed",
                                               "box 1 closed"}));
}

TEST_F(MessageBoxTest, PostFromAnotherThreadWakesTheBoxLoop)
{
    CEventWnd events;
    ModalScript script;
    // The thread gets only the handle and posts through the free function, so it never touches the
    // window object. The handler runs on the test's own thread, and the vector needs no lock.
    const HWND target = events.GetSafeHwnd();
    script.OnMessageBox([&](MessageBoxView& box) {
        std::thread poster([target] { ::PostMessage(target, WM_TEST_EVENT, 7, 0); });
        EXPECT_TRUE(RunUntil([&] { return !events.received.empty(); }));
        // A std::thread must be joined before it is destroyed, or the program terminates.
        poster.join();
        box.Close();
    });
    AfxMessageBox("waiting");
    EXPECT_EQ(events.received, (std::vector<int>{7}));
}

TEST_F(MessageBoxTest, UnexpectedBoxesAreRecordedAndClosedAndAnOpenBoxCanBeFoundAndClosed)
{
    ModalScript script;
    // With no callback registered, the script closes the box itself, and the result is IDOK.
    EXPECT_EQ(AfxMessageBox("nobody expected this"), IDOK);
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "nobody expected this");

    // From here the box stays open until the handler closes it; otherwise the script could close
    // it before the handler had looked.
    script.CloseUnexpectedBoxes(false);
    CEventWnd events;
    std::string seen;
    events.onEvent = [&](int) {
        MessageBoxView* open = framework::testing::ActiveMessageBox();
        ASSERT_NE(open, nullptr);
        seen = open->Text();
        // The value given here becomes the result of the waiting AfxMessageBox call.
        open->Close(IDNO);
    };
    events.PostMessage(WM_TEST_EVENT, 1);
    EXPECT_EQ(AfxMessageBox("Continue?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(seen, "Continue?");
    EXPECT_EQ(framework::testing::ActiveMessageBox(), nullptr);
}

TEST_F(MessageBoxTest, AModalDialogOpenedFromATimerRunsWhileTheOuterDialogWaits)
{
    // The consoles' start-up: a one-shot timer opens the server dialog, whose
    // failure shows a box; the outer dialog keeps running underneath.
    class CConsole : public CConsoleDlg {
    public:
        const MessageMap& GetMessageMap() const override
        {
            // Naming CConsoleDlg as the base keeps its handlers working, among them the one that
            // turns the posted IDCANCEL into OnCancel.
            static const MessageMapOf<CConsole, CConsoleDlg> map{OnWmTimer(&CConsole::OnTimer)};
            return map;
        }
        BOOL OnInitDialog() override
        {
            CConsoleDlg::OnInitDialog();
            SetTimer(1, 1);
            return TRUE;
        }
        void OnTimer(UINT_PTR id) override
        {
            // Stopped before the nested dialog starts, because its loop keeps handling timers:
            // another tick would enter this function again and open a second server dialog. The
            // check for exactly one tick covers this.
            KillTimer(id);
            ++ticks;
            CFormDlg server;
            serverResult = server.DoModal();
            if (serverResult != IDOK) {
                // Posted rather than called, so the console ends from its own loop after this
                // handler has returned.
                PostMessage(WM_COMMAND, IDCANCEL, 0);
            }
        }
        int ticks = 0;
        INT_PTR serverResult = 0;
    };

    CConsole console;
    ModalScript script;
    // The console opens first and takes this callback. It does nothing, so the console simply runs
    // on until the timer fires; the next callback goes to the server dialog.
    script.OnDialog([](CDialog&) {});  // the console itself
    script.OnDialog([](CDialog& server) {
        EXPECT_EQ(framework::testing::ActiveDialog(), &server);
        // The script records and closes this box, so the callback goes on to Esc. That ends the
        // server dialog with IDCANCEL, which makes the timer handler cancel the console too.
        AfxMessageBox("open stream failed");
        framework::testing::DialogDriver(server).PressEscape();
    });
    EXPECT_EQ(console.DoModal(), IDCANCEL);
    EXPECT_EQ(console.ticks, 1);
    EXPECT_EQ(console.serverResult, IDCANCEL);
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "open stream failed");
    EXPECT_EQ(console.events, (std::vector<std::string>{"OnCancel"}));
}

}  // namespace
