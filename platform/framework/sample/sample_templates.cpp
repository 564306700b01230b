// Dialog template 9001: one control of each kind.
#include "sample_resource.h"

#include <framework/dialog_template.h>

namespace {

// Registered by a static object, under the ID that CSampleDlg hands to CDialog. Each label with a
// mnemonic stands directly before the control it names, and the letters must stay distinct: Number
// uses U because Name has N. Add and Remove start disabled, as there is no text and no selection
// yet; UpdateButtons enables them. The status label has its own ID because DDX_Text writes to it.
// The list has no LVS_SINGLESEL, so several rows can be selected, which is why OnRemove loops.
const DialogTemplateRegistrar kSampleDialog{DialogTemplate{
    .id = IDD_SAMPLE,
    .caption = "Framework Sample",
    .cx = 300,
    .cy = 170,
    .style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
    .exStyle = WS_EX_APPWINDOW,
    .controls =
        {
            {ControlKind::GroupBox, IDC_STATIC, "Entry", 4, 2, 292, 58},
            {ControlKind::Label, IDC_STATIC, "&Name:", 10, 15, 50, 8},
            {ControlKind::Edit, IDC_SAMPLE_NAME, "", 62, 13, 120, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
            {ControlKind::Label, IDC_STATIC, "N&umber:", 10, 30, 50, 8},
            {ControlKind::Edit, IDC_SAMPLE_NUMBER, "", 62, 28, 120, 12,
             WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER},
            {ControlKind::Label, IDC_STATIC, "&Server:", 10, 45, 50, 8},
            {ControlKind::ComboBox, IDC_SAMPLE_SERVER, "", 62, 43, 120, 60,
             WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT},
            {ControlKind::PushButton, IDC_SAMPLE_ADD, "&Add", 190, 13, 50, 14, WS_TABSTOP | WS_DISABLED},
            {ControlKind::PushButton, IDC_SAMPLE_REMOVE, "&Remove", 190, 30, 50, 14, WS_TABSTOP | WS_DISABLED},
            {ControlKind::Label, IDC_STATIC, "&Entries:", 4, 64, 60, 8},
            {ControlKind::ListView, IDC_SAMPLE_LIST, "", 4, 74, 292, 70,
             WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER},
            {ControlKind::Label, IDC_SAMPLE_STATUS, "", 4, 152, 130, 8},
            {ControlKind::DefPushButton, IDOK, "OK", 190, 150, 50, 14, WS_TABSTOP},
            {ControlKind::PushButton, IDCANCEL, "Cancel", 246, 150, 50, 14, WS_TABSTOP},
        },
}};

}  // namespace
