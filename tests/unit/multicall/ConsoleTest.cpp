// The console's face: template, columns, the "To:" field and the rule that
// sets the buttons from the selected rows.
#include "TemplateTable.h"
#include "ConsoleFixture.h"

#include <framework/dialog_template.h>

#include <QImage>
#include <QWidget>

#include <string>

using framework::testing::DialogDriver;

namespace multicall::test {
namespace {

TEST_F(ConsoleTest, OpensWithEmptyListDisabledActionsAndTheDeviceShown)
{
    WithConsole([&](DialogDriver& ui) {
        EXPECT_EQ(ui.Caption(), "MIRVA Sample - Add Conference Handling, 1 device / many calls");
        EXPECT_EQ(ui.Text(IDC_DEVICE_ID), kMonitored);
        EXPECT_EQ(List().GetColumnCount(), 7);
        EXPECT_EQ(List().GetItemCount(), 0);
        // Call depends on the number field, which starts empty; the other five depend on the
        // selected rows, of which there are none.
        EXPECT_FALSE(ui.IsEnabled(IDC_CALL));
        EXPECT_EQ(Actions(ui), (std::vector<bool>{false, false, false, false, false}));
        EXPECT_TRUE(ui.IsEnabled(IDCANCEL));
        EXPECT_EQ(ui.Text(IDC_HOLD), "H&old");
    });
}

TEST_F(ConsoleTest, TemplateHasItsControlsInTabOrder)
{
    // Looks the template up as data, so no console has to run for these checks.
    const DialogTemplate* dialog = FindDialogTemplate(IDD_MULTICALL);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->cx, 454);
    EXPECT_EQ(dialog->cy, 178);
    EXPECT_EQ(dialog->exStyle, WS_EX_APPWINDOW);
    std::vector<int> ids;
    for (const ControlTemplate& control : dialog->controls) {
        ids.push_back(control.id);
    }
    // Static texts and the frame share the ID -1; 2 is the Close button, IDCANCEL. Tab order
    // follows the order in the template, so moving an entry changes both this list and the fixed
    // indices used below.
    EXPECT_EQ(ids, (std::vector<int>{-1, 1004, 1005, -1, 1000, 1006, 1003, 1001, 1007, 1008, 2, -1, 1002, -1}));
    const ControlTemplate& list = dialog->controls[4];
    // Conference and Transfer need two selected rows, so the list must not be single-selection.
    // LVS_SHOWSELALWAYS keeps the selection visible when the focus moves to a button.
    EXPECT_EQ(list.style & LVS_SINGLESEL, 0u);
    EXPECT_NE(list.style & LVS_SHOWSELALWAYS, 0u);
    EXPECT_NE(dialog->controls[1].style & ES_NUMBER, 0u);
}

TEST_F(ConsoleTest, CallFollowsTheNumberFieldWhichTakesDigitsOnlyAndAtMostADeviceID)
{
    WithConsole([&](DialogDriver& ui) {
        // One digit is enough to enable Call, and emptying the field disables it again.
        ui.Type(IDC_CALLED_NUMBER, "7");
        EXPECT_TRUE(ui.IsEnabled(IDC_CALL));
        ui.ClearText(IDC_CALLED_NUMBER);
        EXPECT_FALSE(ui.IsEnabled(IDC_CALL));
        // The letters are dropped one by one while the digits around them stay, so "12ab3" leaves
        // "123".
        ui.Type(IDC_CALLED_NUMBER, "12ab3");
        EXPECT_EQ(ui.Text(IDC_CALLED_NUMBER), "123");
        ui.ClearText(IDC_CALLED_NUMBER);
        // Of 70 typed digits the field keeps the first 63, and the dialog's member holds the same
        // text as the field.
        ui.Type(IDC_CALLED_NUMBER, std::string(70, '5'));
        EXPECT_EQ(ui.Text(IDC_CALLED_NUMBER), std::string(63, '5'));
        EXPECT_EQ(m_pConsole->m_strCalledNumber, std::string(63, '5'));
    });
    EXPECT_TRUE(Boxes().empty());
}

// ------------------------------------------------------ the button rule

struct ButtonCase {
    const char* name;
    std::vector<const char*> states;  // column 5, top row first
    // Row indices into `states`; empty means that nothing is selected.
    std::vector<int> selected;
    // Must keep the order in which Actions() collects the buttons, since the two vectors are
    // compared as a whole.
    std::vector<bool> actions;  // Hold, Answer, Hang Up, Conference, Transfer
    const char* holdCaption;    // after the rule; it starts as "Unh&old" when empty
};

class ButtonRuleTest : public ConsoleTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonRuleTest, SetsTheButtonsFromTheSelectedRows)
{
    const ButtonCase& c = GetParam();
    WithConsole([&](DialogDriver& ui) {
        // Rows are inserted on top: insert bottom-up so that states[0] is row 0.
        for (auto it = c.states.rbegin(); it != c.states.rend(); ++it) {
            // The bottom row gets call ID 100 and each row above it one more: with three states,
            // row 2 is 100, row 1 is 101 and row 0 is 102. The IDs are distinct and never zero, so
            // each row has a slot of its own.
            AddCallRow(static_cast<int32_t>(100 + (it - c.states.rbegin())), *it);
        }
        // A caption the rule must overwrite, or keep, depending on the case.
        m_pConsole->m_btnHold.SetWindowText("Unh&old");
        // Answer starts enabled, so a rule that merely left the buttons alone would fail every
        // case that expects it disabled.
        m_pConsole->m_btnAnswer.EnableWindow(TRUE);
        // The selection is set by the program, which does not trigger the rule; that is why
        // UpdateButtons is called by hand below.
        List().SetItemState(-1, 0, LVIS_SELECTED);
        for (int row : c.selected) {
            List().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        }
        m_pConsole->UpdateButtons();
        EXPECT_EQ(Actions(ui), c.actions);
        EXPECT_EQ(ui.Text(IDC_HOLD), c.holdCaption);
        // No number was typed, so Call stays disabled whatever is selected, and Close stays
        // enabled in every case.
        EXPECT_FALSE(ui.IsEnabled(IDC_CALL));
        EXPECT_TRUE(ui.IsEnabled(IDCANCEL));
    });
}

// With one row, Hold is enabled for every state listed, Answer only for "Alerting" and Hang Up
// only for "Connected"; "connected" in lower case does not count. With two rows, only one "Held"
// and one "Connected" together enable Conference and Transfer, in either order. With none or
// several, the caption keeps its starting "Unh&old"; only a single row sets it.
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonRuleTest,
    ::testing::Values(
        ButtonCase{"None", {"Connected"}, {}, {false, false, false, false, false}, "Unh&old"},
        ButtonCase{"Alerting", {"Alerting"}, {0}, {true, true, false, false, false}, "H&old"},
        ButtonCase{"Connected", {"Connected"}, {0}, {true, false, true, false, false}, "H&old"},
        ButtonCase{"Held", {"Held"}, {0}, {true, false, false, false, false}, "Unh&old"},
        ButtonCase{"Initiated", {"Initiated"}, {0}, {true, false, false, false, false}, "H&old"},
        ButtonCase{"CaseCounts", {"connected"}, {0}, {true, false, false, false, false}, "H&old"},
        ButtonCase{"SecondRowAlone", {"Held", "Alerting"}, {1}, {true, true, false, false, false}, "H&old"},
        ButtonCase{"HeldThenConnected", {"Held", "Connected"}, {0, 1}, {false, false, false, true, true}, "Unh&old"},
        ButtonCase{"ConnectedThenHeld",
                   {"Connected", "Alerting", "Held"},
                   {0, 2},
                   {false, false, false, true, true},
                   "Unh&old"},
        ButtonCase{"HeldHeld", {"Held", "Held"}, {0, 1}, {false, false, false, false, false}, "Unh&old"},
        ButtonCase{
            "ConnectedConnected", {"Connected", "Connected"}, {0, 1}, {false, false, false, false, false}, "Unh&old"},
        ButtonCase{"AlertingHeld", {"Alerting", "Held"}, {0, 1}, {false, false, false, false, false}, "Unh&old"},
        ButtonCase{"ThreeRows",
                   {"Connected", "Held", "Connected"},
                   {0, 1, 2},
                   {false, false, false, false, false},
                   "Unh&old"}),
    [](const ::testing::TestParamInfo<ButtonCase>& param) { return std::string(param.param.name); });

TEST_F(ConsoleTest, ClicksAndKeyboardSelectionInTheListReEvaluateTheButtons)
{
    WithConsole([&](DialogDriver& ui) {
        // Each row goes on top, so from the top the list reads "Held" (call 3), "Connected" (call
        // 2), "Alerting" (call 1).
        AddCallRow(1, "Alerting");
        AddCallRow(2, "Connected");
        AddCallRow(3, "Held");  // row 0
        ui.ClickListRow(IDC_CALL_LIST, 0);
        EXPECT_EQ(Actions(ui), (std::vector<bool>{true, false, false, false, false}));
        EXPECT_EQ(ui.Text(IDC_HOLD), "Unh&old");
        // Ctrl keeps row 0 selected beside row 1. It also leaves the focus on row 1, where the
        // first key press below starts.
        ui.ClickListRow(IDC_CALL_LIST, 1, Qt::ControlModifier);
        EXPECT_EQ(Actions(ui), (std::vector<bool>{false, false, false, true, true}));

        // By keyboard, each step as a click on the same rows would leave it.
        struct Step {
            // Shown in the trace when a check fails. An empty name marks a further key press of
            // the named step before it.
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            std::vector<bool> actions;
            // Carries over from the step before whenever several rows are selected, because only a
            // single row sets it. After "down" it is "H&old", and shift+up to rows 0 and 1 leaves
            // it so even though row 0 is "Held".
            const char* holdCaption;
        };
        // The steps form one chain, each starting from the selection and focus the last one left,
        // so none can be moved or dropped alone. Shift+up from row 1 selects rows 0 and 1,
        // shift+down shrinks this to row 1, and the next one extends it to rows 1 and 2. Ctrl+up
        // moves only the focus, so the buttons stay the same until ctrl+space adds row 0.
        const Step steps[] = {
            {"up: row 0 alone", Qt::Key_Up, Qt::NoModifier, {true, false, false, false, false}, "Unh&old"},
            {"down: row 1 alone", Qt::Key_Down, Qt::NoModifier, {true, false, true, false, false}, "H&old"},
            {"shift+up: rows 0 and 1", Qt::Key_Up, Qt::ShiftModifier, {false, false, false, true, true}, "H&old"},
            {"shift+down twice: rows 1 and 2",
             Qt::Key_Down,
             Qt::ShiftModifier,
             {true, false, true, false, false},
             "H&old"},
            {"", Qt::Key_Down, Qt::ShiftModifier, {false, false, false, false, false}, "H&old"},
            {"ctrl+space: row 2 off again",
             Qt::Key_Space,
             Qt::ControlModifier,
             {true, false, true, false, false},
             "H&old"},
            {"ctrl+up twice, ctrl+space: rows 0 and 1",
             Qt::Key_Up,
             Qt::ControlModifier,
             {true, false, true, false, false},
             "H&old"},
            {"", Qt::Key_Up, Qt::ControlModifier, {true, false, true, false, false}, "H&old"},
            {"", Qt::Key_Space, Qt::ControlModifier, {false, false, false, true, true}, "H&old"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            ui.PressKey(IDC_CALL_LIST, step.key, step.modifiers);
            EXPECT_EQ(Actions(ui), step.actions);
            EXPECT_EQ(ui.Text(IDC_HOLD), step.holdCaption);
        }

        // A click beside the rows clears the selection and runs the rule, unlike a selection
        // cleared by the program.
        ASSERT_TRUE(ui.ClickListEmptySpace(IDC_CALL_LIST));
        EXPECT_EQ(List().GetNextItem(-1, LVNI_SELECTED), -1);
        EXPECT_EQ(Actions(ui), (std::vector<bool>{false, false, false, false, false}));
    });
}

// The program's own changes of the selection (the event handlers' deletes)
// are not the user's: the buttons change only through the refresh.
TEST_F(ConsoleTest, SelectionChangedByTheProgramLeavesTheButtons)
{
    WithConsole([&](DialogDriver& ui) {
        AddCallRow(1, "Connected");
        ui.ClickListRow(IDC_CALL_LIST, 0);
        ASSERT_EQ(Actions(ui), (std::vector<bool>{true, false, true, false, false}));
        // With no row selected the rule would disable all five buttons. That Hold and Hang Up stay
        // enabled shows that it did not run.
        Select({});
        EXPECT_EQ(Actions(ui), (std::vector<bool>{true, false, true, false, false}));
        // Deleting the row does not run the rule either, so whoever removes rows must refresh the
        // buttons afterwards.
        List().DeleteItem(0);
        EXPECT_EQ(Actions(ui), (std::vector<bool>{true, false, true, false, false}));
    });
}

// The "Make Call" frame's top line runs above the "To:" row, through its
// caption, as the template's coordinates mean it: no line crosses the row.
TEST_F(ConsoleTest, TheMakeCallFrameStaysClearOfTheToRow)
{
    WithConsole([&](DialogDriver& ui) {
        QWidget* dialog = m_pConsole->GetWidget();
        ASSERT_NE(dialog, nullptr);
        QWidget* group = nullptr;
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            // The frame has the ID -1, which it shares with the labels, so it is found by its
            // accessible name instead.
            if (child->accessibleName() == "Make Call") {
                group = child;
            }
        }
        ASSERT_NE(group, nullptr);
        // The geometry is relative to the edit's parent and is used directly as pixel positions in
        // the dialog's picture. This needs the edit to be a direct child of the dialog and the
        // picture to have one pixel per unit.
        const QRect edit = ui.Widget(IDC_CALLED_NUMBER)->geometry();
        const QImage image = dialog->grab().toImage();
        // The reference colour comes from a point just right of the edit, at half its height,
        // where nothing should be drawn.
        const QColor background = image.pixelColor(edit.right() + 6, edit.center().y());
        int crossing = 0;
        for (int y = edit.top(); y <= edit.bottom(); ++y) {
            // Starts 4 pixels right of the edit and stops 4 short of the frame's right side, so
            // that neither border is counted as a crossing line.
            for (int x = edit.right() + 4; x < group->geometry().right() - 4; ++x) {
                crossing += image.pixelColor(x, y) != background ? 1 : 0;
            }
        }
        EXPECT_EQ(crossing, 0) << "a line crosses the To: row";
        // The top line itself lies above the edit, inside the group's rectangle.
        int topLine = -1;
        // A column near the right side, well away from the caption at the left, so the first
        // differing pixel belongs to the line and not to the text.
        const int x = group->geometry().right() - 8;
        // Goes down from the frame's top and stops at the first pixel that is not background. If
        // none is found above the edit, topLine stays -1 and the first check below fails.
        for (int y = group->geometry().top(); y < edit.top() && topLine == -1; ++y) {
            topLine = image.pixelColor(x, y) != background ? y : -1;
        }
        // The line must lie strictly below the rectangle's top, since it runs at the middle of the
        // caption's height and not along the upper edge.
        EXPECT_GT(topLine, group->geometry().top());
        EXPECT_LT(topLine, edit.top());
    });
}

// Every control of template 103, as the dialog units place it.
TEST(MultiCallTemplateTest, MatchesItsLayoutControlByControl)
{
    // The five call buttons and Call start disabled in the template itself; the number field and
    // the selected rows enable them later.
    constexpr DWORD kAction = WS_TABSTOP | WS_DISABLED;
    // The four numbers after each text are x, y, width and height in dialog units. Example: the
    // five call buttons are 50 wide and start at 2, 61, 120, 179 and 238, a step of 59, which
    // leaves gaps of 9. The entries must stand in template order, the same order the tab order
    // test expects.
    startup::test::ExpectTemplate({
        103,
        "MIRVA Sample - Add Conference Handling, 1 device / many calls",
        454,
        178,
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
        WS_EX_APPWINDOW,
        {
            {ControlKind::Label, -1, "&To:", 81, 29, 70, 8, SS_LEFT},
            {ControlKind::Edit, 1004, "", 155, 26, 218, 12, WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL},
            {ControlKind::PushButton, 1005, "&Call", 201, 42, 50, 14, kAction},
            {ControlKind::Label, -1, "Active Call &List:", 2, 64, 111, 8, SS_LEFT},
            {ControlKind::ListView, 1000, "", 2, 74, 450, 79,
             WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER},
            {ControlKind::PushButton, 1006, "&Answer", 2, 158, 50, 14, kAction},
            {ControlKind::PushButton, 1003, "H&old", 61, 158, 50, 14, kAction},
            {ControlKind::PushButton, 1001, "&Hang Up", 120, 158, 50, 14, kAction},
            {ControlKind::PushButton, 1007, "Co&nference", 179, 158, 50, 14, kAction},
            {ControlKind::PushButton, 1008, "T&ransfer", 238, 158, 50, 14, kAction},
            {ControlKind::PushButton, 2, "Close", 402, 158, 50, 14, WS_TABSTOP},
            {ControlKind::Label, -1, "Device ID:", 81, 7, 70, 8, SS_LEFT},
            {ControlKind::Label, 1002, "", 155, 7, 218, 8, SS_LEFT},
            {ControlKind::GroupBox, -1, "Make Call", 2, 18, 450, 43, 0},
        },
    });
}

}  // namespace
}  // namespace multicall::test
