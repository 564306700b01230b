// Dialog template 102: Wexmoor's console.
#include <singlecall/SingleCallResource.h>

#include <framework/dialog_template.h>

namespace {

const DialogTemplateRegistrar kSingleCallTemplate{DialogTemplate{
    .id = IDD_SINGLE_CALL,
    .caption = "MIRVA Sample - Outgoing Call Handling, 1 device / 1 call",
    .cx = 301,
    .cy = 119,
    .style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    .exStyle = WS_EX_APPWINDOW,
    .fontName = "MS Sans Serif",
    .pointSize = 8,
    .controls =
        {
            {ControlKind::PushButton, IDCANCEL, "Close", 125, 98, 50, 14, WS_TABSTOP},
            {ControlKind::Label, IDC_STATIC, "Device ID:", 5, 7, 70, 8, SS_LEFT},
            {ControlKind::Label, IDC_DEVICE_ID, "", 79, 7, 218, 8, SS_LEFT},
            {ControlKind::Label, IDC_STATIC, "&Make Call To:", 5, 20, 70, 8, SS_LEFT},
            {ControlKind::Edit, IDC_CALLED_NUMBER, "", 79, 18, 218, 12,
             WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL},
            {ControlKind::PushButton, IDC_CALL, "&Call", 73, 35, 50, 14, WS_TABSTOP | WS_DISABLED},
            {ControlKind::PushButton, IDC_HANG_UP, "&Hang-Up", 177, 35, 50, 14, WS_TABSTOP | WS_DISABLED},
            {ControlKind::Label, IDC_STATIC, "Local Connection Status:", 5, 59, 155, 8, SS_LEFT},
            {ControlKind::Label, IDC_LOCAL_STATUS, "", 165, 59, 132, 8, SS_LEFT},
            {ControlKind::Label, IDC_STATIC, "Remote Connection Status:", 5, 78, 155, 8, SS_LEFT},
            {ControlKind::Label, IDC_REMOTE_STATUS, "", 165, 78, 132, 8, SS_LEFT},
        },
}};

}  // namespace
