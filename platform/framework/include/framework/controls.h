// The controls of dialog templates, attached to a running dialog's control
// with DDX_Control (or reached with GetDlgItem).
#pragma once

#include <framework/wnd.h>

class CButton : public CWnd {};

class CStatic : public CWnd {};

class CEdit : public CWnd {
public:
    // Maximum number of characters the user can enter; 0 restores the default.
    void SetLimitText(UINT maxChars);
    void LimitText(int maxChars = 0) { SetLimitText(static_cast<UINT>(maxChars)); }
    UINT GetLimitText() const;
    void SetSel(int start, int end);
};

// A drop-down list combo box.
class CComboBox : public CWnd {
public:
    // Index of the new entry (in sorted order for a sorted box), CB_ERR or CB_ERRSPACE.
    int AddString(LPCSTR text);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);  // -1 clears; returns CB_ERR for an index out of range
    int GetLBText(int index, LPSTR buffer) const;
    void GetLBText(int index, CString& text) const;
    int GetLBTextLen(int index) const;
    int FindString(int startAfter, LPCSTR prefix) const;  // case-insensitive prefix search
    int SelectString(int startAfter, LPCSTR prefix);
    int DeleteString(UINT index);
    void ResetContent();

    static constexpr int kMaxEntries = 32767;
};

// A list view in report mode.
class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    int InsertItem(const LVITEM* item);
    int InsertItem(int index, LPCSTR text);
    BOOL SetItemText(int item, int subItem, LPCSTR text);
    CString GetItemText(int item, int subItem) const;
    BOOL GetItem(LVITEM* item) const;
    DWORD_PTR GetItemData(int item) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    int FindItem(LVFINDINFO* findInfo, int start = -1) const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetNextItem(int start, UINT flags) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    UINT GetSelectedCount() const;
    int GetColumnCount() const;
};
