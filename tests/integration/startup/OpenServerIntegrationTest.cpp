// The server dialog with the real client library against a real halvernd
// over TCP on loopback: a good login opens the stream and starts the
// monitor; a wrong password is refused with "open stream failed".
#include "client_helpers.h"
#include "console_switch.h"
#include "switch_process.h"

#include <startup/OpenServerDlg.h>

#include <framework/testing/ui.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

using framework::testing::DialogDriver;
using framework::testing::RunUntil;

namespace {

// An upper limit for RunUntil(), not a delay: the waits end as soon as their condition holds.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr char kServerName[] = "halvern-test";

// A window without title, size or visible style, which exists so that the stream window can have
// an owner.
class COwnerWnd : public CWnd {
public:
    COwnerWnd() { CreateEx(0, AfxRegisterWndClass(0), "", 0, 0, 0, 0, 0, nullptr, 0, nullptr); }
};

// The member order matters: the server list is built from the port of m_switch, so the switch has
// to be declared, and thereby started, first.
class OpenServerIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        framework::testing::EnsureApplication();
        ASSERT_TRUE(m_switch.running()) << m_switch.error();
    }

    // Logs in through the dialog; the dialog stays open when the open fails.
    void LogIn(COpenServerDlg& dlg, const std::string& password)
    {
        // Clicking OK just starts the open. The answer comes later, so each caller waits for its
        // own outcome with RunUntil().
        DialogDriver ui(dlg);
        ASSERT_TRUE(ui.PickComboEntry(IDC_OPEN_SERVERS, kServerName));
        ui.Type(IDC_OPEN_LOGIN_ID, halvern::test::kConsoleUser);
        ui.Type(IDC_OPEN_PASSWORD, password);
        ui.Type(IDC_OPEN_DEVICE_ID, "201");
        ui.Click(IDOK);
    }

    halvern::test::SwitchProcess m_switch{halvern::test::consoleSwitchConfig(), halvern::test::kAdminPassword};
    mirva::test::ServerFile m_servers{mirva::test::ServerFile::entry(kServerName, m_switch.port())};
    COwnerWnd m_owner;
    framework::testing::ModalScript m_script;
};

TEST_F(OpenServerIntegrationTest, AGoodLoginOpensTheStreamAndStartsTheMonitor)
{
    COpenServerDlg dlg;
    dlg.m_pStreamOwner = &m_owner;
    // DoModal() does not return while the dialog is open, so the steps are registered beforehand
    // and run from inside it.
    m_script.OnDialog([&](CDialog&) {
        LogIn(dlg, halvern::test::kConsolePassword);
        RunUntil([&] { return !dlg.IsRunningModal(); }, kPatience);
        // If no answer came in time, Cancel ends DoModal(), and the test fails on its result
        // instead of hanging.
        if (dlg.IsRunningModal()) {
            DialogDriver(dlg).Click(IDCANCEL);
        }
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The dialog hands over a plain pointer. Owning it here destroys the stream window at the end
    // of the test, before the fixture's m_owner.
    std::unique_ptr<CStreamWnd> stream(dlg.m_pStreamWnd);
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(stream->m_acsHandle, 0u);
    EXPECT_NE(stream->m_device.GetMonitorCrossRefID(), 0);
    EXPECT_TRUE(m_script.MessageBoxes().empty());

    // The switch is asked as well, so the test does not rest on the client's own state alone.
    const halvern::test::ToolResult status = m_switch.control("status");
    ASSERT_EQ(status.code, 0) << status.output;
    EXPECT_NE(status.output.find("device 201"), std::string::npos) << status.output;
}

TEST_F(OpenServerIntegrationTest, AWrongPasswordShowsOpenStreamFailedAndLeavesTheDialogOpen)
{
    COpenServerDlg dlg;
    dlg.m_pStreamOwner = &m_owner;
    bool stayedOpen = false;
    m_script.OnDialog([&](CDialog&) {
        LogIn(dlg, "not-the-password");
        RunUntil([&] { return !m_script.MessageBoxes().empty(); }, kPatience);
        // This has to be recorded inside the script, because by the time DoModal() returns the
        // dialog is closed in either case.
        stayedOpen = dlg.IsRunningModal() && dlg.m_pStreamWnd == nullptr;
        DialogDriver(dlg).Click(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Exactly one message is required before the next line reads element 0.
    ASSERT_EQ(m_script.MessageBoxes().size(), 1u);
    EXPECT_EQ(m_script.MessageBoxes()[0].text, "open stream failed");
    EXPECT_TRUE(stayedOpen);
}

}  // namespace
