// Pellinor's console against the test's own halvernd: the fixture that logs
// in through the server dialog as a new user would and runs a test's steps
// inside the console's loop, and what the tests read off the call list.
#pragma once

#include "Switch.h"

#include <multicall/MultiCallDlg.h>
#include <startup/StartupResource.h>

#include <framework/testing/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pellinor_e2e {

using framework::testing::DialogDriver;
using framework::testing::ModalScript;
using framework::testing::RunUntil;

inline constexpr const char* kServerName = "halvern-e2e";
inline constexpr const char* kDevice = "201";
inline constexpr std::chrono::seconds kWait{30};

// The console, with a hook that runs right after the frame's timer handler
// (the server dialog and the hand-over), inside the console's own loop.
class CHookedConsole : public CMultiCallDlg {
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

class PellinorE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        framework::testing::EnsureApplication();
        ASSERT_TRUE(m_switch.IsRunning()) << m_switch.Error();
        m_serverFile = m_switch.ServerFile(kServerName);
        ::setenv("MIRVA_SERVERS", m_serverFile.c_str(), 1);
    }

    // Opens the console, logs in through the server dialog as device 201
    // and runs `body` inside the console's loop once the frame has handed
    // the stream over; then closes the console with Close.
    void WithConsole(const std::function<void(CMultiCallDlg&, DialogDriver&)>& body)
    {
        CHookedConsole console;
        m_script.OnDialog([](CDialog&) {});  // the console: its timer opens the server dialog
        m_script.OnDialog([&](CDialog& server) {
            DialogDriver ui(server);
            ASSERT_TRUE(ui.PickComboEntry(IDC_OPEN_SERVERS, kServerName));
            ui.ClearText(IDC_OPEN_LOGIN_ID);
            ui.Type(IDC_OPEN_LOGIN_ID, Switch::kUser);
            ui.Type(IDC_OPEN_PASSWORD, Switch::kPassword);
            ui.Type(IDC_OPEN_DEVICE_ID, kDevice);
            ui.Click(IDOK);
        });
        console.m_afterStart = [&] {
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
        std::string output;
        EXPECT_EQ(m_switch.Control(commands, &output), 0) << commands << ": " << output;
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
        for (const auto& box : m_script.MessageBoxes()) {
            if (box.text == text) {
                return true;
            }
        }
        return false;
    }

    Switch m_switch;
    std::string m_serverFile;  // names the switch as kServerName
    ModalScript m_script;
};

}  // namespace pellinor_e2e
