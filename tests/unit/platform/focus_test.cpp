// Where the focus goes when the program disables the control that has it,
// and when it enables that control again: a console-like dialog with a
// number edit, "Call" (IDC_ACTION) and "Close".
#include "test_dialogs.h"

#include <framework/message_box.h>

#include <QTest>

#include <functional>

namespace {

using framework::testing::DialogDriver;
using framework::testing::ModalScript;
using namespace platform::test;

class FocusTest : public FrameworkTest {
protected:
    // Runs `body` in the running console-like dialog; returns DoModal's result.
    INT_PTR WithConsole(const std::function<void(CDialog&, DialogDriver&)>& body)
    {
        ModalScript script;
        script.OnDialog([&](CDialog& d) {
            DialogDriver ui(d);
            body(d, ui);
            if (d.IsRunningModal()) {
                d.EndDialog(IDCANCEL);
            }
        });
        return m_dlg.DoModal();
    }

    static void Enable(CDialog& d, int id, BOOL enable) { d.GetDlgItem(id)->EnableWindow(enable); }

    CConsoleDlg m_dlg;
};

TEST_F(FocusTest, DisablingTheFocusedControlPassesTheFocusOnButNeverToClose)
{
    std::vector<int> focused;
    const INT_PTR result = WithConsole([&](CDialog& d, DialogDriver& ui) {
        ui.Type(IDC_NUMBER, "203");
        ui.Focus(IDC_ACTION);
        Enable(d, IDC_ACTION, FALSE);
        focused.push_back(ui.FocusedID());  // past Close, round to the edit
        Enable(d, IDC_NUMBER, FALSE);
        focused.push_back(ui.FocusedID());  // only Close is left: the dialog keeps it
        ui.PressEnter();                    // Enter outside a button still ends the dialog
    });
    EXPECT_EQ(focused, (std::vector<int>{IDC_NUMBER, 0}));
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_dlg.events, (std::vector<std::string>{"OnOK"}));
}

TEST_F(FocusTest, DisablingAControlWithoutTheFocusLeavesTheFocus)
{
    int focused = -1;
    WithConsole([&](CDialog& d, DialogDriver& ui) {
        ui.Focus(IDCANCEL);
        Enable(d, IDC_ACTION, FALSE);
        Enable(d, IDC_ACTION, TRUE);
        focused = ui.FocusedID();
    });
    EXPECT_EQ(focused, IDCANCEL);
}

// Call had the focus when the program disabled it (and the edit with it);
// what happens before the program enables both again decides where the
// focus is then.
struct ReturnCase {
    const char* name;
    bool disableEdit;
    std::function<void(CDialog&, DialogDriver&)> meanwhile;
    int expected;
};

TEST_F(FocusTest, EnablingTheControlAgainGivesItTheFocusBackUnlessTheUserMovedOn)
{
    const ReturnCase cases[] = {
        {"nothing else happened", true, [](CDialog&, DialogDriver&) {}, IDC_ACTION},
        {"the focus waited in the edit", false, [](CDialog&, DialogDriver&) {}, IDC_ACTION},
        {"the edit was enabled first", true, [](CDialog& d, DialogDriver&) { Enable(d, IDC_NUMBER, TRUE); },
         IDC_ACTION},
        {"the user typed in the edit", false, [](CDialog&, DialogDriver& ui) { ui.Type(IDC_NUMBER, "4"); }, IDC_NUMBER},
        {"the user tabbed on", false, [](CDialog&, DialogDriver& ui) { ui.PressKey(IDC_NUMBER, Qt::Key_Tab); },
         IDCANCEL},
        {"the user pressed a key that the dialog ignores", true,
         [](CDialog&, DialogDriver& ui) { QTest::keyClick(ui.Dialog().GetWidget(), Qt::Key_Shift); }, IDC_ACTION},
        {"the program focused Close", true, [](CDialog& d, DialogDriver&) { d.GetDlgItem(IDCANCEL)->SetFocus(); },
         IDCANCEL},
    };
    for (const ReturnCase& c : cases) {
        CConsoleDlg dlg;
        ModalScript script;
        int focused = -1;
        script.OnDialog([&](CDialog& d) {
            DialogDriver ui(d);
            ui.Type(IDC_NUMBER, "203");
            ui.Focus(IDC_ACTION);
            Enable(d, IDC_ACTION, FALSE);
            if (c.disableEdit) {
                Enable(d, IDC_NUMBER, FALSE);
            }
            c.meanwhile(d, ui);
            Enable(d, IDC_ACTION, TRUE);
            Enable(d, IDC_NUMBER, TRUE);
            focused = ui.FocusedID();
            d.EndDialog(IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_EQ(focused, c.expected) << c.name;
    }
}

// The refusal of a request: the buttons come back before the message box,
// and the Enter after the box presses Call again instead of Close.
TEST_F(FocusTest, AfterAMessageBoxEnterPressesTheControlThatGotTheFocusBack)
{
    int focused = -1;
    const INT_PTR result = WithConsole([&](CDialog& d, DialogDriver& ui) {
        ui.Type(IDC_NUMBER, "203");
        ui.Focus(IDC_ACTION);
        ui.PressEnter();
        Enable(d, IDC_ACTION, FALSE);
        Enable(d, IDC_NUMBER, FALSE);

        Enable(d, IDC_ACTION, TRUE);
        Enable(d, IDC_NUMBER, TRUE);
        AfxMessageBox("requested operation failed");
        framework::testing::ProcessEvents();
        focused = ui.FocusedID();
        ui.PressEnter();
    });
    EXPECT_EQ(focused, IDC_ACTION);
    EXPECT_EQ(result, IDCANCEL) << "still open after Enter";
    EXPECT_EQ(m_dlg.events, (std::vector<std::string>{"BN_CLICKED action", "BN_CLICKED action"}));
}

}  // namespace
