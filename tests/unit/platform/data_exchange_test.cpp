// Dialog data exchange and validation in both directions, and what the
// user can type into edits.
#include "test_dialogs.h"

#include <QLineEdit>

#include <functional>

namespace {

using framework::testing::DialogDriver;
using framework::testing::MessageBoxView;
using framework::testing::ModalScript;
using namespace platform::test;

class DataExchangeTest : public FrameworkTest {};

TEST_F(DataExchangeTest, LoadingWritesTheMembersAndSetsTheEditLimitWithoutRunningChangeHandlers)
{
    // Only the number is set here; the "Ada" and "ready" expected below come from CFormDlg itself.
    CFormDlg dlg;
    dlg.m_strNumber = "123";
    ModalScript script;
    // The callback fills these while DoModal runs and the checks read them afterwards, so they
    // live outside the lambda.
    std::string name, number, status;
    UINT limit = 0;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        name = ui.Text(IDC_NAME);
        number = ui.Text(IDC_NUMBER);
        status = ui.Text(IDC_STATUS);
        limit = dlg.m_editName.GetLimitText();
        dlg.m_strNumber = "4567";
        dlg.UpdateData(FALSE);  // the edit's own change echo must not reach the dialog
        // Joins the text of the first load with that of the second, so one comparison covers both.
        number += "/" + ui.Text(IDC_NUMBER);
        d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(name, "Ada");
    EXPECT_EQ(number, "123/4567");
    EXPECT_EQ(status, "ready");
    EXPECT_EQ(limit, 8u);
    // The streamed front() is evaluated only when the check fails, and then the vector has an
    // element.
    EXPECT_TRUE(dlg.events.empty()) << dlg.events.front();
}

TEST_F(DataExchangeTest, TypingIsLimitedAndRaisesChangeNotifications)
{
    CFormDlg dlg;
    ModalScript script;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        ui.ClearText(IDC_NAME);
        // Drops whatever the clearing recorded, so that the count below covers the typing alone.
        dlg.events.clear();
        ui.Type(IDC_NAME, "Hopper, Grace");  // 13 characters, limit 8
        EXPECT_EQ(ui.Text(IDC_NAME), "Hopper, ");
        // One notification for each accepted character: 8 of the 13 fit, and the 5 refused ones
        // add none.
        EXPECT_EQ(dlg.events.size(), 8u);
        ui.Paste(IDC_NAME, "xyz");  // nothing fits any more
        EXPECT_EQ(ui.Text(IDC_NAME), "Hopper, ");
        d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
}

TEST_F(DataExchangeTest, PastingKeepsWhatFitsTheLimit)
{
    CFormDlg dlg;
    dlg.m_strName = "Ada";
    ModalScript script;
    std::string text;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        // Puts the caret behind "Ada" with nothing selected, so the paste appends: 3 characters
        // are there, and 5 of " Lovelace" still fit.
        ui.PressKey(IDC_NAME, Qt::Key_End);
        ui.Paste(IDC_NAME, " Lovelace");
        text = ui.Text(IDC_NAME);
        d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(text, "Ada Love");
}

TEST_F(DataExchangeTest, NumberEditRefusesNonDigitsTypedAndPasted)
{
    CFormDlg dlg;
    ModalScript script;
    std::vector<std::string> seen;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        // Typing is filtered key by key: "a", "-" and the space are dropped and the digits around
        // them stay, which leaves "12345".
        ui.Type(IDC_NUMBER, "12a3-4 5");
        seen.push_back(ui.Text(IDC_NUMBER));
        // A paste is accepted or refused as a whole: one "x" keeps both nines out, while the
        // all-digit "678" below is appended.
        ui.Paste(IDC_NUMBER, "9x9");
        seen.push_back(ui.Text(IDC_NUMBER));
        ui.Paste(IDC_NUMBER, "678");
        seen.push_back(ui.Text(IDC_NUMBER));
        d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(seen, (std::vector<std::string>{"12345", "12345", "12345678"}));
}

TEST_F(DataExchangeTest, PasswordEditMasksWhatItShowsButExchangesTheText)
{
    CFormDlg dlg;
    ModalScript script;
    bool masked = false;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        ui.Type(IDC_SECRET, "s3cret");
        // displayText() is what a QLineEdit shows, while text() would return the typed characters
        // even when masked. The cast is unchecked, so this control must stay a QLineEdit.
        masked = static_cast<QLineEdit*>(ui.Widget(IDC_SECRET))->displayText() != "s3cret";
        ui.Click(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(masked);
    EXPECT_EQ(dlg.m_strSecret, "s3cret");
}

TEST_F(DataExchangeTest, SavingTooLongATextFailsWithTheFrameworksMessageAndKeepsTheDialogOpen)
{
    CFormDlg dlg;
    dlg.m_strName = "Ada";
    ModalScript script;
    // Starts as TRUE so that the check fails if the callback never runs.
    BOOL saved = TRUE;
    CString memberAfterFailure;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        // The program may put a longer text into the edit than the user could type.
        d.GetDlgItem(IDC_NAME)->SetWindowText("Ada King, Countess");
        // Set in the member only, not in the edit. A save that went on past the failing name would
        // overwrite it with the edit's text, so finding it intact shows where the exchange
        // stopped.
        dlg.m_strNumber = "unchanged";
        saved = d.UpdateData(TRUE);
        memberAfterFailure = dlg.m_strNumber;
        ui.Click(IDOK);  // OnOK saves, fails again and stays open
        EXPECT_TRUE(d.IsRunningModal());
        EXPECT_EQ(ui.FocusedID(), IDC_NAME);
        // The refused OK left the dialog running, so the callback has to end it; this is where the
        // IDCANCEL from DoModal comes from.
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(saved);
    EXPECT_EQ(memberAfterFailure, "unchanged");  // the exchange stopped at the failure
    // One box comes from the direct UpdateData and one from the OK click. No callback is
    // registered for them, so the script records and closes them itself. The assertion guards the
    // indexing below.
    ASSERT_EQ(script.MessageBoxes().size(), 2u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "Enter no more than 8 characters.");
}

TEST_F(DataExchangeTest, ComboStringSavesTheCurrentTextAndLoadsByPrefix)
{
    struct Case {
        const char* member;
        int selected;
    };
    // The indexes refer to the sorted list, Abc 0, Bar 1, Foo 2, not to the order of adding. Case
    // is ignored, so "bar" and "BAR" both find 1, and "Fo" finds 2 as the beginning of "Foo". An
    // empty or unmatched text selects nothing, -1.
    const Case cases[] = {{"", -1}, {"bar", 1}, {"BAR", 1}, {"Fo", 2}, {"zzz", -1}};
    for (const Case& c : cases) {
        CFormDlg dlg;
        ModalScript script;
        // 99 is neither -1 nor a valid index, so a callback that never ran would show.
        int selected = 99;
        CString saved;
        script.OnDialog([&](CDialog& d) {
            // The entries must be in place before the load below, which picks its selection from
            // among them.
            for (const char* entry : {"Foo", "Bar", "Abc"}) {
                dlg.m_combo.AddString(entry);
            }
            dlg.m_strCombo = c.member;
            d.UpdateData(FALSE);
            selected = dlg.m_combo.GetCurSel();
            // Saving replaces the member by the full text of the selected entry, so "Fo" comes
            // back as "Foo" and "BAR" as "Bar". With no selection, as for "zzz", it comes back
            // empty.
            d.UpdateData(TRUE);
            saved = dlg.m_strCombo;
            d.EndDialog(IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_EQ(selected, c.selected) << c.member;
        const char* expected[] = {"Abc", "Bar", "Foo"};
        EXPECT_EQ(saved, c.selected < 0 ? "" : expected[c.selected]) << c.member;
        EXPECT_TRUE(dlg.events.empty()) << c.member;
    }
}

// What the user does to the field "0312" before the program refreshes the
// dialog with an unchanged text, then what they type after it.
struct TypingCase {
    const char* name;
    std::function<void(DialogDriver&)> before;
    const char* typed;
    const char* expected;
};

TEST_F(DataExchangeTest, LoadingAnUnchangedTextLeavesTheCaretSelectionAndUndoOfTheField)
{
    const TypingCase cases[] = {
        {"caret after 03",
         [](DialogDriver& ui) {
             // Home and two steps right put the caret between "03" and "12", so a typed 5 gives
             // "03512". A refresh that moved the caret to the end would give "03125".
             ui.PressKey(IDC_NAME, Qt::Key_Home);
             ui.PressKey(IDC_NAME, Qt::Key_Right);
             ui.PressKey(IDC_NAME, Qt::Key_Right);
         },
         "5", "03512"},
        {"all selected", [](DialogDriver& ui) { ui.PressKey(IDC_NAME, Qt::Key_A, Qt::ControlModifier); }, "5", "5"},
        {"middle selected",
         [](DialogDriver& ui) {
             // From the end of "0312" the caret goes to position 3, then the selection grows back
             // to position 1 and covers "31". Typing 7 replaces just that, giving "072".
             ui.PressKey(IDC_NAME, Qt::Key_Left);
             ui.PressKey(IDC_NAME, Qt::Key_Left, Qt::ShiftModifier);
             ui.PressKey(IDC_NAME, Qt::Key_Left, Qt::ShiftModifier);
         },
         "7", "072"},
    };
    for (const TypingCase& c : cases) {
        CTextsDlg dlg;
        // The field starts empty, so it holds exactly "0312" after the typing.
        dlg.m_strEdit = "";
        ModalScript script;
        std::string text;
        script.OnDialog([&](CDialog& d) {
            DialogDriver ui(d);
            ui.Type(IDC_NAME, "0312");
            // Saving first makes the member equal to the field. Without it the refresh below would
            // load the old empty text, a real change, and the case would test something else.
            d.UpdateData(TRUE);
            c.before(ui);
            d.UpdateData(FALSE);  // as an event's refresh does
            ui.Type(IDC_NAME, c.typed);
            text = ui.Text(IDC_NAME);
            d.EndDialog(IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST_F(DataExchangeTest, LoadingAnUnchangedTextKeepsWhatTheUserCanUndo)
{
    CTextsDlg dlg;
    dlg.m_strEdit = "";
    ModalScript script;
    std::vector<std::string> seen;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        ui.Type(IDC_NAME, "0312");
        d.UpdateData(TRUE);
        d.UpdateData(FALSE);
        // Ctrl+Z must find the typing in the undo history, which rewriting the field would have
        // cleared; Ctrl+Shift+Z then redoes it.
        ui.PressKey(IDC_NAME, Qt::Key_Z, Qt::ControlModifier);
        seen.push_back(ui.Text(IDC_NAME));
        ui.PressKey(IDC_NAME, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        seen.push_back(ui.Text(IDC_NAME));
        d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    ASSERT_EQ(seen.size(), 2u);
    // Only a difference is required, because how much of the typing one undo step removes is left
    // open.
    EXPECT_NE(seen[0], "0312") << "the typing is still there to undo";
    EXPECT_EQ(seen[1], "0312") << "and to redo";
}

TEST_F(DataExchangeTest, LoadingAChangedTextWritesItWhateverTheUserDidToTheField)
{
    CTextsDlg dlg;
    ModalScript script;
    std::string text;
    int caret = -1;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        // Moves the caret to 0, so that finding it at 10, the length of the new text, shows that
        // the write moved it.
        ui.PressKey(IDC_NAME, Qt::Key_Home);
        dlg.m_strEdit = "0301234567";
        d.UpdateData(FALSE);
        text = ui.Text(IDC_NAME);
        caret = static_cast<QLineEdit*>(ui.Widget(IDC_NAME))->cursorPosition();
        d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(text, "0301234567");
    EXPECT_EQ(caret, 10) << "a text the program writes leaves the caret at its end";
}

// Each kind of control that DDX_Text writes: an unchanged text is not written
// again, so the control is not repainted; a changed one is.
TEST_F(DataExchangeTest, LoadingAnUnchangedTextDoesNotRepaintTheControl)
{
    struct Case {
        int id;
        // A pointer to member lets the one loop body below change a different text for each kind
        // of control.
        CString CTextsDlg::*member;
        const char* changed;
    };
    const Case cases[] = {
        {IDC_STATUS, &CTextsDlg::m_strLabel, "busy"},
        {IDC_NAME, &CTextsDlg::m_strEdit, "4712"},
        {IDC_ACTION, &CTextsDlg::m_strButton, "&Hang Up"},
        {IDC_GROUP, &CTextsDlg::m_strGroup, "Calls"},
    };
    for (const Case& c : cases) {
        CTextsDlg dlg;
        ModalScript script;
        int paintsUnchanged = -1;
        bool paintedChanged = false;
        std::string shown;
        script.OnDialog([&](CDialog& d) {
            DialogDriver ui(d);
            ui.Focus(IDCANCEL);  // no caret blinking in the edit
            // The condition is never true, so this runs the event loop for the full 100 ms. Paints
            // still pending from opening the dialog and moving the focus are then done before the
            // counter is attached.
            framework::testing::RunUntil([] { return false; }, std::chrono::milliseconds(100));
            PaintCounter counter(*ui.Widget(c.id));
            d.UpdateData(FALSE);
            // Paints arrive through the event loop, after UpdateData has returned, so a count of
            // zero means something only after this wait.
            framework::testing::RunUntil([] { return false; }, std::chrono::milliseconds(100));
            paintsUnchanged = counter.paints;

            dlg.*c.member = c.changed;
            d.UpdateData(FALSE);
            // Compares with the earlier count rather than with zero, so only a paint after the
            // changed text ends the wait successfully.
            paintedChanged = framework::testing::RunUntil([&] { return counter.paints > paintsUnchanged; });
            shown = ui.Text(c.id);
            d.EndDialog(IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_EQ(paintsUnchanged, 0) << c.id;
        EXPECT_TRUE(paintedChanged) << c.id;
        // The button's text is compared with its ampersand, so the mnemonic marker has to survive
        // the load.
        EXPECT_EQ(shown, c.changed) << c.id;
    }
}

}  // namespace
