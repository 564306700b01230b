// Resource IDs of Wexmoor's console, template 102.
#pragma once

#include <framework/types.h>

inline constexpr UINT IDD_SINGLE_CALL = 102;
inline constexpr int IDC_DEVICE_ID = 1002;
inline constexpr int IDC_CALLED_NUMBER = 1004;
inline constexpr int IDC_CALL = 1005;
inline constexpr int IDC_HANG_UP = 1006;
inline constexpr int IDC_LOCAL_STATUS = 1010;
inline constexpr int IDC_REMOTE_STATUS = 1011;
