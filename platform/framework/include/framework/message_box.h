#pragma once

#include <framework/types.h>

// A modal message box with the program's name as caption. It runs a nested
// loop in which posted window-layer messages keep being handled.
// Returns the ID of the button pressed (IDOK for the plain box).
int AfxMessageBox(LPCSTR text, UINT type = MB_OK | MB_ICONEXCLAMATION, UINT helpID = 0);
