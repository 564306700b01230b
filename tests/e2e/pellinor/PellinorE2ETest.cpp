// Pellinor against a real halvernd, driven as a new user would: the server
// dialog is filled in and confirmed, then calls are answered, held,
// conferenced and transferred from the list, while halvernctl plays the
// other phones. The console and its dialogs run on Qt's offscreen platform.
#include "Switch.h"

#include <multicall/MultiCallDlg.h>
#include <startup/StartupResource.h>

#include <framework/testing/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using framework::testing::DialogDriver;
using framework::testing::ModalScript;
using framework::testing::RunUntil;

namespace pellinor_e2e {
namespace {

constexpr const char* kServerName = "halvern-e2e";
constexpr const char* kDevice = "201";
constexpr std::chrono::seconds kWait{30};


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
        ::setenv("MIRVA_SERVERS", m_switch.ServerFile(kServerName).c_str(), 1);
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
    ModalScript m_script;
};

TEST_F(PellinorE2ETest, IncomingCallIsAnsweredHeldRetrievedAndHungUpFromTheList)
{
    WithConsole([&](CMultiCallDlg& console, DialogDriver& ui) {
        Phones("call 203 201");
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Alerting"); }, kWait));
        EXPECT_EQ(Cell(console, 0, 0), "203");
        ui.ClickListRow(IDC_CALL_LIST, 0);
        ASSERT_TRUE(ui.IsEnabled(IDC_ANSWER));
        ui.Click(IDC_ANSWER);
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Connected"); }, kWait));

        ui.Click(IDC_HOLD);
        EXPECT_EQ(ui.Text(IDC_HOLD), "Unh&old");
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Held"); }, kWait));
        ui.Click(IDC_HOLD);
        EXPECT_EQ(ui.Text(IDC_HOLD), "H&old");
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Connected"); }, kWait));

        ui.ClickListRow(IDC_CALL_LIST, 0);
        ui.Click(IDC_HANGUP);
        EXPECT_TRUE(RunUntil([&] { return console.m_listCalls.GetItemCount() == 0; }, kWait));
    });
    EXPECT_TRUE(m_script.MessageBoxes().empty()) << m_script.MessageBoxes().front().text;
}

// A held call and an active one, selected together in the list.
class TwoCallsTest : public PellinorE2ETest {
protected:
    void HoldOneCallAndPlaceAnother(CMultiCallDlg& console, DialogDriver& ui)
    {
        Phones("call 203 201");
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Alerting"); }, kWait));
        ui.ClickListRow(IDC_CALL_LIST, 0);
        ui.Click(IDC_ANSWER);
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Connected"); }, kWait));
        ui.Click(IDC_HOLD);
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Held"); }, kWait));

        ui.Type(IDC_CALLED_NUMBER, "204");
        ui.Click(IDC_CALL);
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 2, 0, 6, "Alerting"); }, kWait));
        EXPECT_EQ(Cell(console, 0, 0), "204");
        Phones("wait 204 alerting; answer 204");
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 2, 0, 6, "Connected"); }, kWait));
        ui.ClickListRow(IDC_CALL_LIST, 0);
        ui.ClickListRow(IDC_CALL_LIST, 1, Qt::ControlModifier);
    }
};

TEST_F(TwoCallsTest, ConferenceJoinsBothRowsIntoOneShowingBothParties)
{
    WithConsole([&](CMultiCallDlg& console, DialogDriver& ui) {
        HoldOneCallAndPlaceAnother(console, ui);
        ASSERT_TRUE(ui.IsEnabled(IDC_CONFERENCE));
        ui.Click(IDC_CONFERENCE);
        ASSERT_TRUE(RunUntil([&] { return console.m_listCalls.GetItemCount() == 1 && Parties(console, 0).size() == 2; },
                             kWait));
        EXPECT_EQ(Parties(console, 0), (std::vector<std::string>{"203", "204"}));
        EXPECT_EQ(Cell(console, 0, 5), "Connected");
        EXPECT_EQ(Cell(console, 0, 6), "Connected");
    });
    EXPECT_TRUE(m_script.MessageBoxes().empty()) << m_script.MessageBoxes().front().text;
}

TEST_F(TwoCallsTest, TransferHandsBothCallsOnAndEmptiesTheList)
{
    WithConsole([&](CMultiCallDlg& console, DialogDriver& ui) {
        HoldOneCallAndPlaceAnother(console, ui);
        ASSERT_TRUE(ui.IsEnabled(IDC_TRANSFER));
        ui.Click(IDC_TRANSFER);
        EXPECT_TRUE(RunUntil([&] { return console.m_listCalls.GetItemCount() == 0; }, kWait));
        std::string status;
        EXPECT_EQ(m_switch.Control("status", &status), 0);
        EXPECT_NE(status.find("203"), std::string::npos) << status;
    });
    EXPECT_TRUE(m_script.MessageBoxes().empty()) << m_script.MessageBoxes().front().text;
}

TEST_F(PellinorE2ETest, TenCallsAreListedAndAnEleventhIsRefused)
{
    WithConsole([&](CMultiCallDlg& console, DialogDriver&) {
        for (int phone = 210; phone < 220; ++phone) {
            Phones("call " + std::to_string(phone) + " 201");
        }
        ASSERT_TRUE(RunUntil([&] { return console.m_listCalls.GetItemCount() == 10; }, kWait));
        Phones("call 220 201");
        EXPECT_TRUE(RunUntil([&] { return Said("no memory to add new call"); }, kWait));
        EXPECT_EQ(console.m_listCalls.GetItemCount(), 10);
        EXPECT_EQ(Cell(console, 0, 0), "219");
    });
}

// Phone 230 conferences 201 and nineteen other phones, one by one; the
// monitor of 201 gets conference events of up to twenty parties, larger than
// the stream window's own buffer.
TEST_F(PellinorE2ETest, ATwentyPartyConferenceShowsFiveParties)
{
    WithConsole([&](CMultiCallDlg& console, DialogDriver& ui) {
        Phones("call 230 201");
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Alerting"); }, kWait));
        ui.ClickListRow(IDC_CALL_LIST, 0);
        ui.Click(IDC_ANSWER);
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Connected"); }, kWait));
        for (int phone = 231; phone < 249; ++phone) {
            const std::string number = std::to_string(phone);
            Phones("hold 230; wait 230 hold; call 230 " + number + "; wait " + number + " alerting; answer " + number +
                   "; wait " + number + " connected; conference 230");
        }
        EXPECT_TRUE(RunUntil(
            [&] {
                // Events of earlier rounds may still be arriving: wait for
                // the state that the last conference leaves.
                return Said("no memory to add all connections to call") && console.m_listCalls.GetItemCount() == 1 &&
                       Parties(console, 0).size() == 5 && Cell(console, 0, 5) == "Connected" &&
                       Cell(console, 0, 6) == "Connected";
            },
            kWait));
        EXPECT_EQ(Cell(console, 0, 5), "Connected");
        EXPECT_EQ(Cell(console, 0, 6), "Connected");
    });
    for (const auto& box : m_script.MessageBoxes()) {
        EXPECT_EQ(box.text, "no memory to add all connections to call");
    }
}

}  // namespace
}  // namespace pellinor_e2e
