/*
 * Joins one control's widget to a window handle, its dialog and the CWnd that stands for it. User
 * actions go to the dialog through Notify or NotifyRecord; both use SendMessage, so the dialog has
 * handled the message when they return. Program calls come the other way, through the CWnd.
 */
#include "control_site.h"

#include "focus_keeper.h"

#include <framework/controls.h>

#include <QWidget>

namespace framework::detail {

ControlSite::ControlSite(const ControlTemplate& control, QWidget* widget, CWnd& dialog)
    : m_hwnd(winlayer::CreateWindowHandle(*this)), m_id(control.id), m_kind(control.kind), m_style(control.style),
      m_widget(widget), m_dialog(dialog)
{}

ControlSite::~ControlSite()
{
    // Runs first, so that the widget can no longer call into the site while its CWnds are detached
    // and its handle is destroyed.
    for (const auto& undo : m_undo) {
        undo();
    }
    if (m_pAttached != nullptr) {
        m_pAttached->DetachControl();
    }
    if (m_pOwnWnd) {
        m_pOwnWnd->DetachControl();
    }
    ::DestroyWindow(m_hwnd);
}

LRESULT ControlSite::HandleMessage(HWND, UINT, WPARAM, LPARAM)
{
    return 0;  // controls are driven through their CWnd calls, not by messages
}

void ControlSite::Notify(WORD code)
{
    // Only Notify honours the quiet flag; NotifyRecord sends in any case.
    if (m_bQuiet) {
        return;
    }
    ::SendMessage(m_dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_id), code),
                  reinterpret_cast<LPARAM>(m_hwnd));
}

LRESULT ControlSite::NotifyRecord(NMHDR& header)
{
    // The caller sets the code; sender and ID are filled in here, and the handler's result goes
    // back to it.
    header.hwndFrom = m_hwnd;
    header.idFrom = static_cast<UINT_PTR>(m_id);
    return ::SendMessage(m_dialog.m_hWnd, WM_NOTIFY, static_cast<WPARAM>(m_id), reinterpret_cast<LPARAM>(&header));
}

void ControlSite::Enable(bool enable)
{
    if (m_pFocusKeeper != nullptr) {
        m_pFocusKeeper->SetEnabled(*this, enable);
    } else {
        m_widget->setEnabled(enable);
    }
}

CWnd* ControlSite::Wnd()
{
    if (m_pAttached != nullptr) {
        return m_pAttached;
    }
    // Made on the first request and kept until the site ends, so repeated calls return the same
    // pointer. A CWnd attached later still takes precedence through the test above.
    if (!m_pOwnWnd) {
        // Of the control's own class, so that casts like (CEdit*)GetDlgItem(id) hold.
        switch (m_kind) {
            case ControlKind::Edit: m_pOwnWnd = std::make_unique<CEdit>(); break;
            case ControlKind::ComboBox: m_pOwnWnd = std::make_unique<CComboBox>(); break;
            case ControlKind::ListView: m_pOwnWnd = std::make_unique<CListCtrl>(); break;
            case ControlKind::PushButton:
            case ControlKind::DefPushButton:
            case ControlKind::GroupBox: m_pOwnWnd = std::make_unique<CButton>(); break;
            case ControlKind::Label: m_pOwnWnd = std::make_unique<CStatic>(); break;
        }
        m_pOwnWnd->AttachControl(this);
        m_pAttached = nullptr;  // the site's own CWnd never hides one attached later
    }
    return m_pOwnWnd.get();
}

}  // namespace framework::detail
