// Wexmoor's console with the real client library against a real halvernd,
// used as a new user would: log in through the server dialog, call phones
// that halvernctl plays, call out through a trunk, hang up, and see what a
// refused request, the end of the monitor and a dead switch look like.
#include "HookedConsole.h"
#include "HalvernProcess.h"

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

constexpr auto kPatience = std::chrono::seconds(60);
using CConsole = startup_test::CHookedConsole<CSingleCallDlg>;

class WexmoorEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { framework::testing::EnsureApplication(); }

    // Runs the console: logs in as the user at 201 through the server
    // dialog, then `running` inside the console. Returns DoModal's result.
    INT_PTR Run(const std::function<void(CSingleCallDlg&, DialogDriver&)>& running)
    {
        CConsole console;
        m_script.OnDialog([](CDialog&) {});
        m_script.OnDialog([](CDialog& dlg) {
            DialogDriver ui(dlg);
            ui.PickComboEntry(IDC_OPEN_SERVERS, startup_test::kServerName);
            ui.Type(IDC_OPEN_LOGIN_ID, startup_test::kUser);
            ui.Type(IDC_OPEN_PASSWORD, startup_test::kUserPassword);
            ui.Type(IDC_OPEN_DEVICE_ID, "201");
            ui.Click(IDOK);
            RunUntil([&] { return !dlg.IsRunningModal(); }, kPatience);
            if (dlg.IsRunningModal()) {
                ui.Click(IDCANCEL);
            }
        });
        console.m_afterStart = [&](CSingleCallDlg& self) {
            if (self.m_pStreamWnd == nullptr) {
                ADD_FAILURE() << "not logged in";
                return;
            }
            DialogDriver ui(self);
            EXPECT_EQ(ui.Text(IDC_DEVICE_ID), "201");
            running(self, ui);
            if (self.IsRunningModal()) {
                ui.Click(IDCANCEL);
            }
        };
        return console.DoModal();
    }

    static bool Shows(DialogDriver& ui, const std::string& local, const std::string& remote)
    {
        return RunUntil([&] { return ui.Text(IDC_LOCAL_STATUS) == local && ui.Text(IDC_REMOTE_STATUS) == remote; },
                        kPatience);
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& box : m_script.MessageBoxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    startup_test::HalvernProcess m_switch;
    framework::testing::ModalScript m_script;
};

TEST_F(WexmoorEndToEndTest, CallsAPhoneThatAnswersAndHangsUpThenCallsOutAndHangsUpFromTheConsole)
{
    Run([&](CSingleCallDlg&, DialogDriver& ui) {
        // An internal phone, played by halvernctl.
        ui.Type(IDC_CALLED_NUMBER, "202");
        ui.Click(IDC_CALL);
        ASSERT_TRUE(Shows(ui, "Connected", "Alerting"))
            << ui.Text(IDC_LOCAL_STATUS) << "/" << ui.Text(IDC_REMOTE_STATUS);
        EXPECT_EQ(ui.Text(IDC_CALLED_NUMBER), "202");
        EXPECT_TRUE(ui.IsEnabled(IDC_HANG_UP));
        ASSERT_EQ(m_switch.Ctl("answer 202"), 0);
        ASSERT_TRUE(Shows(ui, "Connected", "Connected"));
        ASSERT_EQ(m_switch.Ctl("hangup 202"), 0);
        ASSERT_TRUE(Shows(ui, "Null", "Null"));
        EXPECT_EQ(ui.Text(IDC_CALLED_NUMBER), "");

        // Out through the trunk; the far end answers, the user hangs up.
        ui.Type(IDC_CALLED_NUMBER, "0301234567");
        ui.Click(IDC_CALL);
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
        ASSERT_EQ(m_switch.Ctl("fail-next MakeCall operation invalidCalledDevice"), 0);
        ui.Type(IDC_CALLED_NUMBER, "202");
        ui.Click(IDC_CALL);
        ASSERT_TRUE(RunUntil([&] { return !m_script.MessageBoxes().empty(); }, kPatience));
        EXPECT_EQ(ui.Text(IDC_LOCAL_STATUS), "Null");
    });
    EXPECT_EQ(Messages(), std::vector<std::string>{"requested operation failed"});
}

TEST_F(WexmoorEndToEndTest, TheEndOfTheMonitorShowsMonitorFailureAndEndsTheProgram)
{
    bool closed = false;
    const INT_PTR result = Run([&](CSingleCallDlg& self, DialogDriver&) {
        std::string status;
        ASSERT_EQ(m_switch.Ctl("status", &status), 0);
        std::smatch match;
        ASSERT_TRUE(std::regex_search(status, match, std::regex(R"(monitor (\S+) device 201)"))) << status;
        ASSERT_EQ(m_switch.Ctl("end-monitor " + match[1].str()), 0);
        closed = RunUntil([&] { return !self.IsRunningModal(); }, kPatience);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"monitor failure"});
}

TEST_F(WexmoorEndToEndTest, TheSwitchEndingAbruptlyShowsTheStreamFailureAndEndsTheProgram)
{
    bool closed = false;
    const INT_PTR result = Run([&](CSingleCallDlg& self, DialogDriver&) {
        m_switch.Stop(SIGKILL);
        closed = RunUntil([&] { return !self.IsRunningModal(); }, kPatience);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(std::regex_match(Messages()[0], std::regex(R"(MIRVA Stream Failure: -?\d+)"))) << Messages()[0];
}

}  // namespace
