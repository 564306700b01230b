// Resource IDs of the start-up: the server dialog's template and controls,
// and the application icon that both programs show.
#pragma once

#include <framework/types.h>

inline constexpr UINT IDR_MAINFRAME = 128;  // the application icon

inline constexpr UINT IDD_OPEN_SERVER = 144;
inline constexpr int IDC_OPEN_LOGIN_ID = 995;
inline constexpr int IDC_OPEN_DEVICE_ID = 1002;
inline constexpr int IDC_OPEN_SERVERS = 1003;
inline constexpr int IDC_OPEN_PASSWORD = 1006;
