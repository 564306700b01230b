// Pellinor against a real halvernd, driven as a new user would: the server
// dialog is filled in and confirmed, then calls are answered, held,
// conferenced and transferred from the list, while halvernctl plays the
// other phones. The console and its dialogs run on Qt's offscreen platform.
#include "PellinorConsoleFixture.h"

#include <string>
#include <vector>

namespace pellinor::test {
namespace {

// Each click is followed by a wait for the list, because the new state comes back from the switch
// as an event. Column 0 holds the other party and column 5 the state that answering and holding
// change here.
TEST_F(PellinorE2ETest, IncomingCallIsAnsweredHeldRetrievedAndHungUpFromTheList)
{
    // A failed ASSERT in the body returns from this lambda only; WithConsole then still clicks
    // Cancel, so the console closes and the test ends.
    WithConsole([&](CMultiCallDlg& console, DialogDriver& ui) {
        Phones("call 203 201");
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Alerting"); }, kWait));
        EXPECT_EQ(Cell(console, 0, 0), "203");
        ui.ClickListRow(IDC_CALL_LIST, 0);
        ASSERT_TRUE(ui.IsEnabled(IDC_ANSWER));
        ui.Click(IDC_ANSWER);
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Connected"); }, kWait));

        ui.Click(IDC_HOLD);
        // The one button both holds and retrieves. Its label is checked without a wait, so it has
        // to change with the click itself, before the list shows Held.
        EXPECT_EQ(ui.Text(IDC_HOLD), "Unh&old");
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Held"); }, kWait));
        ui.Click(IDC_HOLD);
        EXPECT_EQ(ui.Text(IDC_HOLD), "H&old");
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 1, 0, 5, "Connected"); }, kWait));

        ui.ClickListRow(IDC_CALL_LIST, 0);
        ui.Click(IDC_HANGUP);
        EXPECT_TRUE(RunUntil([&] { return console.m_listCalls.GetItemCount() == 0; }, kWait));
    });
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(m_script.MessageBoxes().empty()) << m_script.MessageBoxes().front().text;
}

// A held call and an active one, selected together in the list.
class TwoCallsTest : public PellinorE2ETest {
protected:
    // Leaves the active call to 204 in row 0 and the held call from 203 in row 1, both selected.
    // It returns void because the ASSERT macros need that.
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
        // The new call goes in at the top and moves the held one down. Column 6 follows the far
        // end, 204, which is still ringing.
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 2, 0, 6, "Alerting"); }, kWait));
        EXPECT_EQ(Cell(console, 0, 0), "204");
        // The wait comes first so that 204 is not told to answer before the call has reached it.
        Phones("wait 204 alerting; answer 204");
        ASSERT_TRUE(RunUntil([&] { return Shows(console, 2, 0, 6, "Connected"); }, kWait));
        ui.ClickListRow(IDC_CALL_LIST, 0);
        // Control adds row 1 to the selection; a plain click would select it in place of row 0.
        ui.ClickListRow(IDC_CALL_LIST, 1, Qt::ControlModifier);
    }
};

TEST_F(TwoCallsTest, ConferenceJoinsBothRowsIntoOneShowingBothParties)
{
    WithConsole([&](CMultiCallDlg& console, DialogDriver& ui) {
        HoldOneCallAndPlaceAnother(console, ui);
        ASSERT_TRUE(ui.IsEnabled(IDC_CONFERENCE));
        ui.Click(IDC_CONFERENCE);
        // Waits for the single row and both parties together, since the row may be there before
        // its second party is.
        ASSERT_TRUE(RunUntil([&] { return console.m_listCalls.GetItemCount() == 1 && Parties(console, 0).size() == 2; },
                             kWait));
        // Parties returns the numbers sorted, so it doesn't matter which column each one is in.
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
        // Both rows must go, as 201 is no longer part of either call once 203 and 204 are
        // connected to each other.
        EXPECT_TRUE(RunUntil([&] { return console.m_listCalls.GetItemCount() == 0; }, kWait));
        const halvern::test::ToolResult status = Control("status");
        EXPECT_EQ(status.code, 0) << status.output;
        EXPECT_NE(status.output.find("203"), std::string::npos) << status.output;
    });
    EXPECT_TRUE(m_script.MessageBoxes().empty()) << m_script.MessageBoxes().front().text;
}

TEST_F(PellinorE2ETest, TenCallsAreListedAndAnEleventhIsRefused)
{
    WithConsole([&](CMultiCallDlg& console, DialogDriver&) {
        // Phones 210 to 219 make ten calls, which fill the list.
        for (int phone = 210; phone < 220; ++phone) {
            Phones("call " + std::to_string(phone) + " 201");
        }
        // Phones returns when halvernctl is done, which may be before the console has read the
        // events, so the ten rows are awaited before the next call is made.
        ASSERT_TRUE(RunUntil([&] { return console.m_listCalls.GetItemCount() == 10; }, kWait));
        Phones("call 220 201");
        EXPECT_TRUE(RunUntil([&] { return Said("no memory to add new call"); }, kWait));
        EXPECT_EQ(console.m_listCalls.GetItemCount(), 10);
        // New calls go in at row 0, so 219 there shows that the call from 220 moved nothing.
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
        // Phones 231 to 248 are eighteen; with 230 and 201 the last conference has twenty parties.
        for (int phone = 231; phone < 249; ++phone) {
            const std::string number = std::to_string(phone);
            // Each round puts the conference on hold, calls one more phone and joins the two. The
            // waits between the commands make sure each step has taken effect before the next one
            // builds on it.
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
    // The message may come more than once, as several rounds go past what a row can hold, but no
    // other message may appear.
    for (const auto& box : m_script.MessageBoxes()) {
        EXPECT_EQ(box.text, "no memory to add all connections to call");
    }
}

}  // namespace
}  // namespace pellinor::test
