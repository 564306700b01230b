// CSingleCallDlg: Wexmoor's console (template 102). One monitored device,
// at most one call: the user types a number, presses Call, watches the
// local and the far-end connection, and presses Hang-Up. The call shown is
// the one a Service Initiated or Originated event reports at the device.
// The frame (startup/) starts the stream and reports its failures.
#pragma once

#include <singlecall/SingleCallResource.h>
#include <startup/ConsoleFrame.h>

#include <framework/framework.h>
#include <stream/StreamWnd.h>

class CSingleCallDlg : public CDialog {
public:
    explicit CSingleCallDlg(CWnd* pParent = nullptr);
    ~CSingleCallDlg() override;
    enum { IDD = IDD_SINGLE_CALL };

    const MessageMap& GetMessageMap() const override;

    CEdit m_editCalledNumber;
    CButton m_btnHangUp;
    CButton m_btnCall;
    CString m_strDeviceID;
    CString m_strCalledNumber;
    CString m_strLocalStatus;
    CString m_strRemoteStatus;
    CStreamWnd* m_pStreamWnd;
    HICON m_hIcon;
    CallSlot* m_pCall;  // the current call in the stream window's table; not owned

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent) override;

    LRESULT OnStreamReadFailed(WPARAM wParam, LPARAM lParam);
    LRESULT OnAcsUnsolicited(WPARAM wParam, LPARAM lParam);
    LRESULT OnCstaConfirmation(WPARAM wParam, LPARAM lParam);
    LRESULT OnCstaUnsolicited(WPARAM wParam, LPARAM lParam);
    void OnCall();
    void OnHangUp();
    void OnChangeCalledNumber();
    void UpdateButtons();

private:
    CConsoleFrame Frame() { return {*this, m_strDeviceID, m_pStreamWnd, m_hIcon}; }
    // The record of the monitored device, or null after "device record not
    // found" has been shown and the close posted.
    DeviceRecord* FindOwnDevice(DeviceID_t& deviceID);
    // The last step of every branch that changed the table or a text.
    void Refresh();

    void OnServiceInitiated(DeviceRecord& device, const MvServiceInitiatedEvent_t& event);
    void OnOriginated(DeviceRecord& device, const MvOriginatedEvent_t& event);
    void OnNetworkReached(DeviceRecord& device, const MvNetworkReachedEvent_t& event);
    void OnDelivered(DeviceRecord& device, const MvDeliveredEvent_t& event);
    void OnEstablished(DeviceRecord& device, const MvEstablishedEvent_t& event);
    void OnCleared(DeviceRecord& device, const ConnectionID_t& connection);
    void OnCallCleared(DeviceRecord& device, const ConnectionID_t& clearedCall);
    void OnMonitorEnded();
};
