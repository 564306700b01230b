// The login through the server dialog against the client library's test
// double: the test answers the open and the monitor itself.
#pragma once

#include <startup/StartupResource.h>

#include <framework/dialog.h>
#include <framework/testing/ui.h>
#include <mirva_fake/Fake.h>

#include <cstddef>
#include <string>

namespace startup::test {

inline constexpr CSTAMonitorCrossRefID_t kMonitorXref = 77;

// Picks the first server, types login, password and device ID, and presses
// OK: the open is then pending.
inline void FillAndPressOK(CDialog& dlg, const std::string& deviceID, const std::string& login = "anna",
                           const std::string& password = "secret")
{
    framework::testing::DialogDriver ui(dlg);
    ui.PickComboEntry(IDC_OPEN_SERVERS, 0);
    ui.ClearText(IDC_OPEN_LOGIN_ID);
    ui.Type(IDC_OPEN_LOGIN_ID, login);
    ui.Type(IDC_OPEN_PASSWORD, password);
    ui.Type(IDC_OPEN_DEVICE_ID, deviceID);
    ui.Click(IDOK);
}

// Answers the pending open, waits for the monitor request, answers it; the
// dialog then ends with IDOK. False when no monitor request came.
[[nodiscard]] inline bool ConfirmOpenAndMonitor(CSTAMonitorCrossRefID_t xref = kMonitorXref)
{
    using mirva_fake::Fake;
    using mirva_fake::Function;
    const std::size_t monitors = Fake().CountOf(Function::cstaMonitorDevice);
    Fake().ConfirmOpenStream();
    if (!framework::testing::RunUntil([&] { return Fake().CountOf(Function::cstaMonitorDevice) > monitors; })) {
        return false;
    }
    Fake().ConfirmMonitor(xref);
    return true;
}

// The whole login, for a server dialog step: true when the dialog has
// closed with the monitor started.
[[nodiscard]] inline bool LogInWithFake(CDialog& dlg, const std::string& deviceID,
                                        CSTAMonitorCrossRefID_t xref = kMonitorXref)
{
    FillAndPressOK(dlg, deviceID);
    return ConfirmOpenAndMonitor(xref) && framework::testing::RunUntil([&] { return !dlg.IsRunningModal(); });
}

}  // namespace startup::test
