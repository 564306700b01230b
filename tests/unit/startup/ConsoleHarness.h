// Test harness for the start-up: logs in through a running server dialog
// against the client library's test double.
#pragma once

#include "HookedConsole.h"

#include <startup/OpenServerDlg.h>

#include <framework/testing/ui.h>
#include <mirva_fake/Fake.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace startup_test {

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

// Answers the pending open, waits for the monitor request, answers it.
// The dialog then ends with IDOK.
inline void ConfirmOpenAndMonitor(CSTAMonitorCrossRefID_t xref = kMonitorXref)
{
    using mirva_fake::Fake;
    using mirva_fake::Function;
    const std::size_t monitors = Fake().CountOf(Function::cstaMonitorDevice);
    Fake().ConfirmOpenStream();
    ASSERT_TRUE(framework::testing::RunUntil([&] { return Fake().CountOf(Function::cstaMonitorDevice) > monitors; }));
    Fake().ConfirmMonitor(xref);
}

// The whole login, for a server dialog step.
inline void LogIn(CDialog& dlg, const std::string& deviceID)
{
    FillAndPressOK(dlg, deviceID);
    ConfirmOpenAndMonitor();
    framework::testing::RunUntil([&] { return !dlg.IsRunningModal(); });
}

}  // namespace startup_test
