// Runs Pellinor's console through the real start-up against the client
// library's test double: the console's timer opens the server dialog, the
// login below confirms the open and the monitor, and a hook then runs
// inside the console's own loop with the stream handed over.
#pragma once

#include <multicall/MultiCallDlg.h>
#include <startup/StartupResource.h>

#include <framework/testing/ui.h>
#include <mirva_fake/Fake.h>

#include <functional>
#include <string>

namespace multicall_test {

class CTestConsole : public CMultiCallDlg {
public:
    std::function<void()> m_afterStart;

protected:
    void OnTimer(UINT_PTR nIDEvent) override
    {
        CMultiCallDlg::OnTimer(nIDEvent);
        if (m_afterStart) {
            auto hook = std::move(m_afterStart);
            m_afterStart = nullptr;
            hook();
        }
    }
};

// The server dialog step: picks the first server, logs in as `device` and
// answers the open and the monitor (cross-reference `xref`).
inline bool LogInWithFake(CDialog& server, const std::string& device, CSTAMonitorCrossRefID_t xref)
{
    using mirva_fake::Fake;
    using mirva_fake::Function;
    framework::testing::DialogDriver ui(server);
    ui.PickComboEntry(IDC_OPEN_SERVERS, 0);
    ui.ClearText(IDC_OPEN_LOGIN_ID);
    ui.Type(IDC_OPEN_LOGIN_ID, "anna");
    ui.Type(IDC_OPEN_PASSWORD, "secret");
    ui.Type(IDC_OPEN_DEVICE_ID, device);
    ui.Click(IDOK);
    Fake().ConfirmOpenStream();
    if (!framework::testing::RunUntil([] { return Fake().CountOf(Function::cstaMonitorDevice) > 0; })) {
        return false;
    }
    Fake().ConfirmMonitor(xref);
    return framework::testing::RunUntil([&] { return !server.IsRunningModal(); });
}

}  // namespace multicall_test
