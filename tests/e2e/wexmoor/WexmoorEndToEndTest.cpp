// Wexmoor's console with the real client library against a real halvernd,
// used as a new user would: log in through the server dialog, call phones
// that halvernctl plays, call out through a trunk, hang up, and see what a
// refused request, the end of the monitor and a dead switch look like.
#include "HookedConsole.h"
#include "MessageTexts.h"
#include "ServerLogin.h"
#include "client_helpers.h"
#include "console_switch.h"
#include "switch_process.h"

#include <singlecall/SingleCallDlg.h>
#include <startup/OpenServerDlg.h>

#include <framework/testing/ui.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using framework::testing::DialogDriver;
using framework::testing::RunUntil;

namespace {

// The upper bound of each wait on the switch or the console, not a delay: the waits are for a
// condition, and a test fails when its condition has not come true by then.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr char kServerName[] = "halvern-test";
using CConsole = startup::test::CHookedConsole<CSingleCallDlg>;

// googletest builds a new fixture for each test, so each has its own switch process. That is why
// one test may kill the switch, and another make its next request fail, without the other tests
// noticing.
class WexmoorEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        framework::testing::EnsureApplication();
        ASSERT_TRUE(m_switch.running()) << m_switch.error();
    }

    // Runs the console: logs in as the user at 201 through the server
    // dialog, then `running` inside the console. Returns DoModal's result.
    INT_PTR Run(const std::function<void(CSingleCallDlg&, DialogDriver&)>& running)
    {
        CConsole console;
        // The handlers go in before DoModal, in the order of the dialogs they are for: the first
        // leaves its dialog as it is, the second fills in the server dialog.
        m_script.OnDialog([](CDialog&) {});
        m_script.OnDialog([](CDialog& dlg) {
            startup::test::LogInThroughDialog(
                dlg, {kServerName, halvern::test::kConsoleUser, halvern::test::kConsolePassword, "201"}, kPatience);
        });
        // Runs from within DoModal, so the captured references to locals of Run stay good. Without
        // a stream window there is no login to work with, and the test's body is skipped.
        console.m_afterStart = [&](CSingleCallDlg& self) {
            if (self.m_pStreamWnd == nullptr) {
                ADD_FAILURE() << "not logged in";
                return;
            }
            DialogDriver ui(self);
            EXPECT_EQ(ui.Text(IDC_DEVICE_ID), "201");
            running(self, ui);
            // An ASSERT that fails in `running` leaves only that lambda, so control still comes
            // here and the console is closed; otherwise DoModal would go on. A console that has
            // already ended itself gets no click.
            if (self.IsRunningModal()) {
                ui.Click(IDCANCEL);
            }
        };
        return console.DoModal();
    }

    // Waits until both status fields show the given texts in the same look at the dialog, so a
    // match of one field before and the other later does not count. False when kPatience runs out.
    static bool Shows(DialogDriver& ui, const std::string& local, const std::string& remote)
    {
        return RunUntil([&] { return ui.Text(IDC_LOCAL_STATUS) == local && ui.Text(IDC_REMOTE_STATUS) == remote; },
                        kPatience);
    }

    std::vector<std::string> Messages() const { return startup::test::MessageTexts(m_script); }

    // Declared before m_servers, whose initializer asks the running switch for its port; members
    // are initialized in the order of declaration.
    halvern::test::SwitchProcess m_switch{halvern::test::consoleSwitchConfig(), halvern::test::kAdminPassword};
    mirva::test::ServerFile m_servers{mirva::test::ServerFile::entry(kServerName, m_switch.port())};
    framework::testing::ModalScript m_script;
};

TEST_F(WexmoorEndToEndTest, CallsAPhoneThatAnswersAndHangsUpThenCallsOutAndHangsUpFromTheConsole)
{
    Run([&](CSingleCallDlg&, DialogDriver& ui) {
        // An internal phone, played by halvernctl.
        ui.Type(IDC_CALLED_NUMBER, "202");
        ui.Click(IDC_CALL);
        // The callee stays at "Alerting" until the control command below answers for it, so this
        // state can be waited for without racing the answer.
        ASSERT_TRUE(Shows(ui, "Connected", "Alerting"))
            << ui.Text(IDC_LOCAL_STATUS) << "/" << ui.Text(IDC_REMOTE_STATUS);
        EXPECT_EQ(ui.Text(IDC_CALLED_NUMBER), "202");
        EXPECT_TRUE(ui.IsEnabled(IDC_HANG_UP));
        ASSERT_EQ(m_switch.control("answer 202").code, 0);
        ASSERT_TRUE(Shows(ui, "Connected", "Connected"));
        ASSERT_EQ(m_switch.control("hangup 202").code, 0);
        ASSERT_TRUE(Shows(ui, "Null", "Null"));
        // The number typed for the first call is gone once that call has ended, so the next Type
        // starts from an empty field.
        EXPECT_EQ(ui.Text(IDC_CALLED_NUMBER), "");

        // Out through the trunk; the far end answers, the user hangs up.
        ui.Type(IDC_CALLED_NUMBER, "0301234567");
        ui.Click(IDC_CALL);
        // No control command answers this call, so the alerting state may be too short to see;
        // only the final state is waited for.
        ASSERT_TRUE(RunUntil([&] { return ui.Text(IDC_REMOTE_STATUS) == "Connected"; }, kPatience));
        EXPECT_EQ(ui.Text(IDC_LOCAL_STATUS), "Connected");
        ASSERT_TRUE(ui.IsEnabled(IDC_HANG_UP));
        ui.Click(IDC_HANG_UP);
        ASSERT_TRUE(Shows(ui, "Null", "Null"));
        EXPECT_FALSE(ui.IsEnabled(IDC_HANG_UP));
    });
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WexmoorEndToEndTest, ARequestTheSwitchRefusesShowsRequestedOperationFailed)
{
    Run([&](CSingleCallDlg&, DialogDriver& ui) {
        // Has to be set before the click, because it applies to the next MakeCall the switch gets.
        ASSERT_EQ(m_switch.control("fail-next MakeCall operation invalidCalledDevice").code, 0);
        ui.Type(IDC_CALLED_NUMBER, "202");
        ui.Click(IDC_CALL);
        // The refusal comes back from the switch after Click, so the box is waited for. The status
        // is read only then, to show that the refused call left no trace in it.
        ASSERT_TRUE(RunUntil([&] { return !m_script.MessageBoxes().empty(); }, kPatience));
        EXPECT_EQ(ui.Text(IDC_LOCAL_STATUS), "Null");
    });
    // Compares the whole list, so a second box would fail the test as well as a wrong text.
    EXPECT_EQ(Messages(), std::vector<std::string>{"requested operation failed"});
}

TEST_F(WexmoorEndToEndTest, TheEndOfTheMonitorShowsMonitorFailureAndEndsTheProgram)
{
    bool closed = false;
    const INT_PTR result = Run([&](CSingleCallDlg& self, DialogDriver&) {
        const halvern::test::ToolResult status = m_switch.control("status");
        ASSERT_EQ(status.code, 0) << status.output;
        // The monitor's identifier is known only to the switch, so it is taken from the status
        // text: "monitor 5 device 201" gives match[1] "5". The match points into status.output,
        // which therefore has to be a named object that outlives it.
        std::smatch match;
        ASSERT_TRUE(std::regex_search(status.output, match, std::regex(R"(monitor (\S+) device 201)")))
            << status.output;
        ASSERT_EQ(m_switch.control("end-monitor " + match[1].str()).code, 0);
        closed = RunUntil([&] { return !self.IsRunningModal(); }, kPatience);
    });
    // The result alone would not prove that the console ended by itself: when the wait fails, Run
    // clicks IDCANCEL. `closed` tells the two apart, and stays false if an ASSERT left the lambda
    // early.
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"monitor failure"});
}

TEST_F(WexmoorEndToEndTest, TheSwitchEndingAbruptlyShowsTheStreamFailureAndEndsTheProgram)
{
    bool closed = false;
    const INT_PTR result = Run([&](CSingleCallDlg& self, DialogDriver&) {
        // SIGKILL cannot be handled, so the switch gets no chance to end its sessions in order and
        // the console just loses its stream.
        m_switch.stop(SIGKILL);
        closed = RunUntil([&] { return !self.IsRunningModal(); }, kPatience);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, IDCANCEL);
    // An ASSERT, since the next line reads element 0, which an empty list does not have.
    ASSERT_EQ(Messages().size(), 1u);
    // The error number is left open, with or without a minus sign, but regex_match wants the whole
    // text to fit, not a part of it.
    EXPECT_TRUE(std::regex_match(Messages()[0], std::regex(R"(MIRVA Stream Failure: -?\d+)"))) << Messages()[0];
}

}  // namespace
