#include <singlecall/SingleCallDlg.h>

#include <stream/DeviceIDText.h>
#include <stream/EventSubject.h>

namespace {

using stream::CopyTextZeroFilled;
using stream::FieldText;
using stream::IsProvided;

constexpr UINT kBoxType = MB_OK | MB_ICONEXCLAMATION;
// A device ID: 63 characters and the terminator. The number field takes
// no more, so what is typed is what is dialled.
constexpr int kMaxNumberChars = sizeof(DeviceID_t) - 1;

constexpr char kNull[] = "Null";
constexpr char kInitiated[] = "Initiated";
constexpr char kAlerting[] = "Alerting";
constexpr char kConnected[] = "Connected";
constexpr char kNotProvided[] = "Not provided";

// The first of the devices that the event provides, else "Not provided".
CString FarParty(const MvEventDeviceID_t& first, const MvEventDeviceID_t* pSecond = nullptr)
{
    if (IsProvided(first)) {
        return CString(FieldText(first.device_id));
    }
    if (pSecond != nullptr && IsProvided(*pSecond)) {
        return CString(FieldText(pSecond->device_id));
    }
    return CString(kNotProvided);
}

}  // namespace

CSingleCallDlg::CSingleCallDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_strLocalStatus(kNull), m_strRemoteStatus(kNull), m_pStreamWnd(nullptr),
      m_hIcon(CConsoleFrame::LoadApplicationIcon()), m_pCall(nullptr)
{}

CSingleCallDlg::~CSingleCallDlg() { Frame().DestroyStreamWnd(); }

const MessageMap& CSingleCallDlg::GetMessageMap() const
{
    static const MessageMapOf<CSingleCallDlg, CDialog> map{
        OnMessage<WM_STREAM_READ_FAILED>(&CSingleCallDlg::OnStreamReadFailed),
        OnMessage<WM_ACS_UNSOLICITED>(&CSingleCallDlg::OnAcsUnsolicited),
        OnMessage<WM_CSTA_CONFIRMATION>(&CSingleCallDlg::OnCstaConfirmation),
        OnMessage<WM_CSTA_UNSOLICITED>(&CSingleCallDlg::OnCstaUnsolicited),
        OnBnClicked(IDC_CALL, &CSingleCallDlg::OnCall),
        OnBnClicked(IDC_HANG_UP, &CSingleCallDlg::OnHangUp),
        OnEnChange(IDC_CALLED_NUMBER, &CSingleCallDlg::OnChangeCalledNumber),
        OnWmTimer(&CSingleCallDlg::OnTimer),
    };
    return map;
}

void CSingleCallDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CALLED_NUMBER, m_editCalledNumber);
    DDX_Control(pDX, IDC_HANG_UP, m_btnHangUp);
    DDX_Control(pDX, IDC_CALL, m_btnCall);
    DDX_Text(pDX, IDC_DEVICE_ID, m_strDeviceID);
    DDX_Text(pDX, IDC_CALLED_NUMBER, m_strCalledNumber);
    DDV_MaxChars(pDX, m_strCalledNumber, kMaxNumberChars);
    DDX_Text(pDX, IDC_LOCAL_STATUS, m_strLocalStatus);
    DDX_Text(pDX, IDC_REMOTE_STATUS, m_strRemoteStatus);
}

// ------------------------------------------------------------------ frame

BOOL CSingleCallDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    Frame().SetIcons();
    if (!Frame().StartServerDialogTimer()) {
        OnTimer(CConsoleFrame::kServerDialogTimer);
    }
    return TRUE;
}

void CSingleCallDlg::OnTimer(UINT_PTR nIDEvent)
{
    Frame().OnTimer(nIDEvent);
    if (nIDEvent == CConsoleFrame::kServerDialogTimer && m_pStreamWnd != nullptr && IsRunningModal()) {
        // Logged in: digits typed at once go into the number field, not to
        // Close, the first control of the template.
        m_editCalledNumber.SetFocus();
    }
}

LRESULT CSingleCallDlg::OnStreamReadFailed(WPARAM wParam, LPARAM lParam)
{
    return Frame().OnStreamReadFailed(wParam, lParam);
}

LRESULT CSingleCallDlg::OnAcsUnsolicited(WPARAM wParam, LPARAM lParam)
{
    return Frame().OnAcsUnsolicited(wParam, lParam);
}

LRESULT CSingleCallDlg::OnCstaConfirmation(WPARAM wParam, LPARAM lParam)
{
    return Frame().OnCstaConfirmation(wParam, lParam, kSingleCallAnswers, [this] { Refresh(); });
}

// --------------------------------------------------------------- commands

DeviceRecord* CSingleCallDlg::FindOwnDevice(DeviceID_t& deviceID)
{
    CopyTextZeroFilled(deviceID, m_strDeviceID.str());
    DeviceRecord* pDevice = m_pStreamWnd != nullptr ? m_pStreamWnd->FindDevice(deviceID) : nullptr;
    if (pDevice == nullptr) {
        AfxMessageBox("device record not found", kBoxType);
        Frame().PostClose();
    }
    return pDevice;
}

void CSingleCallDlg::OnCall()
{
    UpdateData(TRUE);
    DeviceID_t deviceID;
    DeviceRecord* pDevice = FindOwnDevice(deviceID);
    if (pDevice == nullptr) {
        return;
    }
    DeviceID_t calledDevice;
    CopyTextZeroFilled(calledDevice, m_strCalledNumber.str());
    if (::cstaMakeCall(m_pStreamWnd->m_acsHandle, reinterpret_cast<InvokeID_t>(pDevice), &deviceID, &calledDevice,
                       nullptr) < 0) {
        AfxMessageBox("make call failed", kBoxType);
        return;
    }
    // Hang-Up waits for the call's first event to put it into the table.
    m_btnCall.EnableWindow(FALSE);
    m_editCalledNumber.EnableWindow(FALSE);
}

void CSingleCallDlg::OnHangUp()
{
    UpdateData(TRUE);
    DeviceID_t deviceID;
    DeviceRecord* pDevice = FindOwnDevice(deviceID);
    if (pDevice == nullptr) {
        return;
    }
    ConnectionID_t localConnection{};
    if (!pDevice->GetConnection(m_pCall, &localConnection)) {
        AfxMessageBox("no active call found", kBoxType);
        return;
    }
    if (::cstaClearConnection(m_pStreamWnd->m_acsHandle, reinterpret_cast<InvokeID_t>(pDevice), &localConnection,
                              nullptr) < 0) {
        AfxMessageBox("clear connection failed", kBoxType);
        return;
    }
    // The call stays shown until its clearing events arrive.
    m_btnHangUp.EnableWindow(FALSE);
}

void CSingleCallDlg::OnChangeCalledNumber()
{
    UpdateData(TRUE);
    m_btnCall.EnableWindow(!m_strCalledNumber.IsEmpty());
}

void CSingleCallDlg::UpdateButtons()
{
    m_btnHangUp.EnableWindow(m_pCall != nullptr);
    m_btnCall.EnableWindow(m_pCall == nullptr && !m_strCalledNumber.IsEmpty());
    m_editCalledNumber.EnableWindow(m_pCall == nullptr);
}

void CSingleCallDlg::Refresh()
{
    UpdateButtons();
    UpdateData(FALSE);
}

// --------------------------------------------------------- monitor events

LRESULT CSingleCallDlg::OnCstaUnsolicited(WPARAM, LPARAM lParam)
{
    auto* pDevice = reinterpret_cast<DeviceRecord*>(lParam);
    if (pDevice == nullptr || m_pStreamWnd == nullptr || m_pStreamWnd->m_pEvent == nullptr) {
        return 0;
    }
    // A copy: a message box below lets the pump read the next event into
    // the stream window's buffer.
    const uint16_t type = m_pStreamWnd->m_pEvent->header.event_type;
    const MvMonitorEvent_t event = m_pStreamWnd->m_pEvent->body.monitor_event;
    if (stream::IsAboutNoCall(type, event)) {
        return 0;  // no call ID: no call of the table, and none to store
    }
    switch (type) {
        case MV_EV_SERVICE_INITIATED: OnServiceInitiated(*pDevice, event.u.service_initiated); break;
        case MV_EV_ORIGINATED: OnOriginated(*pDevice, event.u.originated); break;
        case MV_EV_NETWORK_REACHED: OnNetworkReached(*pDevice, event.u.network_reached); break;
        case MV_EV_DELIVERED: OnDelivered(*pDevice, event.u.delivered); break;
        case MV_EV_ESTABLISHED: OnEstablished(*pDevice, event.u.established); break;
        case MV_EV_CALL_CLEARED: OnCallCleared(*pDevice, event.u.call_cleared.cleared_call); break;
        case MV_EV_CONNECTION_CLEARED: OnCleared(*pDevice, event.u.connection_cleared.dropped_connection); break;
        case MV_EV_MONITOR_ENDED: OnMonitorEnded(); break;
        default: break;  // held, retrieved, conferenced, transferred... are not this console's
    }
    return 0;
}

void CSingleCallDlg::OnServiceInitiated(DeviceRecord& device, const MvServiceInitiatedEvent_t& event)
{
    CallSlot* pSlot = device.AllocCall(&event.initiated_connection);
    if (pSlot == nullptr) {
        AfxMessageBox("no memory to add new call", kBoxType);
        return;
    }
    m_pCall = pSlot;
    m_strLocalStatus = kInitiated;
    Refresh();
}

void CSingleCallDlg::OnOriginated(DeviceRecord& device, const MvOriginatedEvent_t& event)
{
    if (device.FindCall(&event.originated_connection, TRUE) == nullptr) {
        CallSlot* pSlot = device.AllocCall(&event.originated_connection);
        if (pSlot == nullptr) {
            AfxMessageBox("no memory to add new call", kBoxType);
            return;
        }
        m_pCall = pSlot;
    }
    m_strLocalStatus = kConnected;
    m_strCalledNumber = FarParty(event.called_device);
    Refresh();
}

void CSingleCallDlg::OnNetworkReached(DeviceRecord& device, const MvNetworkReachedEvent_t& event)
{
    CallSlot* pSlot = device.FindCall(&event.connection, FALSE);
    if (pSlot == nullptr) {
        return;
    }
    if (!device.AddConnection(pSlot, &event.connection)) {
        AfxMessageBox("no memory to add new connection to call", kBoxType);
        return;
    }
    m_strRemoteStatus = kConnected;
    m_strCalledNumber = FarParty(event.trunk_used, &event.called_device);
    Refresh();
}

void CSingleCallDlg::OnDelivered(DeviceRecord& device, const MvDeliveredEvent_t& event)
{
    if (device.FindCall(&event.connection, FALSE) == nullptr) {
        return;  // not the tracked call
    }
    m_strRemoteStatus = kAlerting;
    m_strCalledNumber = FarParty(event.alerting_device, &event.called_device);
    Refresh();
}

void CSingleCallDlg::OnEstablished(DeviceRecord& device, const MvEstablishedEvent_t& event)
{
    if (device.FindCall(&event.established_connection, TRUE) == nullptr) {
        // Which end answered: the first device the event provides decides.
        bool farEnd = false;
        if (IsProvided(event.answering_device)) {
            farEnd = m_strDeviceID != CString(FieldText(event.answering_device.device_id));
        } else if (IsProvided(event.calling_device)) {
            farEnd = m_strDeviceID == CString(FieldText(event.calling_device.device_id));
        } else if (IsProvided(event.called_device)) {
            farEnd = m_strDeviceID != CString(FieldText(event.called_device.device_id));
        } else {
            return;
        }
        if (!farEnd) {
            return;
        }
        CallSlot* pSlot = device.FindCall(&event.established_connection, FALSE);
        if (pSlot == nullptr) {
            return;
        }
        if (!device.AddConnection(pSlot, &event.established_connection)) {
            AfxMessageBox("no memory to add new connection to call", kBoxType);
            return;
        }
    }
    m_strRemoteStatus = kConnected;
    m_strCalledNumber = FarParty(event.answering_device, &event.called_device);
    Refresh();
}

void CSingleCallDlg::OnCleared(DeviceRecord& device, const ConnectionID_t& connection)
{
    // Any connection of the call ends the whole call.
    if (device.FreeCall(&connection) == nullptr) {
        return;
    }
    m_strCalledNumber.Empty();
    m_strLocalStatus = kNull;
    m_strRemoteStatus = kNull;
    m_pCall = nullptr;
    Refresh();
}

void CSingleCallDlg::OnCallCleared(DeviceRecord& device, const ConnectionID_t& clearedCall)
{
    if (!stream::NamesOnlyTheCall(clearedCall)) {
        OnCleared(device, clearedCall);
        return;
    }
    // Without its device the connection matches no stored one whole: the
    // call is found by its call ID and cleared through its local connection.
    const CallSlot* pSlot = device.FindCall(&clearedCall, FALSE);
    if (pSlot == nullptr) {
        return;
    }
    const ConnectionID_t local = pSlot->m_connections[0];
    OnCleared(device, local);
}

void CSingleCallDlg::OnMonitorEnded()
{
    AfxMessageBox("monitor failure", kBoxType);
    Frame().PostClose();
}
