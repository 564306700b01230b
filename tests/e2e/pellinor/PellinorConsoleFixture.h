// Pellinor's console against the test's own halvernd: the fixture that logs
// in through the server dialog as a new user would and runs a test's steps
// inside the console's loop, and what the tests read off the call list.
#pragma once

#include "HookedConsole.h"
#include "MessageTexts.h"
#include "ServerLogin.h"
#include "client_helpers.h"
#include "console_switch.h"
#include "switch_process.h"

#include <multicall/MultiCallDlg.h>
#include <startup/StartupResource.h>

#include <framework/testing/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pellinor::test {

using framework::testing::DialogDriver;
using framework::testing::ModalScript;
using framework::testing::RunUntil;

inline constexpr const char* kServerName = "halvern-e2e";
inline constexpr const char* kDevice = "201";
inline constexpr std::chrono::seconds kWait{30};
inline constexpr std::chrono::seconds kLoginWait{60};

class PellinorE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        framework::testing::EnsureApplication();
        ASSERT_TRUE(m_switch.running()) << m_switch.error();
    }

    // Opens the console, logs in through the server dialog as device 201
    // and runs `body` inside the console's loop once the frame has handed
    // the stream over; then closes the console with Close.
    void WithConsole(const std::function<void(CMultiCallDlg&, DialogDriver&)>& body)
    {
        startup::test::CHookedConsole<CMultiCallDlg> console;
        m_script.OnDialog([](CDialog&) {});  // the console: its timer opens the server dialog
        m_script.OnDialog([&](CDialog& server) {
            EXPECT_TRUE(startup::test::LogInThroughDialog(
                server, {kServerName, halvern::test::kConsoleUser, halvern::test::kConsolePassword, kDevice},
                kLoginWait))
                << "the server dialog did not log in";
        });
        console.m_afterStart = [&](CMultiCallDlg&) {
            DialogDriver ui(console);
            EXPECT_NE(console.m_pStreamWnd, nullptr) << "the console never took the stream over";
            if (console.m_pStreamWnd != nullptr) {
                EXPECT_EQ(ui.Text(IDC_DEVICE_ID), kDevice);
                body(console, ui);
            }
            if (console.IsRunningModal()) {
                ui.Click(IDCANCEL);
            }
        };
        console.DoModal();
    }

    // Runs halvernctl and expects it to succeed.
    void Phones(const std::string& commands)
    {
        const halvern::test::ToolResult result = Control(commands);
        EXPECT_EQ(result.code, 0) << commands << ": " << result.output;
    }
    // Runs halvernctl while the console goes on reading its events.
    halvern::test::ToolResult Control(const std::string& commands) const
    {
        return m_switch.control(commands, framework::testing::ProcessEvents);
    }

    static std::string Cell(CMultiCallDlg& console, int row, int column)
    {
        return console.m_listCalls.GetItemText(row, column).str();
    }
    static bool Shows(CMultiCallDlg& console, int rows, int row, int column, const std::string& text)
    {
        return console.m_listCalls.GetItemCount() == rows && Cell(console, row, column) == text;
    }
    static std::vector<std::string> Parties(CMultiCallDlg& console, int row)
    {
        std::vector<std::string> parties;
        for (int column = 0; column < 5; ++column) {
            if (!Cell(console, row, column).empty()) {
                parties.push_back(Cell(console, row, column));
            }
        }
        std::sort(parties.begin(), parties.end());
        return parties;
    }
    bool Said(const std::string& text) const
    {
        const std::vector<std::string> texts = startup::test::MessageTexts(m_script);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    halvern::test::SwitchProcess m_switch{halvern::test::consoleSwitchConfig(), halvern::test::kAdminPassword};
    mirva::test::ServerFile m_servers{mirva::test::ServerFile::entry(kServerName, m_switch.port())};
    ModalScript m_script;
};

}  // namespace pellinor::test
