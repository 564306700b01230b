// wexmoor_peer: Wexmoor's console in a process of its own, for tests that
// run Pellinor in theirs. It runs the real console on Qt's offscreen
// platform, logs in through the real server dialog and then obeys the
// commands of PeerSession.h on standard input, one reply line each on
// standard output.
//
//   wexmoor_peer --server NAME --user USER --device DEVICE
//
// The first line of standard input is the password (kept off the command
// line, where other users could read it). The server list comes from the
// client library's usual places (MIRVA_SERVERS first). After the login the
// program writes "ready <device>", or "error <why>" and ends with 1. It
// ends with 0 after "quit" or at the end of its input, having closed the
// console; with 1 if the console closed on its own (a stream or monitor
// failure: the message boxes' texts go to standard error).
#include "LineReader.h"
#include "PeerSession.h"

#include "HookedConsole.h"
#include "ServerLogin.h"

#include <singlecall/SingleCallDlg.h>
#include <startup/StartupResource.h>

#include <framework/testing/ui.h>

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

using framework::testing::DialogDriver;

constexpr auto kLoginPatience = std::chrono::seconds(90);

void Reply(const std::string& line) { std::cout << line << '\n' << std::flush; }

// Logs in through the server dialog as a user would; gives up (Cancel,
// which closes the console) if the dialog is still open after the login.
void LogIn(CDialog& dialog, const startup::test::Login& login)
{
    if (!startup::test::LogInThroughDialog(dialog, login, kLoginPatience)) {
        std::cerr << "wexmoor_peer: no login at \"" << login.server << "\" through the server dialog\n";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Wexmoor's console driven over standard input, for end-to-end tests"};
    startup::test::Login login;
    int waitSeconds = 90;
    app.add_option("--server", login.server, "server name in the server list")->required();
    app.add_option("--user", login.user, "login ID")->required();
    app.add_option("--device", login.device, "device to monitor")->required();
    app.add_option("--wait-timeout", waitSeconds, "how long wait-text waits, in seconds")->check(CLI::Range(1, 3600));
    CLI11_PARSE(app, argc, argv);

    framework::testing::EnsureApplication();
    wexmoor::test::LineReader input(STDIN_FILENO);
    const auto password = input.Next([] { return false; });
    if (!password) {
        Reply("error no password on standard input");
        return 1;
    }
    login.password = *password;

    framework::testing::ModalScript script;
    script.OnDialog([](CDialog&) {});  // the console: its timer opens the server dialog
    script.OnDialog([&](CDialog& dialog) { LogIn(dialog, login); });

    int status = 1;
    startup::test::CHookedConsole<CSingleCallDlg> console;
    console.m_afterStart = [&](CSingleCallDlg& self) {
        DialogDriver ui(self);
        wexmoor::test::PeerSession session(self, script, std::chrono::seconds(waitSeconds));
        if (self.m_pStreamWnd == nullptr) {
            const std::string texts = session.Messages();
            Reply("error not logged in" + (texts.empty() ? std::string() : ": " + texts));
            return;  // the frame has posted the close
        }
        Reply("ready " + ui.Text(IDC_DEVICE_ID));
        const auto closed = [&] { return !self.IsRunningModal(); };
        while (const auto line = input.Next(closed)) {
            Reply(session.Execute(*line));
            if (session.QuitRequested()) {
                break;
            }
        }
        if (closed()) {
            std::cerr << "wexmoor_peer: the console closed on its own: " << session.Messages() << '\n';
            return;
        }
        status = 0;
        ui.Click(IDCANCEL);
    };
    console.DoModal();
    return status;
}
