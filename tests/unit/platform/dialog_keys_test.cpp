// Enter, Esc, the close box, focus and mnemonics in a running dialog.
#include "test_dialogs.h"

namespace {

using framework::testing::DialogDriver;
using framework::testing::ModalScript;
using namespace platform::test;

class DialogKeysTest : public FrameworkTest {};

TEST_F(DialogKeysTest, FocusStartsAtTheFirstTabStopAndTabFollowsTemplateOrder)
{
    CFormDlg dlg;
    ModalScript script;
    std::vector<int> order;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        order.push_back(ui.FocusedID());
        for (int i = 0; i < 4; ++i) {
            // Each Tab goes to the control that has the focus at that moment, so four presses from
            // the first control yield the five ids expected below.
            ui.PressKey(ui.FocusedID(), Qt::Key_Tab);
            order.push_back(ui.FocusedID());
        }
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(order, (std::vector<int>{IDC_NAME, IDC_NUMBER, IDC_SECRET, IDC_COMBO, IDC_LIST}));
}

TEST_F(DialogKeysTest, EnterInAnEditPressesTheDefaultButtonWhichSavesAndEndsWithOK)
{
    CFormDlg dlg;
    ModalScript script;
    script.OnDialog([](CDialog& d) {
        DialogDriver ui(d);
        ui.ClearText(IDC_NAME);
        ui.Type(IDC_NAME, "Grace");
        ui.PressEnter();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strName, "Grace");
    // Only the last event is checked, because clearing and typing may record change events before
    // it.
    EXPECT_EQ(dlg.events.back(), "OnOK");
}

TEST_F(DialogKeysTest, EnterWhileAPushButtonHasTheFocusPressesThatButton)
{
    CFormDlg dlg;
    ModalScript script;
    script.OnDialog([](CDialog& d) {
        DialogDriver ui(d);
        ui.Focus(IDC_ACTION);
        ui.PressEnter();
        // The action button leaves the dialog open, so a second Enter can be tried on Cancel. The
        // two recorded events show that neither Enter was diverted to the default OK button.
        ui.Focus(IDCANCEL);
        ui.PressEnter();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"BN_CLICKED action", "OnCancel"}));
}

TEST_F(DialogKeysTest, EnterWithADisabledDefaultButtonDoesNothing)
{
    CFormDlg dlg;
    ModalScript script;
    bool stillOpen = false;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        dlg.m_btnOK.EnableWindow(FALSE);
        ui.Focus(IDC_NAME);
        ui.PressEnter();
        // Read between Enter and Esc: the dialog must still be running here, and the single
        // OnCancel recorded later belongs to Esc.
        stillOpen = d.IsRunningModal();
        ui.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"OnCancel"}));
}

TEST_F(DialogKeysTest, EnterWithNoDefaultButtonSendsIdokToTheDialog)
{
    // This dialog has no default button to press, yet Enter still takes the OK route, including
    // the save that brings "4711" into the member.
    CConsoleDlg dlg;
    ModalScript script;
    script.OnDialog([](CDialog& d) {
        DialogDriver ui(d);
        ui.Type(IDC_NUMBER, "4711");
        ui.PressEnter();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"OnOK"}));
    EXPECT_EQ(dlg.m_strNumber, "4711");
}

TEST_F(DialogKeysTest, EscapeAndTheCloseBoxSendIdcancel)
{
    // Each way of closing gets a fresh dialog and script, so the events of one pass can't satisfy
    // the other.
    for (const bool useCloseBox : {false, true}) {
        CConsoleDlg dlg;
        ModalScript script;
        script.OnDialog([useCloseBox](CDialog& d) {
            DialogDriver ui(d);
            if (useCloseBox) {
                ui.PressCloseBox();
            } else {
                ui.PressEscape();
            }
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << (useCloseBox ? "close box" : "Esc");
        EXPECT_EQ(dlg.events, (std::vector<std::string>{"OnCancel"}));
    }
}

TEST_F(DialogKeysTest, ButtonMnemonicPressesTheButtonAndLabelMnemonicFocusesTheNextControl)
{
    CFormDlg dlg;
    ModalScript script;
    int focusedAfterLabel = 0;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        ui.PressMnemonic('u');  // "N&umber:" labels the number edit
        focusedAfterLabel = ui.FocusedID();
        ui.PressMnemonic('a');  // "&Action"
        // The click may be handled only after PressMnemonic has returned, so wait for its event
        // before ending the dialog.
        framework::testing::RunUntil([&] { return !dlg.events.empty(); });
        d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(focusedAfterLabel, IDC_NUMBER);
    // A single event also shows that the label's mnemonic only moved the focus and pressed
    // nothing.
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"BN_CLICKED action"}));
}

TEST_F(DialogKeysTest, DisabledButtonIgnoresClicksAndAnUnknownTemplateFailsDoModal)
{
    CFormDlg dlg;
    ModalScript script;
    script.OnDialog([&](CDialog& d) {
        DialogDriver ui(d);
        d.GetDlgItem(IDC_ACTION)->EnableWindow(FALSE);
        EXPECT_FALSE(ui.IsEnabled(IDC_ACTION));
        ui.Click(IDC_ACTION);
        d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(dlg.events.empty());

    // No template has this id, so DoModal returns -1 without opening a dialog, and the script
    // needs no callback for it.
    CDialog unknown(4242);
    EXPECT_EQ(unknown.DoModal(), -1);
}

TEST_F(DialogKeysTest, ADialogWithoutParentIsOwnedByTheMainWindowAndShowsBothIconSizes)
{
    struct CTestApp : CWinApp {};
    CTestApp app;
    CConsoleDlg console;
    // This makes the console the main window, which becomes the owner of the server dialog below
    // although that one names no parent.
    app.m_pMainWnd = &console;
    ModalScript script;
    QWidget* owner = nullptr;
    QWidget* consoleWidget = nullptr;
    QList<QSize> iconSizes;
    script.OnDialog([&](CDialog& d) {
        HICON icon = app.LoadIcon(128);
        // The same icon is set once as the big and once as the small one; the widget's icon must
        // then offer both 32x32 and 16x16.
        d.SetIcon(icon, TRUE);
        d.SetIcon(icon, FALSE);
        iconSizes = d.GetWidget()->windowIcon().availableSizes();
        consoleWidget = d.GetWidget();
        CFormDlg server;  // no parent given
        // Registered while the console's callback is still running, this one serves the next
        // dialog to open. The DoModal below blocks until it ends the server dialog, and only then
        // is the console ended.
        script.OnDialog([&](CDialog& s) {
            owner = s.GetWidget()->parentWidget();
            s.EndDialog(IDCANCEL);
        });
        server.DoModal();
        d.EndDialog(IDCANCEL);
    });
    console.DoModal();
    EXPECT_EQ(owner, consoleWidget);
    EXPECT_TRUE(iconSizes.contains(QSize(32, 32)));
    EXPECT_TRUE(iconSizes.contains(QSize(16, 16)));
}

TEST_F(DialogKeysTest, ADialogDeletedByItsOwnHandlerEndsItsLoop)
{
    auto dlg = std::make_unique<CConsoleDlg>();
    // The callback resets the unique_ptr while DoModal is still running on the object, so the call
    // goes through a plain pointer. That pointer dangles once DoModal returns and must not be used
    // again.
    CConsoleDlg* raw = dlg.get();
    ModalScript script;
    INT_PTR result = 0;
    script.OnDialog([&](CDialog&) { dlg.reset(); });
    result = raw->DoModal();
    // Nobody called EndDialog, so there is no result to return, and DoModal reports -1.
    EXPECT_EQ(result, -1);
    // The destroyed dialog must not remain registered as the active one.
    EXPECT_EQ(framework::testing::ActiveDialog(), nullptr);
}

}  // namespace
