// pellinor_driver: Pellinor's console driven over standard input
// (DriverMain.h); its call list answers the list commands.
#include "DriverMain.h"

#include <multicall/MultiCallDlg.h>
#include <multicall/MultiCallResource.h>

#include <array>

namespace {

// Keep the size equal to the number of entries: a larger size would leave entries with an empty
// name and ID 0, which ControlID would match when a command names no control.
constexpr std::array<console_driver::ControlName, 10> kControls{{
    {"IDCANCEL", IDCANCEL},
    {"IDC_CALL_LIST", IDC_CALL_LIST},
    {"IDC_HANGUP", IDC_HANGUP},
    {"IDC_DEVICE_ID", IDC_DEVICE_ID},
    {"IDC_HOLD", IDC_HOLD},
    {"IDC_CALLED_NUMBER", IDC_CALLED_NUMBER},
    {"IDC_CALL", IDC_CALL},
    {"IDC_ANSWER", IDC_ANSWER},
    {"IDC_CONFERENCE", IDC_CONFERENCE},
    {"IDC_TRANSFER", IDC_TRANSFER},
}};

// The nullptr for other IDs becomes the reply "error not a list". The pointer refers into
// `console` and is valid only as long as it.
const CListCtrl* CallList(CMultiCallDlg& console, int id)
{
    return id == IDC_CALL_LIST ? &console.m_listCalls : nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    return console_driver::RunDriver<CMultiCallDlg>(
        argc, argv,
        {.program = "pellinor_driver", .controls = kControls, .deviceControl = IDC_DEVICE_ID, .lists = CallList});
}
