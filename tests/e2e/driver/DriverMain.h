// A console driver: one of the consoles in a process of its own, for tests
// and the scripted scene that run other consoles in other processes (the
// two consoles' stream cores cannot share one). It runs the real console on
// Qt's offscreen platform, logs in through the real server dialog and then
// obeys the commands of DriverSession.h on standard input, one reply line
// each on standard output.
//
//   <driver> --server NAME --user USER --device DEVICE [--wait-timeout S]
//
// The first line of standard input is the password (kept off the command
// line, where other users could read it). The server list comes from the
// client library's usual places (MIRVA_SERVERS first). After the login the
// program writes "ready <device>", or "error <why>" and ends with 1. It
// ends with 0 after "quit" or at the end of its input, having closed the
// console; with 1 if the console closed on its own (a stream or monitor
// failure: the message boxes' texts go to standard error).
#pragma once

#include "DriverSession.h"
#include "LineReader.h"

#include "HookedConsole.h"
#include "ServerLogin.h"

#include <startup/StartupResource.h>

#include <framework/testing/ui.h>

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

namespace console_driver {

inline constexpr auto kLoginPatience = std::chrono::seconds(90);

// What a driver knows of its console besides its class.
template <class TConsole>
struct ConsoleShape {
    std::string_view program;  // the driver's name, for its messages
    std::span<const ControlName> controls;
    int deviceControl;  // shows the monitored device once logged in
    // The console's list controls by ID; empty when it has none.
    std::function<const CListCtrl*(TConsole&, int id)> lists;
};

inline void Reply(const std::string& line) { std::cout << line << '\n' << std::flush; }

template <class TConsole>
int RunDriverOrThrow(int argc, char** argv, const ConsoleShape<TConsole>& shape)
{
    const std::string program(shape.program);
    CLI::App app{"A console driven over standard input, for end-to-end tests and the scripted scene", program};
    startup::test::Login login;
    int waitSeconds = 90;
    app.add_option("--server", login.server, "server name in the server list")->required();
    app.add_option("--user", login.user, "login ID")->required();
    app.add_option("--device", login.device, "device to monitor")->required();
    app.add_option("--wait-timeout", waitSeconds, "how long the wait commands wait, in seconds")
        ->check(CLI::Range(1, 3600));
    CLI11_PARSE(app, argc, argv);

    framework::testing::EnsureApplication();
    LineReader input(STDIN_FILENO);
    const auto password = input.Next([] { return false; });
    if (!password) {
        Reply("error no password on standard input");
        return 1;
    }
    login.password = *password;

    framework::testing::ModalScript script;
    script.OnDialog([](CDialog&) {});  // the console: its timer opens the server dialog
    script.OnDialog([&](CDialog& dialog) {
        // A refused login shows a box and leaves the dialog open: the driver
        // gives up at once (Cancel, which closes the console) rather than
        // wait for a login that will not come.
        const std::size_t boxes = script.MessageBoxes().size();
        const bool filledIn = startup::test::FillInAndPressOK(dialog, login);
        if (filledIn) {
            framework::testing::RunUntil(
                [&] { return !dialog.IsRunningModal() || script.MessageBoxes().size() > boxes; }, kLoginPatience);
        }
        if (dialog.IsRunningModal()) {
            framework::testing::DialogDriver(dialog).Click(IDCANCEL);
            std::cerr << program << ": no login at \"" << login.server << "\" through the server dialog\n";
        }
    });

    int status = 1;
    startup::test::CHookedConsole<TConsole> console;
    console.m_afterStart = [&](TConsole& self) {
        framework::testing::DialogDriver ui(self);
        ListLookup lists;
        if (shape.lists) {
            lists = [&](int id) { return shape.lists(self, id); };
        }
        DriverSession session(self, shape.controls, lists, script, std::chrono::seconds(waitSeconds));
        if (self.m_pStreamWnd == nullptr) {
            const std::string texts = session.Messages();
            Reply("error not logged in" + (texts.empty() ? std::string() : ": " + texts));
            return;  // the frame has posted the close
        }
        Reply("ready " + ui.Text(shape.deviceControl));
        const auto closed = [&] { return !self.IsRunningModal(); };
        while (const auto line = input.Next(closed)) {
            Reply(session.Execute(*line));
            if (session.QuitRequested()) {
                break;
            }
        }
        if (closed()) {
            std::cerr << program << ": the console closed on its own: " << session.Messages() << '\n';
            return;
        }
        status = 0;
        ui.Click(IDCANCEL);
    };
    console.DoModal();
    return status;
}

// The driver's main: what escapes it is reported, and ends it with 1.
template <class TConsole>
int RunDriver(int argc, char** argv, const ConsoleShape<TConsole>& shape)
{
    try {
        return RunDriverOrThrow(argc, argv, shape);
    } catch (const std::exception& failure) {
        std::cerr << shape.program << ": " << failure.what() << '\n';
        return 1;
    }
}

}  // namespace console_driver
