// Dialog template 144: the server dialog.
#include <startup/StartupResource.h>

#include <framework/dialog_template.h>

namespace {

// Shared by the three edits. ES_AUTOHSCROLL lets a text run past the visible width, so the
// 218-unit box does not limit its length.
constexpr DWORD kEditStyle = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;

// The IDs must match those in COpenServerDlg's message map and DoDataExchange. OK starts disabled
// because no field is filled yet. CBS_DROPDOWNLIST allows only listed names to be picked. Each
// label stands just before its control, since a label's mnemonic moves the focus to the next
// control.
const DialogTemplateRegistrar kOpenServerTemplate{DialogTemplate{
    .id = IDD_OPEN_SERVER,
    .caption = "Open Halvern",
    .cx = 284,
    .cy = 103,
    .style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER,
    .controls =
        {
            {ControlKind::Label, IDC_STATIC, "&Halvern:", 3, 9, 57, 8, SS_LEFT},
            {ControlKind::ComboBox, IDC_OPEN_SERVERS, "", 61, 7, 218, 59,
             CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
            {ControlKind::Label, IDC_STATIC, "&Login:", 3, 25, 57, 8, SS_LEFT},
            {ControlKind::Edit, IDC_OPEN_LOGIN_ID, "", 61, 23, 218, 12, kEditStyle},
            {ControlKind::Label, IDC_STATIC, "&Password:", 3, 41, 57, 8, SS_LEFT},
            {ControlKind::Edit, IDC_OPEN_PASSWORD, "", 61, 39, 218, 12, kEditStyle | ES_PASSWORD},
            {ControlKind::Label, IDC_STATIC, "&Device ID:", 3, 57, 57, 8, SS_LEFT},
            {ControlKind::Edit, IDC_OPEN_DEVICE_ID, "", 61, 55, 218, 12, kEditStyle | ES_NUMBER},
            {ControlKind::DefPushButton, IDOK, "OK", 71, 79, 50, 14, WS_DISABLED | WS_TABSTOP},
            {ControlKind::PushButton, IDCANCEL, "Cancel", 162, 79, 50, 14, WS_TABSTOP},
        },
}};

}  // namespace
