// Templates and small dialogs shared by the framework tests.
#pragma once

#include <framework/framework.h>
#include <framework/testing/ui.h>

#include <gtest/gtest.h>

#include <QEvent>
#include <QLineEdit>
#include <QObject>

#include <string>
#include <vector>

namespace platform::test {

enum : int {
    IDD_FORM = 7001,        // label, edits, combo, list, default OK, Cancel
    IDD_NO_DEFAULT = 7002,  // an edit and a plain push button, no default button
    IDD_TEXTS = 7003,       // one control of each kind that shows a text
    IDC_NAME_LABEL = 7100,
    IDC_NAME = 7101,
    IDC_NUMBER = 7102,
    IDC_SECRET = 7103,
    IDC_COMBO = 7104,
    IDC_LIST = 7105,
    IDC_ACTION = 7106,
    IDC_STATUS = 7107,
    IDC_GROUP = 7108,
};

void RegisterTemplates();

// A dialog that records what reaches its handlers.
class CFormDlg : public CDialog {
public:
    explicit CFormDlg(UINT id = IDD_FORM, CWnd* parent = nullptr) : CDialog(id, parent) {}

    const MessageMap& GetMessageMap() const override;

    CEdit m_editName;
    CComboBox m_combo;
    CListCtrl m_list;
    CButton m_btnOK;
    CString m_strName = "Ada";
    CString m_strNumber;
    CString m_strSecret;
    CString m_strCombo;
    CString m_strStatus = "ready";
    int m_nameLimit = 8;
    bool m_bindCombo = true;

    std::vector<std::string> events;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override
    {
        events.push_back("OnOK");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        events.push_back("OnCancel");
        CDialog::OnCancel();
    }

private:
    void OnChangeName() { events.push_back("EN_CHANGE name"); }
    void OnChangeNumber() { events.push_back("EN_CHANGE number"); }
    void OnSelChangeCombo() { events.push_back("CBN_SELCHANGE"); }
    void OnAction() { events.push_back("BN_CLICKED action"); }
    void OnClickList(NMHDR* header, LRESULT* result)
    {
        const auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
        events.push_back("NM_CLICK " + std::to_string(click->iItem));
        *result = 0;
    }
    void OnItemChangedList(NMHDR* header, LRESULT* result)
    {
        const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        const bool was = (change->uOldState & LVIS_SELECTED) != 0;
        const bool is = (change->uNewState & LVIS_SELECTED) != 0;
        selectionChanges.push_back(std::to_string(change->iItem) + (is ? " selected" : " deselected") +
                                   (was == is || change->uChanged != LVIF_STATE ? " (bad record)" : ""));
        *result = 0;
    }

public:
    // LVN_ITEMCHANGED of the list, apart from `events`: "<row> selected" or
    // "<row> deselected".
    std::vector<std::string> selectionChanges;
};

// A console-like dialog: no default button and no OK button.
class CConsoleDlg : public CDialog {
public:
    CConsoleDlg() : CDialog(IDD_NO_DEFAULT) {}
    const MessageMap& GetMessageMap() const override;

    CString m_strNumber;
    std::vector<std::string> events;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override
    {
        events.push_back("OnOK");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        events.push_back("OnCancel");
        CDialog::OnCancel();
    }

private:
    void OnAction() { events.push_back("BN_CLICKED action"); }
};

// Every control that shows a text, each exchanged with DDX_Text: IDC_STATUS
// (label), IDC_NAME (edit), IDC_ACTION (push button), IDC_GROUP (group box).
class CTextsDlg : public CDialog {
public:
    CTextsDlg() : CDialog(IDD_TEXTS) {}

    CString m_strLabel = "ready";
    CString m_strEdit = "4711";
    CString m_strButton = "&Call";
    CString m_strGroup = "Make Call";

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

// Every test of the framework runs with the application and pump in place.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        framework::testing::EnsureApplication();
        RegisterTemplates();
    }
};

}  // namespace platform::test
