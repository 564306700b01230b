// COpenServerDlg: the modal dialog (template 144) that lists the servers,
// takes login, password and device ID, opens the stream and starts the
// monitor. It ends with IDOK only when both are confirmed; the caller then
// takes over m_pStreamWnd and reads m_strDeviceID.
//
// Ownership: the dialog owns the stream window of the open in progress and
// deletes it (aborting its stream) on every failure, on Cancel, and when a
// new OK replaces it; after IDOK it is the caller's. No event of a stream
// the dialog has dropped can reach it.
#pragma once

#include <startup/StartupResource.h>

#include <framework/framework.h>
#include <mirva/mirva.h>
#include <stream/StreamWnd.h>

class COpenServerDlg : public CDialog {
public:
    explicit COpenServerDlg(CWnd* pParent = nullptr);
    ~COpenServerDlg() override;
    enum { IDD = IDD_OPEN_SERVER };

    // Runs the dialog; whatever ends it other than IDOK drops a pending open.
    INT_PTR DoModal() override;

    const MessageMap& GetMessageMap() const override;

    // The enumeration callback: adds the name to the CComboBox at lParam;
    // true when the box took it.
    static MvBoolean_t AddServerName(const char* serverName, uintptr_t lParam);

    // The running dialog whose stream window reports to `pStreamOwner`, or
    // null. The owner asks for it when a failure of the pending stream
    // reaches it before the hand-over.
    static COpenServerDlg* RunningFor(const CWnd* pStreamOwner);
    // The pending stream failed (WM_ACS_UNSOLICITED reached the owner while
    // the event lies in this dialog's stream window): drop it and say so.
    void OnPendingStreamFailed();
    // Reading an event of the pending stream failed with `result`.
    void OnPendingReadFailed(RetCode_t result);

    CComboBox m_comboServers;
    CButton m_btnOK;
    CString m_strLoginID;
    CString m_strPassword;
    CString m_strServerID;
    CString m_strDeviceID;
    CStreamWnd* m_pStreamWnd;
    CWnd* m_pStreamOwner;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnSelChangeServer();
    void OnChangeLoginID();
    void OnChangeDeviceID();
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnAcsConfirmation(WPARAM wParam, LPARAM lParam);
    LRESULT OnCstaConfirmation(WPARAM wParam, LPARAM lParam);
    // Shows, once, what the library dropped from the server list and why,
    // and what an empty list means.
    LRESULT OnShowServerListProblems(WPARAM wParam, LPARAM lParam);

private:
    // OK is enabled exactly when server, login and device ID are all given.
    void UpdateOKButton();
    // Aborts the pending stream and deletes its window; nothing when none.
    void DiscardStream();
    // Drops the pending open, then shows `text`; the dialog stays open.
    void FailOpen(LPCSTR text);
    // The event the stream window has just read, or null.
    const CSTAEvent_t* CurrentEvent() const;
};
