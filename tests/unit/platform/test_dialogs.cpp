/*
 * Registers the three dialog templates of the framework tests and defines the message maps and
 * data exchange of the dialogs built on them. The control ids tie the parts together: a template
 * creates a control, a map routes its notifications to a handler, and DoDataExchange binds it to a
 * member. Handlers append to vectors that the tests read afterwards. A template has to be
 * registered before its dialog is created, which the fixture's SetUp takes care of.
 */
#include "test_dialogs.h"

namespace platform::test {

// Runs before each test of the fixture, so the same three ids are registered repeatedly within one
// process.
void RegisterTemplates()
{
    // Positions and sizes are in dialog units, not pixels. The order of the entries is also the
    // tab order, so moving one changes keyboard navigation.
    RegisterDialogTemplate(DialogTemplate{
        .id = IDD_FORM,
        .caption = "Form",
        .cx = 260,
        .cy = 160,
        .controls =
            {
                {ControlKind::Label, IDC_NAME_LABEL, "&Name:", 4, 6, 50, 8},
                {ControlKind::Edit, IDC_NAME, "", 60, 4, 120, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                {ControlKind::Label, IDC_STATIC, "N&umber:", 4, 20, 50, 8},
                {ControlKind::Edit, IDC_NUMBER, "", 60, 18, 120, 12, WS_TABSTOP | WS_BORDER | ES_NUMBER},
                {ControlKind::Edit, IDC_SECRET, "", 60, 32, 120, 12, WS_TABSTOP | WS_BORDER | ES_PASSWORD},
                {ControlKind::ComboBox, IDC_COMBO, "", 60, 46, 120, 60,
                 WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
                {ControlKind::ListView, IDC_LIST, "", 4, 62, 250, 70,
                 WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS},
                {ControlKind::PushButton, IDC_ACTION, "&Action", 190, 4, 50, 14, WS_TABSTOP},
                {ControlKind::Label, IDC_STATUS, "", 4, 140, 100, 8},
                {ControlKind::DefPushButton, IDOK, "OK", 150, 140, 50, 14, WS_TABSTOP},
                {ControlKind::PushButton, IDCANCEL, "Cancel", 205, 140, 50, 14, WS_TABSTOP},
            },
    });
    RegisterDialogTemplate(DialogTemplate{
        .id = IDD_NO_DEFAULT,
        .caption = "Console",
        .cx = 200,
        .cy = 60,
        .controls =
            {
                {ControlKind::Edit, IDC_NUMBER, "", 4, 4, 120, 12, WS_TABSTOP | WS_BORDER | ES_NUMBER},
                {ControlKind::PushButton, IDC_ACTION, "&Call", 4, 20, 50, 14, WS_TABSTOP},
                {ControlKind::PushButton, IDCANCEL, "Close", 60, 20, 50, 14, WS_TABSTOP},
            },
    });
    // The texts of the group box, label, edit and action button are left empty, so whatever they
    // show has come through the exchange in CTextsDlg.
    RegisterDialogTemplate(DialogTemplate{
        .id = IDD_TEXTS,
        .caption = "Texts",
        .cx = 200,
        .cy = 80,
        .controls =
            {
                {ControlKind::GroupBox, IDC_GROUP, "", 2, 2, 196, 60},
                {ControlKind::Label, IDC_STATUS, "", 8, 14, 100, 8},
                {ControlKind::Edit, IDC_NAME, "", 8, 26, 120, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                {ControlKind::PushButton, IDC_ACTION, "", 8, 42, 50, 14, WS_TABSTOP},
                {ControlKind::PushButton, IDCANCEL, "Close", 140, 64, 50, 14, WS_TABSTOP},
            },
    });
}

const MessageMap& CFormDlg::GetMessageMap() const
{
    // Both list notifications come from the same control and are told apart by code alone: a click
    // goes to `events`, a selection change to `selectionChanges`.
    static const MessageMapOf<CFormDlg, CDialog> map{
        OnEnChange(IDC_NAME, &CFormDlg::OnChangeName),
        OnEnChange(IDC_NUMBER, &CFormDlg::OnChangeNumber),
        OnCbnSelChange(IDC_COMBO, &CFormDlg::OnSelChangeCombo),
        OnBnClicked(IDC_ACTION, &CFormDlg::OnAction),
        OnNotify<NM_CLICK>(IDC_LIST, &CFormDlg::OnClickList),
        OnNotify<LVN_ITEMCHANGED>(IDC_LIST, &CFormDlg::OnItemChangedList),
    };
    return map;
}

void CFormDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Controls are bound to their members before any text is exchanged.
    DDX_Control(pDX, IDC_NAME, m_editName);
    DDX_Control(pDX, IDC_COMBO, m_combo);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Text(pDX, IDC_NAME, m_strName);
    // Stays directly behind the exchange of IDC_NAME, because an MFC validator refers to the
    // control exchanged last. With the default limit of 8, "Ada" passes and a nine-character name
    // does not.
    DDV_MaxChars(pDX, m_strName, m_nameLimit);
    DDX_Text(pDX, IDC_NUMBER, m_strNumber);
    DDX_Text(pDX, IDC_SECRET, m_strSecret);
    // With the flag off, m_strCombo neither sets the combo's selection nor receives it, so a test
    // can handle the combo by itself.
    if (m_bindCombo) {
        DDX_CBString(pDX, IDC_COMBO, m_strCombo);
    }
    DDX_Text(pDX, IDC_STATUS, m_strStatus);
}

const MessageMap& CConsoleDlg::GetMessageMap() const
{
    static const MessageMapOf<CConsoleDlg, CDialog> map{
        OnBnClicked(IDC_ACTION, &CConsoleDlg::OnAction),
    };
    return map;
}

void CConsoleDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NUMBER, m_strNumber);
    DDV_MaxChars(pDX, m_strNumber, 64);
}

// One call serves four kinds of control, so DDX_Text must find the text of a label, an edit, a
// button and a group box alike.
void CTextsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_STATUS, m_strLabel);
    DDX_Text(pDX, IDC_NAME, m_strEdit);
    DDX_Text(pDX, IDC_ACTION, m_strButton);
    DDX_Text(pDX, IDC_GROUP, m_strGroup);
}

}  // namespace platform::test
