/*
 * Implements windows that are either bound to a dialog's ControlSite, own a handle themselves, or
 * have neither yet. Messages enter through Procedure::HandleMessage, go on to WindowProc and its
 * message map, and end in DefWindowProc if no entry takes them. Text and the enabled state belong
 * to the Qt widget where there is one and to members otherwise. A handler may delete its window,
 * so code that touches members after such a call asks a LiveGuard first.
 */
#include <framework/wnd.h>

#include <framework/data_exchange.h>

#include "control_site.h"
#include "icon_handle.h"
#include "live_registry.h"
#include "attention.h"
#include "widget_text.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <set>
#include <string>

using framework::detail::ControlSite;

const MessageMap& CCmdTarget::GetMessageMap() const
{
    static const MessageMapOf<CCmdTarget, void> map{};
    return map;
}

namespace {

std::set<std::string>& WindowClasses()
{
    static std::set<std::string> classes;
    return classes;
}

}  // namespace

// All four arguments go into the name, so equal ones give the same entry: style 3 with null
// handles is "Afx:3:0:0:0". Elements of a std::set do not move, so the returned pointer stays good
// while more classes are registered.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    const std::string name = "Afx:" + std::to_string(classStyle) + ":" +
                             std::to_string(reinterpret_cast<std::uintptr_t>(cursor)) + ":" +
                             std::to_string(reinterpret_cast<std::uintptr_t>(background)) + ":" +
                             std::to_string(reinterpret_cast<std::uintptr_t>(icon));
    return WindowClasses().insert(name).first->c_str();
}

CWnd::CWnd() { framework::detail::RegisterLive(this); }

// A control's handle belongs to its site and is only let go; a window's own handle is destroyed.
// Derived parts are already gone here, so a message arriving meanwhile reaches CWnd's own virtual
// functions. Unregistering comes last, so the guard in HandleMessage still finds the object alive.
CWnd::~CWnd()
{
    if (m_pSite != nullptr) {
        DetachControl();
    } else if (m_hWnd != nullptr) {
        ::DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
    framework::detail::UnregisterLive(this);
}

const MessageMap& CWnd::GetMessageMap() const
{
    static const MessageMapOf<CWnd, CCmdTarget> map{
        OnWmTimer(&CWnd::OnTimer),
    };
    return map;
}

LRESULT CWnd::Procedure::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_DESTROY) {
        return m_wnd.WindowProc(message, wParam, lParam);
    }
    // Taken before the call, so that nothing after it has to go through this procedure, which may
    // have gone with the window.
    CWnd& wnd = m_wnd;
    LiveGuard guard(&wnd);
    const LRESULT result = wnd.WindowProc(message, wParam, lParam);
    if (guard.IsAlive()) {
        wnd.m_hWnd = nullptr;  // destroyed through ::DestroyWindow directly
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A WM_COMMAND from a control carries its handle in lParam; one from a menu or an accelerator
    // has 0 there and passes even during an exchange.
    const bool fromControl = (message == WM_COMMAND && lParam != 0) || message == WM_NOTIFY;
    if (fromControl && IsExchangingData()) {
        return 0;  // the window is writing its controls: their echoes are not user input
    }
    LRESULT result = 0;
    if (GetMessageMap().Dispatch(*this, message, wParam, lParam, result)) {
        return result;  // the handler may have deleted this window
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

void CWnd::OnTimer(UINT_PTR) {}

BOOL CWnd::CreateEx(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int, int, int, int, HWND, UINT_PTR, LPVOID)
{
    // Refuses a second window and any class name that did not come from AfxRegisterWndClass. The
    // null test must stand before the lookup, which builds a std::string from the name.
    if (m_hWnd != nullptr || className == nullptr || WindowClasses().count(className) == 0) {
        return FALSE;
    }
    m_strText = windowName;
    m_bEnabled = (style & WS_DISABLED) == 0;
    m_hWnd = winlayer::CreateWindowHandle(m_procedure);
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (m_pSite != nullptr || m_hWnd == nullptr) {
        return FALSE;  // controls end with their dialog
    }
    // Handling the destruction may delete this object, so the member is cleared only if the guard
    // says it survived.
    const HWND hwnd = m_hWnd;
    LiveGuard guard(this);
    const BOOL result = ::DestroyWindow(hwnd);
    if (guard.IsAlive()) {
        m_hWnd = nullptr;
    }
    return result;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::FlashWindow(BOOL)
{
    QWidget* window = m_pWidget != nullptr ? m_pWidget->window() : nullptr;
    if (window == nullptr) {
        return FALSE;
    }
    const bool active = window->isActiveWindow();
    // Noted before Qt is asked, so the request is on record even when the window is active. The
    // result tells whether it was active before the call.
    framework::detail::NoteAttentionRequest(*window);
    QApplication::alert(window);  // Qt does nothing for the active window
    return active ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    // The result is the former state turned round: TRUE means the window was disabled before the
    // call.
    const BOOL wasDisabled = IsWindowEnabled() ? FALSE : TRUE;
    if (m_pSite != nullptr) {
        m_pSite->Enable(enable != FALSE);
    } else if (m_pWidget != nullptr) {
        m_pWidget->setEnabled(enable != FALSE);
    } else {
        m_bEnabled = enable != FALSE;
    }
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    if (m_pWidget != nullptr) {
        // The window's own state, not the one inherited from a disabled owner.
        return m_pWidget->testAttribute(Qt::WA_ForceDisabled) ? FALSE : TRUE;
    }
    return m_bEnabled ? TRUE : FALSE;
}

void CWnd::SetWindowText(LPCSTR text)
{
    if (m_pWidget != nullptr) {
        framework::detail::SetWidgetText(*m_pWidget, CString(text));
    } else {
        m_strText = text;
    }
}

void CWnd::GetWindowText(CString& text) const { text = GetWindowText(); }

CString CWnd::GetWindowText() const
{
    return m_pWidget != nullptr ? framework::detail::WidgetText(*m_pWidget) : m_strText;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    if (m_pWidget == nullptr) {
        return nullptr;
    }
    return framework::detail::SetWindowIcon(*m_pWidget, icon, bigIcon != FALSE);
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    if (m_pWidget == nullptr) {
        return;
    }
    QRect area;
    // Without a given owner the widget's parent is used. An owner that is missing or hidden gives
    // way to the primary screen, and without a screen the window stays where it is.
    QWidget* owner = alternateOwner != nullptr ? alternateOwner->GetWidget() : m_pWidget->parentWidget();
    if (owner != nullptr && owner->isVisible()) {
        area = owner->window()->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) {
        QRect frame = m_pWidget->frameGeometry();
        frame.moveCenter(area.center());
        // For a top-level window move() places the frame, not the client area, so it is the
        // frame's rectangle that was centred.
        m_pWidget->move(frame.topLeft());
    }
}

BOOL CWnd::ShowWindow(int command)
{
    const BOOL wasVisible = IsWindowVisible();
    if (m_pWidget != nullptr) {
        // Each command other than SW_HIDE simply shows the window; maximizing and minimizing are
        // not told apart.
        m_pWidget->setVisible(command != SW_HIDE);
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_pWidget != nullptr && m_pWidget->isVisible() ? TRUE : FALSE; }

CWnd* CWnd::SetFocus()
{
    if (m_pWidget != nullptr) {
        m_pWidget->setFocus(Qt::OtherFocusReason);
    }
    // The window that had the focus before is not reported.
    return nullptr;
}

int CWnd::GetDlgCtrlID() const { return m_pSite != nullptr ? m_pSite->ID() : 0; }

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    LiveGuard guard(this);
    // Counted rather than flagged, so a nested UpdateData leaves the outer exchange marked.
    // WindowProc drops the controls' notifications while an exchange runs.
    ++m_nExchangeDepth;
    DoDataExchange(&exchange);
    // DoDataExchange may delete the window; the exchange object is a local, so its result can be
    // read either way.
    if (guard.IsAlive()) {
        --m_nExchangeDepth;
    }
    return exchange.Failed() ? FALSE : TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapseMs, proc); }

BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

// The base knows no controls, so GetDlgItem on a plain CWnd yields null.
ControlSite* CWnd::FindControlSite(int) const { return nullptr; }

CWnd* CWnd::GetDlgItem(int id) const
{
    ControlSite* site = FindControlSite(id);
    return site != nullptr ? site->Wnd() : nullptr;
}

CWnd* CWnd::GetParent() const { return m_pSite != nullptr ? &m_pSite->Dialog() : nullptr; }

CWnd* CWnd::FromLiveAddress(const void* address) { return framework::detail::LiveAt(address); }

CWnd* CWnd::FromHandle(HWND hwnd)
{
    // Windows without a handle hold null too, so a search for null would match one of them.
    if (hwnd == nullptr) {
        return nullptr;
    }
    return framework::detail::FindLive([](const CWnd& wnd, const void* h) { return wnd.m_hWnd == h; }, hwnd);
}

CWnd::LiveGuard::LiveGuard(const CWnd* wnd) : m_pWnd(wnd), m_serial(framework::detail::LiveSerial(wnd)) {}

// Serial 0 stands for a window that was not registered when the guard was made. Comparing serials,
// not mere presence, keeps a new window at the same address from passing for the old one, as long
// as its serial differs.
bool CWnd::LiveGuard::IsAlive() const { return m_serial != 0 && framework::detail::LiveSerial(m_pWnd) == m_serial; }

void CWnd::AttachControl(ControlSite* site)
{
    DetachControl();
    // Any former site was let go just above, so a handle still set here must be the window's own.
    if (m_hWnd != nullptr) {
        return;  // a window of its own cannot also be a control
    }
    m_pSite = site;
    m_hWnd = site->Handle();
    m_pWidget = site->Widget();
    site->m_pAttached = this;
}

void CWnd::DetachControl()
{
    if (m_pSite == nullptr) {
        return;
    }
    // Another CWnd may have attached to the same site since; its link must then stay.
    if (m_pSite->m_pAttached == this) {
        m_pSite->m_pAttached = nullptr;
    }
    m_pSite = nullptr;
    m_hWnd = nullptr;
    m_pWidget = nullptr;
}

void CWnd::AttachOwnWindow(QWidget* widget)
{
    m_pWidget = widget;
    m_hWnd = winlayer::CreateWindowHandle(m_procedure);
}

void CWnd::ReleaseOwnWindow()
{
    if (m_hWnd != nullptr) {
        // Handle and widget are still set when ::DestroyWindow starts, so a WM_DESTROY handler can
        // use them. The widget itself is not deleted here.
        const HWND hwnd = m_hWnd;
        ::DestroyWindow(hwnd);
    }
    m_hWnd = nullptr;
    m_pWidget = nullptr;
}
