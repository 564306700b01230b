// The window behind one control of a running dialog: its handle, its widget
// and the CWnd objects that stand for it.
#pragma once

#include <framework/dialog_template.h>
#include <framework/wnd.h>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace framework::detail {

class FocusKeeper;

class ControlSite final : public winlayer::WindowProcedure {
public:
    ControlSite(const ControlTemplate& control, QWidget* widget, CWnd& dialog);
    virtual ~ControlSite();
    ControlSite(const ControlSite&) = delete;
    ControlSite& operator=(const ControlSite&) = delete;

    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Tells the dialog, as WM_COMMAND with this control's ID and handle.
    void Notify(WORD code);
    // Sends a WM_NOTIFY record (whose header this fills in) to the dialog.
    LRESULT NotifyRecord(NMHDR& header);

    // The CWnd attached by DDX_Control, else one the site keeps itself.
    CWnd* Wnd();

    HWND Handle() const { return m_hwnd; }
    int ID() const { return m_id; }
    ControlKind Kind() const { return m_kind; }
    DWORD Style() const { return m_style; }
    QWidget* Widget() const { return m_widget; }
    CWnd& Dialog() const { return m_dialog; }

    // Undone when the site ends, so that a widget that outlives it calls nothing.
    void OnEnd(std::function<void()> undo) { m_undo.push_back(std::move(undo)); }

    // The program enables or disables the control; the dialog's focus keeper
    // decides where the focus goes.
    void Enable(bool enable);
    void SetFocusKeeper(FocusKeeper* keeper) { m_pFocusKeeper = keeper; }

    CWnd* m_pAttached = nullptr;
    // Set while the code changes the control, so that no user notification is raised.
    bool m_bQuiet = false;

private:
    HWND m_hwnd;
    int m_id;
    ControlKind m_kind;
    DWORD m_style;
    QWidget* m_widget;
    CWnd& m_dialog;
    std::unique_ptr<CWnd> m_pOwnWnd;
    std::vector<std::function<void()>> m_undo;
    FocusKeeper* m_pFocusKeeper = nullptr;
};

// Raises no user notification while alive.
class QuietScope {
public:
    explicit QuietScope(ControlSite* site) : m_site(site), m_previous(site != nullptr && site->m_bQuiet)
    {
        if (m_site != nullptr) {
            m_site->m_bQuiet = true;
        }
    }
    ~QuietScope()
    {
        if (m_site != nullptr) {
            m_site->m_bQuiet = m_previous;
        }
    }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    ControlSite* m_site;
    bool m_previous;
};

}  // namespace framework::detail
