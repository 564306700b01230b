// The login through the real server dialog, as a user does it: pick the
// server, type login ID, password and device, press OK.
#pragma once

#include <startup/StartupResource.h>

#include <framework/dialog.h>
#include <framework/testing/ui.h>

#include <chrono>
#include <string>

namespace startup::test {

struct Login {
    std::string server;  // its name in the server list
    std::string user;
    std::string password;
    std::string device;
};

// Fills in the dialog and presses OK; false, and nothing typed, when the
// dialog does not offer the server.
inline bool FillInAndPressOK(CDialog& dialog, const Login& login)
{
    framework::testing::DialogDriver ui(dialog);
    if (!ui.PickComboEntry(IDC_OPEN_SERVERS, login.server)) {
        return false;
    }
    ui.ClearText(IDC_OPEN_LOGIN_ID);
    ui.Type(IDC_OPEN_LOGIN_ID, login.user);
    ui.ClearText(IDC_OPEN_PASSWORD);
    ui.Type(IDC_OPEN_PASSWORD, login.password);
    ui.ClearText(IDC_OPEN_DEVICE_ID);
    ui.Type(IDC_OPEN_DEVICE_ID, login.device);
    ui.Click(IDOK);
    return true;
}

// The whole login, for a server dialog step: true when the dialog closed on
// its own within `patience`; otherwise it is cancelled, which closes the
// console too.
inline bool LogInThroughDialog(CDialog& dialog, const Login& login, std::chrono::milliseconds patience)
{
    const bool filledIn = FillInAndPressOK(dialog, login);
    const bool closed = filledIn && framework::testing::RunUntil([&] { return !dialog.IsRunningModal(); }, patience);
    if (dialog.IsRunningModal()) {
        framework::testing::DialogDriver(dialog).Click(IDCANCEL);
    }
    return closed;
}

}  // namespace startup::test
