/*
 * Runs a modal dialog from its template. DoModal builds the runtime that holds the widgets, sends
 * WM_INITDIALOG, shows the window and runs a local event loop. EndDialog only records the result,
 * hides the window and stops the loop; DoModal then takes the runtime down and returns the result.
 * A set m_pRuntime marks the dialog as running and makes a second DoModal on the same object
 * return -1.
 */
#include <framework/dialog.h>

#include <framework/winapp.h>

#include "dialog_runtime.h"
#include "dialog_widget.h"
#include "modal_observer.h"

#include <QEventLoop>
#include <QGuiApplication>

using framework::detail::DialogRuntime;

CDialog::CDialog(UINT templateID, CWnd* parent) : m_nIDTemplate(templateID), m_pParentWnd(parent) {}

CDialog::~CDialog()
{
    if (m_pLoop != nullptr) {
        static_cast<QEventLoop*>(m_pLoop)->exit(-1);  // deleted while running: DoModal returns -1
        if (m_pRuntime) {
            m_pRuntime->DeleteWidgetLater();
        }
    }
    framework::detail::PopModalDialog(this);
    // The window is released while its widget still exists, because resetting the runtime may
    // destroy that widget.
    ReleaseOwnWindow();
    m_pRuntime.reset();
}

const MessageMap& CDialog::GetMessageMap() const
{
    static const MessageMapOf<CDialog, CWnd> map{
        OnMessage<WM_INITDIALOG>(&CDialog::HandleInitDialog),
        OnMessage<WM_CLOSE>(&CDialog::HandleClose),
        OnCommand(IDOK, &CDialog::HandleOK),
        OnCommand(IDCANCEL, &CDialog::HandleCancel),
    };
    return map;
}

INT_PTR CDialog::DoModal()
{
    const DialogTemplate* dialogTemplate = FindDialogTemplate(m_nIDTemplate);
    if (dialogTemplate == nullptr || m_pRuntime) {
        return -1;
    }
    // Without a parent the application's main window owns the dialog.
    CWnd* owner = m_pParentWnd;
    if (owner == nullptr && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != this) {
        owner = AfxGetApp()->m_pMainWnd;
    }
    QWidget* ownerWidget = owner != nullptr ? owner->GetWidget() : nullptr;

    m_pRuntime = std::make_unique<DialogRuntime>(*this, *dialogTemplate, ownerWidget);
    auto& widget = static_cast<framework::detail::DialogWidget&>(m_pRuntime->Widget());
    AttachOwnWindow(&widget);
    widget.SetHandle(m_hWnd);
    m_nModalResult = -1;
    m_bEndRequested = false;

    // WM_INITDIALOG handlers and the event loop can delete this object. Once the guard reports
    // that, no member may be touched, and the destructor has already cleaned up.
    LiveGuard guard(this);
    framework::detail::PushModalDialog(this);
    const BOOL setFocus = static_cast<BOOL>(SendMessage(WM_INITDIALOG, 0, 0));
    if (!guard.IsAlive()) {
        return -1;
    }
    // An EndDialog made during WM_INITDIALOG ends the dialog before it is shown.
    if (!m_bEndRequested) {
        if ((dialogTemplate->style & DS_CENTER) != 0) {
            CenterWindow();
        }
        widget.show();
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            widget.raise();  // the offscreen platform has no stacking
        }
        widget.activateWindow();
        if (setFocus) {
            if (QWidget* first = m_pRuntime->FirstTabStop()) {
                first->setFocus(Qt::TabFocusReason);
            }
        }
        if (auto* observer = framework::detail::CurrentModalObserver()) {
            observer->DialogOpening(*this);
        }
        QEventLoop loop;
        m_pLoop = &loop;
        // exec() forgets an exit() made before it started, so an EndDialog called by the observer
        // has to be caught through the flag.
        if (!m_bEndRequested) {
            loop.exec(QEventLoop::DialogExec);
        }
        if (!guard.IsAlive()) {
            return -1;
        }
        m_pLoop = nullptr;
    }
    framework::detail::PopModalDialog(this);
    const INT_PTR result = m_nModalResult;
    ReleaseOwnWindow();
    m_pRuntime.reset();
    return result;
}

// Can be called from a handler of a widget the runtime owns, so the widgets are left for DoModal
// to destroy. Without a loop yet, the flag alone carries the request.
void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    m_bEndRequested = true;
    if (m_pRuntime) {
        m_pRuntime->Widget().hide();
    }
    if (m_pLoop != nullptr) {
        static_cast<QEventLoop*>(m_pLoop)->exit(result);
    }
}

bool CDialog::IsRunningModal() const { return m_pRuntime != nullptr && !m_bEndRequested; }

// Returning TRUE lets DoModal put the focus on the first tab stop; an override that places the
// focus itself returns FALSE.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed validation leaves the dialog open with the user's input.
    if (!UpdateData(TRUE)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

framework::detail::ControlSite* CDialog::FindControlSite(int id) const
{
    return m_pRuntime ? m_pRuntime->Find(id) : nullptr;
}

BOOL CDialog::DestroyWindow()
{
    if (!m_pRuntime) {
        return FALSE;
    }
    EndDialog(IDCANCEL);
    return TRUE;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

LRESULT CDialog::HandleClose(WPARAM, LPARAM)
{
    // Closing takes the route of the IDCANCEL command, so both end up in the same handler.
    SendMessage(WM_COMMAND, IDCANCEL, 0);
    return 0;
}
