// CWnd: a window of the dialog framework. A CWnd either owns a window it
// created (CreateEx, or a dialog while it runs) or is attached to a control
// of a running dialog (DDX_Control).
//
// Liveness: every CWnd is in a registry from construction to destruction.
// FromLiveAddress tells whether an address still holds a live CWnd without
// ever reading it; a LiveGuard tells a caller whether a window it is working
// with was destroyed meanwhile, e.g. during a SendMessage.
#pragma once

#include <framework/cstring.h>
#include <framework/message_map.h>
#include <framework/types.h>

#include <cstdint>

class QWidget;
namespace framework::detail {
class ControlSite;
}

// Registers a window class and returns its name (kept for the program's life).
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    // A window without a picture, for message handling only. Needs a class
    // from AfxRegisterWndClass.
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, UINT_PTR idOrMenu, LPVOID param);
    virtual BOOL DestroyWindow();

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }

    const MessageMap& GetMessageMap() const override;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    BOOL EnableWindow(BOOL enable = TRUE);  // TRUE when the window was disabled before
    BOOL IsWindowEnabled() const;
    void SetWindowText(LPCSTR text);
    void GetWindowText(CString& text) const;
    CString GetWindowText() const;
    HICON SetIcon(HICON icon, BOOL bigIcon);
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    // Asks the user's attention for the window when it is not the active
    // one (task-bar flash, urgency hint); nothing for the active window.
    // TRUE when the window was active.
    BOOL FlashWindow(BOOL bInvert);
    CWnd* SetFocus();
    int GetDlgCtrlID() const;

    // Moves data between the members and the controls (DoDataExchange);
    // FALSE when saving failed validation.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(class CDataExchange* pDX);

    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // The control with this ID in this dialog, or nullptr.
    CWnd* GetDlgItem(int id) const;
    CWnd* GetParent() const;

    // The CWnd at `address` if a live CWnd is there; nullptr otherwise.
    // Never reads `address` unless it is live.
    static CWnd* FromLiveAddress(const void* address);
    static CWnd* FromHandle(HWND hwnd);

    // Notices the destruction of one CWnd, even if another takes its address.
    class LiveGuard {
    public:
        explicit LiveGuard(const CWnd* wnd);
        bool IsAlive() const;
        explicit operator bool() const { return IsAlive(); }

    private:
        const CWnd* m_pWnd;
        std::uint64_t m_serial;
    };

    // Framework internals, used by the dialog and control machinery.
    QWidget* GetWidget() const { return m_pWidget; }
    void AttachControl(framework::detail::ControlSite* site);
    void DetachControl();
    framework::detail::ControlSite* GetControlSite() const { return m_pSite; }
    bool IsExchangingData() const { return m_nExchangeDepth > 0; }

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnTimer(UINT_PTR id);
    virtual framework::detail::ControlSite* FindControlSite(int id) const;

    // For windows with a picture (dialogs): their widget and handle.
    void AttachOwnWindow(QWidget* widget);
    void ReleaseOwnWindow();

private:
    class Procedure final : public winlayer::WindowProcedure {
    public:
        explicit Procedure(CWnd& wnd) : m_wnd(wnd) {}
        virtual ~Procedure() = default;
        LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    private:
        CWnd& m_wnd;
    };

    Procedure m_procedure{*this};
    QWidget* m_pWidget = nullptr;
    framework::detail::ControlSite* m_pSite = nullptr;
    CString m_strText;
    bool m_bEnabled = true;
    int m_nExchangeDepth = 0;
};
