// The console frame with a console that has nothing else: the hand-over of
// the stream, the failures that close the console, the answers each
// program accepts, the failures of a stream that is still being opened, and
// the application object that runs the console.
#include "FakeLogin.h"
#include "FakeStartupTest.h"
#include "HookedConsole.h"
#include "TestConsole.h"

#include <startup/OpenServerDlg.h>
#include <startup/SampleApp.h>

#include <framework/testing/ui.h>
#include <mirva_fake/Fake.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace mirva_fake;
using framework::testing::DialogDriver;
using framework::testing::RunUntil;
using startup::test::CHookedConsole;
using startup::test::kMonitorXref;

using CConsole = CHookedConsole<CTestConsole>;

// The program's console, for CSampleApp.
std::unique_ptr<CDialog> CreateConsole() { return std::make_unique<CConsole>(); }

namespace {

// Unlike the fixture for Wexmoor's console, Run takes the console from the test. The test can then
// inspect it after DoModal and decide when it is destroyed, which is the moment the stream is
// aborted.
class ConsoleFrameTest : public startup::test::FakeStartupTest {
protected:
    // Runs `console`: `server` inside the server dialog, then `running`
    // inside the console after the hand-over (Close ends it if still open).
    INT_PTR Run(CConsole& console, const std::function<void(COpenServerDlg&)>& server,
                const std::function<void(CTestConsole&)>& running = {})
    {
        m_script->OnDialog([](CDialog&) {});
        // The second scripted step receives the server dialog, so the cast to COpenServerDlg holds
        // only as long as the empty step for the console is registered first.
        m_script->OnDialog([server](CDialog& dlg) { server(static_cast<COpenServerDlg&>(dlg)); });
        console.m_afterStart = [running](CTestConsole& self) {
            // `running` may be an empty function, and after a cancelled or failed login there may
            // be no stream. In both cases the console is left to end by itself.
            if (running && self.m_pStreamWnd != nullptr) {
                running(self);
                if (self.IsRunningModal()) {
                    DialogDriver(self).Click(IDCANCEL);
                }
            }
        };
        return console.DoModal();
    }

    static void LogIn(COpenServerDlg& dlg) { ASSERT_TRUE(startup::test::LogInWithFake(dlg, "4711")); }

    // Waits for at least `count` boxes since the script was set up, counting those already closed.
    // Callers assert the result, so a missing message stops the test body.
    bool WaitForMessages(std::size_t count) const
    {
        return RunUntil([&] { return m_script->MessageBoxes().size() >= count; });
    }
};

TEST_F(ConsoleFrameTest, CancelInTheServerDialogClosesTheConsoleWithoutAWord)
{
    CConsole console;
    // Cancelling before OK means that no stream was ever requested, so the console must end with a
    // null stream window and without an error box.
    const INT_PTR result = Run(console, [](COpenServerDlg& dlg) { DialogDriver(dlg).Click(IDCANCEL); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(console.m_pStreamWnd, nullptr);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ConsoleFrameTest, AfterOkTheConsoleShowsTheDeviceAndReceivesItsMonitorEvents)
{
    // The console is held by pointer so that the test can destroy it at a chosen point and see the
    // stream aborted then and not earlier.
    auto console = std::make_unique<CConsole>();
    bool sawEvent = false;
    // The handle is copied while the stream window exists, because the window is gone by the time
    // the abort is compared with it.
    ACSHandle_t handle = 0;
    Run(*console, LogIn, [&](CTestConsole& self) {
        EXPECT_EQ(DialogDriver(self).Text(IDC_TEST_DEVICE_ID), "4711");
        EXPECT_EQ(self.m_strDeviceID, "4711");
        EXPECT_EQ(self.m_pStreamWnd->m_device.GetNotifyWnd(), &self);
        EXPECT_EQ(self.m_pStreamWnd->m_pOwner, &self);
        handle = self.m_pStreamWnd->m_acsHandle;
        Fake().QueueEvent(ServiceInitiated(kMonitorXref, Connection(5, "4711")));
        sawEvent = RunUntil([&] { return !self.m_monitorEvents.empty(); });
    });
    EXPECT_TRUE(sawEvent);
    EXPECT_EQ(console->m_monitorEvents, std::vector<uint16_t>{MV_EV_SERVICE_INITIATED});
    EXPECT_EQ(Fake().CountOf(Function::acsAbortStream), 0u) << "the stream lives as long as the console";
    console.reset();
    ASSERT_EQ(Fake().CountOf(Function::acsAbortStream), 1u);
    EXPECT_EQ(Fake().Last(Function::acsAbortStream).handle, handle);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ConsoleFrameTest, ADeviceIdChangedBeforeTheMonitorAnswerIsNotFoundAndClosesTheConsole)
{
    auto console = std::make_unique<CConsole>();
    // While the message is open the stream goes on; nothing of it may reach
    // the ended server dialog, which would report this answer as a failure.
    m_script->OnMessageBox([&](framework::testing::MessageBoxView& box) {
        // The answer is addressed to the device through its invoke ID and arrives while the error
        // box is open. If it were still handled as a login answer, a second message would appear
        // next to "device record not found".
        Fake().QueueEvent(CallFailureConf(reinterpret_cast<InvokeID_t>(&console->m_pStreamWnd->m_device), 1));
        RunUntil([] { return Fake().Waiting() == 0; });
        box.Close();
    });
    const INT_PTR result = Run(*console, [](COpenServerDlg& dlg) {
        startup::test::FillAndPressOK(dlg, "4711");
        Fake().ConfirmOpenStream();
        // The device ID may be changed only after the monitor request for 4711 has gone out. The
        // dialog reads the field again when the answer comes, finds 4712, and has no record under
        // that ID.
        RunUntil([] { return Fake().CountOf(Function::cstaMonitorDevice) > 0; });
        DialogDriver ui(dlg);
        ui.ClearText(IDC_OPEN_DEVICE_ID);
        ui.Type(IDC_OPEN_DEVICE_ID, "4712");
        Fake().ConfirmMonitor(kMonitorXref);
        RunUntil([&] { return !dlg.IsRunningModal(); });
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"device record not found"});
    EXPECT_EQ(console->m_strDeviceID, "4712");
    ASSERT_NE(console->m_pStreamWnd, nullptr) << "the console owns the stream until it goes";
    EXPECT_EQ(Fake().CountOf(Function::acsAbortStream), 0u);
    console.reset();
    EXPECT_EQ(Fake().CountOf(Function::acsAbortStream), 1u);
}

// One way to break a running console: `provoke` is called inside it after the hand-over, and
// `text` is the single message that must follow.
struct ClosingFailure {
    const char* name;
    std::function<void(CTestConsole&)> provoke;
    const char* text;
};

TEST_F(ConsoleFrameTest, AStreamOrReadFailureShowsItsCodeAndClosesTheConsole)
{
    const ClosingFailure rows[] = {
        {"stream failure", [](CTestConsole&) { Fake().QueueEvent(StreamFailed(MV_ERR_CONNECTION_LOST)); },
         "MIRVA Stream Failure: 1007"},
        {"read failure",
         [](CTestConsole& self) {
             // The poll is scripted to return an error with no event, and Notify then makes the
             // console read. Without the notification the scripted result would stay unread.
             Fake().ScriptPoll(Poll{MV_E_INTERNAL, std::nullopt, std::nullopt});
             Fake().Notify(self.m_pStreamWnd->m_acsHandle);
         },
         "MIRVA Message Retrieval Failure: -13"},
    };
    for (const ClosingFailure& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a new fixture state, because the checks below expect exactly one message
        // and one aborted stream per row.
        SetUp();
        auto console = std::make_unique<CConsole>();
        bool closedByFrame = false;
        const INT_PTR result = Run(*console, LogIn, [&](CTestConsole& self) {
            row.provoke(self);
            ASSERT_TRUE(WaitForMessages(1));
            // Run would also close the console with IDCANCEL, so the closing has to be observed
            // here, before the body returns.
            closedByFrame = RunUntil([&] { return !self.IsRunningModal(); });
            EXPECT_NE(self.m_pStreamWnd, nullptr) << "closing never deletes the stream window in place";
        });
        EXPECT_TRUE(closedByFrame);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(Messages(), std::vector<std::string>{row.text});
        console.reset();
        EXPECT_EQ(Fake().CountOf(Function::acsAbortStream), 1u);
    }
}

// One type of answer with the message each program must show for it. The two columns differ where
// only the multi-call program sends the request, such as hold, transfer or conference.
struct AnswerRow {
    uint16_t type;
    const char* pellinor;  // nullptr: accepted silently
    const char* wexmoor;
};

TEST_F(ConsoleFrameTest, EachProgramAcceptsExactlyTheAnswersToItsOwnRequests)
{
    constexpr const char* kFailed = "requested operation failed";
    constexpr const char* kUnexpected = "unexpected response to requested operation";
    const AnswerRow table[] = {
        {MV_CONF_ANSWER_CALL, nullptr, kUnexpected},     {MV_CONF_CLEAR_CONNECTION, nullptr, nullptr},
        {MV_CONF_CONFERENCE_CALL, nullptr, kUnexpected}, {MV_CONF_HOLD_CALL, nullptr, kUnexpected},
        {MV_CONF_MAKE_CALL, nullptr, nullptr},           {MV_CONF_RETRIEVE_CALL, nullptr, kUnexpected},
        {MV_CONF_TRANSFER_CALL, nullptr, kUnexpected},   {MV_CONF_CALL_FAILURE, kFailed, kFailed},
        {MV_CONF_MONITOR, kUnexpected, kUnexpected},     {99, kUnexpected, kUnexpected},
    };
    for (const bool pellinor : {true, false}) {
        SCOPED_TRACE(pellinor ? "Pellinor" : "Wexmoor");
        SetUp();
        // The same test console stands for either program. The list of accepted answer types
        // passed to it is the only difference between the two rounds.
        CConsole console(pellinor ? std::span<const uint16_t>(kMultiCallAnswers)
                                  : std::span<const uint16_t>(kSingleCallAnswers));
        std::vector<std::string> shown;
        std::vector<int> ruleRuns;
        bool stayedOpen = true;
        bool ruleBeforeBox = true;
        Run(console, LogIn, [&](CTestConsole& self) {
            const auto device = reinterpret_cast<InvokeID_t>(&self.m_pStreamWnd->m_device);
            for (const AnswerRow& row : table) {
                // Boxes and rule runs accumulate over the whole round, so each row is judged by
                // the difference from the counts taken just before its event.
                const std::size_t before = m_script->MessageBoxes().size();
                const int runsBefore = self.m_buttonRuleRuns;
                Fake().QueueEvent(row.type == MV_CONF_CALL_FAILURE ? CallFailureConf(device, 7)
                                                                   : CallConfirmation(device, row.type));
                RunUntil([] { return Fake().Waiting() == 0; });
                framework::testing::ProcessEvents();
                const auto& boxes = m_script->MessageBoxes();
                // An empty string records that no box appeared. It is compared with the nullptr
                // entries of the table, which are turned into empty strings below.
                shown.push_back(boxes.size() > before ? boxes.back().text : std::string());
                ruleRuns.push_back(self.m_buttonRuleRuns - runsBefore);
                stayedOpen = stayedOpen && self.IsRunningModal();
                // The flag is combined over all rows, so a single run of the button rule with a
                // box already open makes the check after the loop fail.
                ruleBeforeBox = ruleBeforeBox && !self.m_boxOpenAtButtonRule;
            }
        });
        // The sizes must agree before the results are indexed alongside the table. This also
        // catches a login that failed, in which case nothing was recorded at all.
        ASSERT_EQ(shown.size(), std::size(table));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const char* expected = pellinor ? table[i].pellinor : table[i].wexmoor;
            EXPECT_EQ(shown[i], expected != nullptr ? expected : "") << "answer type " << table[i].type;
            // Only a refusal gives the buttons back: nothing else follows it.
            EXPECT_EQ(ruleRuns[i], table[i].type == MV_CONF_CALL_FAILURE ? 1 : 0) << "answer type " << table[i].type;
        }
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(ruleBeforeBox) << "the console is usable again while the refusal is shown";
    }
}

TEST_F(ConsoleFrameTest, AFailureOfAStreamStillBeingOpenedIsReportedByTheServerDialogWhichStaysOpen)
{
    auto console = std::make_unique<CConsole>();
    bool consoleRanUnderTheDialog = true;
    std::size_t abortsBeforeLogin = 0;
    const INT_PTR result = Run(
        *console,
        [&](COpenServerDlg& dlg) {
            DialogDriver ui(dlg);
            // The stream fails while its open is pending.
            startup::test::FillAndPressOK(dlg, "4711");
            Fake().QueueEvent(StreamFailed(MV_ERR_CONNECTION_LOST));
            ASSERT_TRUE(WaitForMessages(1));
            // The dialog has let go of the failed stream window, so pressing OK again can open a
            // new stream.
            EXPECT_EQ(dlg.m_pStreamWnd, nullptr);
            EXPECT_TRUE(dlg.IsRunningModal());

            // Reading an event of the next one fails.
            ui.Click(IDOK);
            // This is a different failure from the first: the event cannot even be read. The
            // notification goes to the handle opened last, because the dialog's second attempt has
            // its own stream.
            Fake().ScriptPoll(Poll{MV_E_INTERNAL, std::nullopt, std::nullopt});
            Fake().Notify(Fake().lastOpened);
            ASSERT_TRUE(WaitForMessages(2));
            // The message is counted while its box may still be open. The dialog's state is
            // checked once the box has closed and the failure has been dealt with.
            RunUntil([] { return framework::testing::ActiveMessageBox() == nullptr; });
            EXPECT_EQ(dlg.m_pStreamWnd, nullptr);
            EXPECT_TRUE(dlg.IsRunningModal());
            // The console's modal loop is already running beneath the server dialog, so a failure
            // handled by the wrong window could have closed the console.
            consoleRanUnderTheDialog = console->IsRunningModal();
            // Two aborts are expected, one for each failed attempt. The count is taken before the
            // third attempt, whose stream goes on to the console.
            abortsBeforeLogin = Fake().CountOf(Function::acsAbortStream);

            // The third try succeeds.
            ui.Click(IDOK);
            ASSERT_TRUE(startup::test::ConfirmOpenAndMonitor());
            RunUntil([&] { return !dlg.IsRunningModal(); });
        },
        [](CTestConsole& self) { EXPECT_EQ(self.m_strDeviceID, "4711"); });
    EXPECT_TRUE(consoleRanUnderTheDialog);
    EXPECT_EQ(abortsBeforeLogin, 2u);
    EXPECT_EQ(result, IDCANCEL);  // closed by the test after the hand-over
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"MIRVA Stream Failure: 1007", "MIRVA Message Retrieval Failure: -13"}));
}

TEST_F(ConsoleFrameTest, TheApplicationRunsTheProgramsConsoleAsItsMainWindowAndThenEnds)
{
    // The application object registers itself for AfxGetApp, so none may be left over when this
    // one is created.
    ASSERT_EQ(AfxGetApp(), nullptr);
    CSampleApp app;
    const CWnd* mainWhileRunning = nullptr;
    bool consoleWasMain = false;
    m_script->OnDialog([](CDialog&) {});
    m_script->OnDialog([&](CDialog& dlg) {
        // The main window is recorded while the server dialog is open, because m_pMainWnd is null
        // again once InitInstance has returned.
        mainWhileRunning = app.m_pMainWnd;
        consoleWasMain = dynamic_cast<const CTestConsole*>(mainWhileRunning) != nullptr;
        DialogDriver(dlg).Click(IDCANCEL);
    });
    // By MFC convention, a false result from InitInstance means that the program ends without
    // entering the main message loop. The console has already run its own modal loop by then.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(consoleWasMain);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
