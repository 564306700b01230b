#include <framework/data_exchange.h>

#include <framework/controls.h>
#include <framework/message_box.h>

#include "control_ops.h"
#include "control_site.h"
#include "widget_text.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// The control for an exchange, or nullptr (reported once per call: a
// template without the control is a programming error, not user input).
CWnd* ControlFor(CDataExchange* pDX, int id)
{
    CWnd* control = pDX->m_pDlgWnd != nullptr ? pDX->m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (control == nullptr) {
        qWarning("dialog data exchange: no control %d", id);
    }
    return control;
}

// Writes a text into a control only when the control does not show it yet.
// Writing the same text again would still move an edit's caret to the end,
// drop its selection and its undo history, and repaint the control: a
// refresh must leave a field the user is typing in as it is.
void WriteChangedText(CWnd& control, const CString& text)
{
    const QWidget* widget = control.GetWidget();
    const bool shown =
        widget != nullptr ? framework::detail::ShowsText(*widget, text) : control.GetWindowText() == text;
    if (!shown) {
        control.SetWindowText(text);
    }
}

}  // namespace

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    if (pDX->Failed() || control.GetControlSite() != nullptr) {
        return;
    }
    CWnd* item = ControlFor(pDX, id);
    if (item != nullptr) {
        control.AttachControl(item->GetControlSite());
    }
}

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    if (pDX->Failed()) {
        return;
    }
    CWnd* control = ControlFor(pDX, id);
    if (control == nullptr) {
        return;
    }
    pDX->m_pLastEdit = qobject_cast<QLineEdit*>(control->GetWidget()) != nullptr ? control : nullptr;
    if (pDX->m_bSaveAndValidate) {
        control->GetWindowText(value);
    } else {
        WriteChangedText(*control, value);
    }
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value)
{
    if (pDX->Failed()) {
        return;
    }
    CWnd* control = ControlFor(pDX, id);
    if (control == nullptr) {
        return;
    }
    pDX->m_pLastEdit = nullptr;
    if (pDX->m_bSaveAndValidate) {
        control->GetWindowText(value);
        return;
    }
    framework::detail::SelectComboPrefix(*control, value);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int maxChars)
{
    if (pDX->Failed()) {
        return;
    }
    if (!pDX->m_bSaveAndValidate) {
        if (pDX->m_pLastEdit != nullptr) {
            framework::detail::SetEditLimit(*pDX->m_pLastEdit, static_cast<UINT>(maxChars));
        }
        return;
    }
    if (value.GetLength() <= maxChars) {
        return;
    }
    CString prompt;
    prompt.Format("Enter no more than %d characters.", maxChars);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
    if (pDX->m_pLastEdit != nullptr) {
        pDX->m_pLastEdit->SetFocus();
        framework::detail::SelectEdit(*pDX->m_pLastEdit, 0, -1);
    }
    pDX->Fail();
}
