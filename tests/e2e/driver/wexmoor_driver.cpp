// wexmoor_driver: Wexmoor's console driven over standard input (DriverMain.h).
#include "DriverMain.h"

#include <singlecall/SingleCallDlg.h>
#include <singlecall/SingleCallResource.h>

#include <array>

namespace {

// ControlID accepts these names as well as plain numbers, so a control missing here can still be
// addressed by its ID.
constexpr std::array<console_driver::ControlName, 7> kControls{{
    {"IDCANCEL", IDCANCEL},
    {"IDC_DEVICE_ID", IDC_DEVICE_ID},
    {"IDC_CALLED_NUMBER", IDC_CALLED_NUMBER},
    {"IDC_CALL", IDC_CALL},
    {"IDC_HANG_UP", IDC_HANG_UP},
    {"IDC_LOCAL_STATUS", IDC_LOCAL_STATUS},
    {"IDC_REMOTE_STATUS", IDC_REMOTE_STATUS},
}};

}  // namespace

// The empty `lists` makes every list verb on an existing control answer "error not a list".
int main(int argc, char** argv)
{
    return console_driver::RunDriver<CSingleCallDlg>(
        argc, argv, {.program = "wexmoor_driver", .controls = kControls, .deviceControl = IDC_DEVICE_ID, .lists = {}});
}
