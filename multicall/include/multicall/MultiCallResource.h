// Identifiers of Pellinor's console, dialog template 103.
#pragma once

// The dialog template and the dialog class share these numbers, so a control's value must stay
// unique within the dialog.
enum MultiCallResource : int {
    IDD_MULTICALL = 103,
    IDC_CALL_LIST = 1000,
    IDC_HANGUP = 1001,
    IDC_DEVICE_ID = 1002,
    IDC_HOLD = 1003,
    IDC_CALLED_NUMBER = 1004,
    IDC_CALL = 1005,
    IDC_ANSWER = 1006,
    IDC_CONFERENCE = 1007,
    IDC_TRANSFER = 1008,
};
