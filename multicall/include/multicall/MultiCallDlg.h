// CMultiCallDlg: Pellinor's console. It watches one device and shows each of
// its calls as a row of the call list; the buttons act on the selected row,
// or on a pair of selected rows for Conference and Transfer.
#pragma once

#include <multicall/MultiCallResource.h>

#include <framework/framework.h>
#include <mirva/mirva.h>
#include <startup/ConsoleFrame.h>
#include <stream/StreamWnd.h>

class CMultiCallDlg : public CDialog {
public:
    explicit CMultiCallDlg(CWnd* pParent = nullptr);
    ~CMultiCallDlg() override;

    enum { IDD = IDD_MULTICALL };

    const MessageMap& GetMessageMap() const override;

    CButton m_btnTransfer;
    CButton m_btnConference;
    CButton m_btnAnswer;
    CButton m_btnHold;
    CButton m_btnHangUp;
    CListCtrl m_listCalls;
    CButton m_btnCall;
    CString m_strDeviceID;
    CString m_strCalledNumber;
    // Owned from the hand-over on; deleting it aborts the stream.
    CStreamWnd* m_pStreamWnd;
    HICON m_hIcon;

    // Sets Hold (and its caption), Answer, Hang Up, Conference and Transfer
    // from the selected rows.
    void UpdateButtons();

    LRESULT OnCstaUnsolicited(WPARAM wParam, LPARAM lParam);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    // The frame shared with the other console (docs/startup.md).
    void OnTimer(UINT_PTR nIDEvent) override;
    LRESULT OnStreamReadFailed(WPARAM wParam, LPARAM lParam);
    LRESULT OnAcsUnsolicited(WPARAM wParam, LPARAM lParam);
    LRESULT OnCstaConfirmation(WPARAM wParam, LPARAM lParam);

    void OnCall();
    void OnHangUp();
    void OnChangeCalledNumber();
    void OnClickCallList(NMHDR* pNMHDR, LRESULT* pResult);
    void OnItemChangedCallList(NMHDR* pNMHDR, LRESULT* pResult);
    void OnHold();
    void OnAnswer();
    void OnConference();
    void OnTransfer();

private:
    CConsoleFrame Frame() { return {*this, m_strDeviceID, m_pStreamWnd, m_hIcon}; }
    void InsertCallListColumns();

    // The opening of every command: the controls read, the device ID copied
    // and its record found. Null after "device record not found" (the close
    // command is then posted).
    DeviceRecord* FindCommandDevice(DeviceID_t& deviceID);
    // The opening of the commands on one call: the device's record (as
    // FindCommandDevice finds it) and the position-0 connection of the first
    // selected row, with that row. Null after the failure text.
    DeviceRecord* FindSelectedCall(ConnectionID_t& connection, int& row);
    // Held and active connection of the first two selected rows, as
    // Conference and Transfer take them; false after the failure text.
    bool GetConnectionPair(DeviceRecord& device, ConnectionID_t& held, ConnectionID_t& active);
    // Conference and Transfer send the same way.
    using PairRequest = RetCode_t (*)(ACSHandle_t, InvokeID_t, const ConnectionID_t*, const ConnectionID_t*,
                                      const PrivateData_t*);
    void SendPairRequest(PairRequest request, LPCSTR failureText);

    // Event tracking: one handler per monitor event type.
    void OnServiceInitiated(DeviceRecord& device, const MvServiceInitiatedEvent_t& event);
    void OnOriginated(DeviceRecord& device, const MvOriginatedEvent_t& event);
    void OnDelivered(DeviceRecord& device, const MvDeliveredEvent_t& event);
    void OnNetworkReached(DeviceRecord& device, const MvNetworkReachedEvent_t& event);
    void OnEstablished(DeviceRecord& device, const MvEstablishedEvent_t& event);
    void OnHeldOrRetrieved(DeviceRecord& device, const ConnectionID_t& connection, LPCSTR state);
    void OnCallRemoved(DeviceRecord& device, const ConnectionID_t& connection);
    void OnCallCleared(DeviceRecord& device, const ConnectionID_t& clearedCall);
    void OnConnectionCleared(DeviceRecord& device, const MvConnectionClearedEvent_t& event);
    void OnNewCallOf(DeviceRecord& device, const ConnectionID_t& primaryOldCall, const ConnectionID_t& secondaryOldCall,
                     const MvEventDeviceID_t* pTransferringDevice, const MvConnectionList_t& connections);
    void OnMonitorEnded();

    // A slot and a row (set in `row`) for a new call; null after "no memory
    // to add new call".
    CallSlot* NewCallRow(DeviceRecord& device, const ConnectionID_t& connection, int& row);
    // The row whose item data is the slot, or -1. A handler looks it up once,
    // and again only after a message box has run the pump.
    int RowOf(const CallSlot* pSlot) const;
    void DeleteRowOf(const CallSlot* pSlot);
    // Writes the cell only when it shows another text.
    void SetRowText(int row, int column, LPCSTR text);
    // The button rule (changing only the buttons whose state changed) and the
    // data exchange; every branch that changed the list ends with it.
    void Refresh();
};
