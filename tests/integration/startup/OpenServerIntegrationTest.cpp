// The server dialog with the real client library against a real halvernd
// over TCP on loopback: a good login opens the stream and starts the
// monitor; a wrong password is refused with "open stream failed".
#include "HalvernProcess.h"

#include <startup/OpenServerDlg.h>

#include <framework/testing/ui.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

using framework::testing::DialogDriver;
using framework::testing::RunUntil;

namespace {

constexpr auto kPatience = std::chrono::seconds(60);

class COwnerWnd : public CWnd {
public:
    COwnerWnd() { CreateEx(0, AfxRegisterWndClass(0), "", 0, 0, 0, 0, 0, nullptr, 0, nullptr); }
};

class OpenServerIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override { framework::testing::EnsureApplication(); }

    // Logs in through the dialog; the dialog stays open when the open fails.
    void LogIn(COpenServerDlg& dlg, const std::string& password)
    {
        DialogDriver ui(dlg);
        ASSERT_TRUE(ui.PickComboEntry(IDC_OPEN_SERVERS, startup_test::kServerName));
        ui.Type(IDC_OPEN_LOGIN_ID, startup_test::kUser);
        ui.Type(IDC_OPEN_PASSWORD, password);
        ui.Type(IDC_OPEN_DEVICE_ID, "201");
        ui.Click(IDOK);
    }

    startup_test::HalvernProcess m_switch;
    COwnerWnd m_owner;
    framework::testing::ModalScript m_script;
};

TEST_F(OpenServerIntegrationTest, AGoodLoginOpensTheStreamAndStartsTheMonitor)
{
    COpenServerDlg dlg;
    dlg.m_pStreamOwner = &m_owner;
    m_script.OnDialog([&](CDialog&) {
        LogIn(dlg, startup_test::kUserPassword);
        RunUntil([&] { return !dlg.IsRunningModal(); }, kPatience);
        if (dlg.IsRunningModal()) {
            DialogDriver(dlg).Click(IDCANCEL);
        }
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    std::unique_ptr<CStreamWnd> stream(dlg.m_pStreamWnd);
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(stream->m_acsHandle, 0u);
    EXPECT_NE(stream->m_device.GetMonitorCrossRefID(), 0);
    EXPECT_TRUE(m_script.MessageBoxes().empty());

    std::string status;
    ASSERT_EQ(m_switch.Ctl("status", &status), 0);
    EXPECT_NE(status.find("device 201"), std::string::npos) << status;
}

TEST_F(OpenServerIntegrationTest, AWrongPasswordShowsOpenStreamFailedAndLeavesTheDialogOpen)
{
    COpenServerDlg dlg;
    dlg.m_pStreamOwner = &m_owner;
    bool stayedOpen = false;
    m_script.OnDialog([&](CDialog&) {
        LogIn(dlg, "not-the-password");
        RunUntil([&] { return !m_script.MessageBoxes().empty(); }, kPatience);
        stayedOpen = dlg.IsRunningModal() && dlg.m_pStreamWnd == nullptr;
        DialogDriver(dlg).Click(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(m_script.MessageBoxes().size(), 1u);
    EXPECT_EQ(m_script.MessageBoxes()[0].text, "open stream failed");
    EXPECT_TRUE(stayedOpen);
}

}  // namespace
