// CDialog: a modal dialog built from a registered dialog template.
#pragma once

#include <framework/wnd.h>

#include <memory>

namespace framework::detail {
class DialogRuntime;
}

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateID, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog in a nested loop until EndDialog; returns its result,
    // or -1 when the template is unknown.
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    const MessageMap& GetMessageMap() const override;

    // Loads the members into the controls once and returns TRUE, so that the
    // first tab-stop control gets the focus.
    virtual BOOL OnInitDialog();

    UINT GetTemplateID() const { return m_nIDTemplate; }
    bool IsRunningModal() const;

protected:
    // Saves the controls and ends with IDOK if that succeeded.
    virtual void OnOK();
    // Ends with IDCANCEL.
    virtual void OnCancel();

    framework::detail::ControlSite* FindControlSite(int id) const override;
    BOOL DestroyWindow() override;

private:
    LRESULT HandleInitDialog(WPARAM, LPARAM);
    LRESULT HandleClose(WPARAM, LPARAM);
    void HandleOK() { OnOK(); }
    void HandleCancel() { OnCancel(); }

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    std::unique_ptr<framework::detail::DialogRuntime> m_pRuntime;
    int m_nModalResult = -1;
    bool m_bEndRequested = false;
    void* m_pLoop = nullptr;
};
