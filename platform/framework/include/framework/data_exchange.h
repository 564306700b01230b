// Dialog data exchange and validation: moving members into controls
// (m_bSaveAndValidate FALSE) and back (TRUE).
#pragma once

#include <framework/cstring.h>
#include <framework/wnd.h>

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;

    // Marks the exchange failed; later exchanges of this run do nothing.
    void Fail() { m_bFailed = true; }
    bool Failed() const { return m_bFailed; }

    // The edit control of the last DDX_Text, for a following DDV_MaxChars.
    CWnd* m_pLastEdit = nullptr;

private:
    bool m_bFailed = false;
};

void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// Save: the control's text. Load: writes the text only when the control does
// not already show it, so an unchanged field keeps its caret, selection and
// undo history, and an unchanged label is not repainted.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
// Save: the control's current text. Load: selects the first entry that begins
// with the text (case-insensitive); an empty text selects nothing.
void DDX_CBString(CDataExchange* pDX, int id, CString& value);
// Load: sets the preceding edit's text limit. Save: fails the exchange with a
// message box if the text is longer.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int maxChars);
