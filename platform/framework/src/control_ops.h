// Control operations on any CWnd attached to a control, whatever its C++
// class (a plain CWnd from GetDlgItem included).
#pragma once

#include <framework/cstring.h>
#include <framework/wnd.h>

namespace framework::detail {

void SetEditLimit(const CWnd& edit, UINT maxChars);
void SelectEdit(const CWnd& edit, int start, int end);
// Selects the first entry that begins with `prefix` (case-insensitive); none when empty or not found.
void SelectComboPrefix(const CWnd& combo, const CString& prefix);

}  // namespace framework::detail
