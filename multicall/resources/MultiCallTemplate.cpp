// Dialog template 103: Pellinor's console.
#include <multicall/MultiCallResource.h>

#include <framework/dialog_template.h>

namespace {

// Describes the console's window as plain data: its frame, its font and its controls with their
// positions and styles. A namespace-scope object takes the whole description in its constructor,
// so no function here has to be called. The identifiers are the link to the dialog class, which
// acts on the controls by number.
constexpr DWORD kButton = WS_TABSTOP;
// Action buttons start disabled, so none can be clicked before the dialog's code enables it.
constexpr DWORD kActionButton = WS_TABSTOP | WS_DISABLED;

// The list has no LVS_SINGLESEL, because Conference and Transfer need two selected rows, and
// LVS_SHOWSELALWAYS keeps the selection visible once a button takes the focus.
const DialogTemplateRegistrar kMultiCallDialog{DialogTemplate{
    .id = IDD_MULTICALL,
    .caption = "MIRVA Sample - Add Conference Handling, 1 device / many calls",
    .cx = 454,
    .cy = 178,
    .style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    .exStyle = WS_EX_APPWINDOW,
    .fontName = "MS Sans Serif",
    .pointSize = 8,
    .controls =
        {
            {ControlKind::Label, IDC_STATIC, "&To:", 81, 29, 70, 8},
            {ControlKind::Edit, IDC_CALLED_NUMBER, "", 155, 26, 218, 12,
             WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL},
            {ControlKind::PushButton, IDC_CALL, "&Call", 201, 42, 50, 14, kActionButton},
            {ControlKind::Label, IDC_STATIC, "Active Call &List:", 2, 64, 111, 8},
            {ControlKind::ListView, IDC_CALL_LIST, "", 2, 74, 450, 79,
             WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER},
            {ControlKind::PushButton, IDC_ANSWER, "&Answer", 2, 158, 50, 14, kActionButton},
            {ControlKind::PushButton, IDC_HOLD, "H&old", 61, 158, 50, 14, kActionButton},
            {ControlKind::PushButton, IDC_HANGUP, "&Hang Up", 120, 158, 50, 14, kActionButton},
            {ControlKind::PushButton, IDC_CONFERENCE, "Co&nference", 179, 158, 50, 14, kActionButton},
            {ControlKind::PushButton, IDC_TRANSFER, "T&ransfer", 238, 158, 50, 14, kActionButton},
            {ControlKind::PushButton, IDCANCEL, "Close", 402, 158, 50, 14, kButton},
            {ControlKind::Label, IDC_STATIC, "Device ID:", 81, 7, 70, 8},
            {ControlKind::Label, IDC_DEVICE_ID, "", 155, 7, 218, 8},
            {ControlKind::GroupBox, IDC_STATIC, "Make Call", 2, 18, 450, 43},
        },
}};

}  // namespace
