/*
 * Opens a stream in two asynchronous steps while the dialog stays up. OnOK sends the open request,
 * OnAcsConfirmation answers its confirmation with a monitor request, and OnCstaConfirmation ends
 * the dialog once the monitor is confirmed. The handlers share m_pStreamWnd, which is null
 * whenever no open is pending, and read the current event through it. Failures after the stream
 * window is made go through FailOpen, which drops the stream before showing its message, so the
 * user can correct the fields and press OK again.
 */
#include <startup/OpenServerDlg.h>

#include <stream/DeviceIDText.h>

#include "WipeText.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Posted by OnInitDialog: the server list's problems are shown once the
// dialog is up.
constexpr UINT kWmShowServerListProblems = WM_USER + 0x100;

constexpr char kApplicationName[] = "MIRVA Sample";
constexpr char kApiVersion[] = "MV1-2";
constexpr uint16_t kSendQueueSize = 10;
constexpr uint16_t kSendExtraBuffers = 5;
constexpr uint16_t kReceiveQueueSize = 50;
constexpr uint16_t kReceiveExtraBuffers = 5;

// One byte of each field is kept for the terminator, so a field of N bytes admits N-1 characters.
// This is the same limit at which CopyTextZeroFilled cuts, so a text that passes the checks is
// copied whole.
constexpr int kMaxLoginChars = sizeof(LoginID_t) - 1;
constexpr int kMaxPasswordChars = sizeof(Passwd_t) - 1;
constexpr int kMaxDeviceIDChars = sizeof(DeviceID_t) - 1;

// Every dialog object, so that an owner can find the one running for it
// without ever following a stale address.
std::vector<COpenServerDlg*>& Dialogs()
{
    // Built on first use, so it exists before the first constructor adds to it.
    static std::vector<COpenServerDlg*> dialogs;
    return dialogs;
}

}  // namespace

COpenServerDlg::COpenServerDlg(CWnd* pParent) : CDialog(IDD, pParent), m_pStreamWnd(nullptr), m_pStreamOwner(nullptr)
{
    Dialogs().push_back(this);
}

// Leaves m_pStreamWnd alone: DoModal has already dropped it after a failure or Cancel, and after
// IDOK it belongs to the caller.
COpenServerDlg::~COpenServerDlg() { std::erase(Dialogs(), this); }

const MessageMap& COpenServerDlg::GetMessageMap() const
{
    // The password has no change handler because OK does not depend on it; OnOK reads it with the
    // other fields.
    static const MessageMapOf<COpenServerDlg, CDialog> map{
        OnCbnSelChange(IDC_OPEN_SERVERS, &COpenServerDlg::OnSelChangeServer),
        OnEnChange(IDC_OPEN_LOGIN_ID, &COpenServerDlg::OnChangeLoginID),
        OnEnChange(IDC_OPEN_DEVICE_ID, &COpenServerDlg::OnChangeDeviceID),
        OnCommand(IDOK, &COpenServerDlg::OnOK),
        OnCommand(IDCANCEL, &COpenServerDlg::OnCancel),
        OnMessage<WM_ACS_CONFIRMATION>(&COpenServerDlg::OnAcsConfirmation),
        OnMessage<WM_CSTA_CONFIRMATION>(&COpenServerDlg::OnCstaConfirmation),
        OnMessage<kWmShowServerListProblems>(&COpenServerDlg::OnShowServerListProblems),
    };
    return map;
}

void COpenServerDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OPEN_SERVERS, m_comboServers);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Text(pDX, IDC_OPEN_LOGIN_ID, m_strLoginID);
    // Each length check directly follows the transfer of its own field, so a failed check concerns
    // the control just read.
    DDV_MaxChars(pDX, m_strLoginID, kMaxLoginChars);
    DDX_Text(pDX, IDC_OPEN_PASSWORD, m_strPassword);
    DDV_MaxChars(pDX, m_strPassword, kMaxPasswordChars);
    DDX_CBString(pDX, IDC_OPEN_SERVERS, m_strServerID);
    DDX_Text(pDX, IDC_OPEN_DEVICE_ID, m_strDeviceID);
    DDV_MaxChars(pDX, m_strDeviceID, kMaxDeviceIDChars);
}

INT_PTR COpenServerDlg::DoModal()
{
    const INT_PTR result = CDialog::DoModal();
    // Also covers endings that bypass OnCancel. After OnCancel the stream is already gone and the
    // call does nothing.
    if (result != IDOK) {
        DiscardStream();
    }
    return result;
}

BOOL COpenServerDlg::OnInitDialog()
{
    // Comes first because the base class runs the data exchange that attaches m_comboServers,
    // which the enumeration below fills.
    CDialog::OnInitDialog();
    CenterWindow();
    // An empty list (no server, or a failing enumeration) keeps OK disabled.
    ::acsEnumServerNames(MV_STREAM_CALL_CONTROL, &COpenServerDlg::AddServerName,
                         reinterpret_cast<uintptr_t>(&m_comboServers));
    // Repeated now that the list is filled: a server name set beforehand can only be selected once
    // the box contains it.
    UpdateData(FALSE);
    UpdateOKButton();
    // Once the dialog shows, it says what of the server list was dropped.
    PostMessage(kWmShowServerListProblems, 0, 0);
    return TRUE;
}

LRESULT COpenServerDlg::OnShowServerListProblems(WPARAM, LPARAM)
{
    // The callback captures nothing, so it can be passed as a plain function; it reaches this
    // vector through lParam.
    std::vector<std::string> problems;
    ::mvEnumServerListProblems(
        [](const char* line, uintptr_t lParam) -> MvBoolean_t {
            std::string_view text(line);
            constexpr std::string_view kPrefix = "mirva: ";
            // Drops the library's prefix: "mirva: bad entry" is listed as "bad entry". A line
            // without it is kept as it is.
            if (text.substr(0, kPrefix.size()) == kPrefix) {
                text.remove_prefix(kPrefix.size());
            }
            reinterpret_cast<std::vector<std::string>*>(lParam)->emplace_back(text);
            return 1;
        },
        reinterpret_cast<uintptr_t>(&problems));
    const bool empty = m_comboServers.GetCount() == 0;
    // Silent only when nothing was dropped and at least one server is listed. An empty list is
    // reported even without a problem line.
    if (problems.empty() && !empty) {
        return 0;
    }
    std::string text;
    if (!problems.empty()) {
        text = "The server list was not read whole:\n";
        for (const std::string& problem : problems) {
            text += "\n" + problem;
        }
        text += "\n\n";
    }
    text += empty ? "No server is offered, so OK stays disabled. Correct the server file (or remove it to use the "
                    "built-in Halvern server on this machine) and start again, or Cancel."
                  : "The servers that remain are offered.";
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

MvBoolean_t COpenServerDlg::AddServerName(const char* serverName, uintptr_t lParam)
{
    auto* pCombo = reinterpret_cast<CComboBox*>(lParam);
    if (pCombo == nullptr || serverName == nullptr) {
        return 0;
    }
    const int index = pCombo->AddString(serverName);
    // The first name gets index 0, which is a success, so the result is compared with the two
    // error values and not tested for zero.
    return index != CB_ERR && index != CB_ERRSPACE ? 1 : 0;
}

void COpenServerDlg::UpdateOKButton()
{
    // Looks at the members, not the controls, so callers run UpdateData first. A server and a
    // login with an empty device ID leave OK disabled; an empty password does not matter.
    m_btnOK.EnableWindow(!m_strServerID.IsEmpty() && !m_strLoginID.IsEmpty() && !m_strDeviceID.IsEmpty());
}

void COpenServerDlg::OnSelChangeServer()
{
    // Reads all fields first, because the UpdateData(FALSE) below writes all of them back and
    // would otherwise replace freshly typed text with older values.
    UpdateData(TRUE);
    ServerID_t serverID;
    stream::CopyTextZeroFilled(serverID, m_strServerID.str());
    ACSAuthInfo_t authInfo{};
    // When the query fails, the login already in the field stays. For the three account types
    // below, the login the library reports replaces it.
    if (::acsQueryAuthInfo(&serverID, &authInfo) == 0) {
        switch (authInfo.auth_type) {
            case MV_AUTH_ACCOUNT_PASSWORD:
            case MV_AUTH_ACCOUNT_TRUSTED:
            case MV_AUTH_ACCOUNT_ONLY:
                m_strLoginID = stream::FieldText(authInfo.login_id);
                UpdateData(FALSE);
                break;
            default: break;  // the user types the login
        }
    }
    UpdateOKButton();
}

void COpenServerDlg::OnChangeLoginID()
{
    UpdateData(TRUE);
    UpdateOKButton();
}

void COpenServerDlg::OnChangeDeviceID()
{
    // Keeps the member current even while an open is pending, since OnAcsConfirmation takes the
    // device from it.
    UpdateData(TRUE);
    UpdateOKButton();
}

void COpenServerDlg::OnOK()
{
    // A failed length check ends here, before anything is dropped, so an open already pending goes
    // on.
    if (!UpdateData(TRUE)) {
        return;
    }
    // One open at a time: a pending one is dropped, so that its answer can
    // never reach this dialog.
    DiscardStream();

    ServerID_t serverID;
    LoginID_t loginID;
    Passwd_t password;
    AppName_t applicationName;
    Version_t apiVersion;
    stream::CopyTextZeroFilled(serverID, m_strServerID.str());
    stream::CopyTextZeroFilled(loginID, m_strLoginID.str());
    stream::CopyTextZeroFilled(password, m_strPassword.str());
    stream::CopyTextZeroFilled(applicationName, kApplicationName);
    stream::CopyTextZeroFilled(apiVersion, kApiVersion);

    m_pStreamWnd = new CStreamWnd;
    m_pStreamWnd->m_pOwner = m_pStreamOwner;
    // The window must exist before acsEventNotify below, which is given its handle.
    m_pStreamWnd->Create();

    // A result that is not negative means only that the request went out; the server's verdict
    // arrives later as an event.
    const RetCode_t opened = ::acsOpenStream(
        &m_pStreamWnd->m_acsHandle, MV_APPLICATION_INVOKE_ID, reinterpret_cast<InvokeID_t>(this),
        MV_STREAM_CALL_CONTROL, &serverID, &loginID, &password, &applicationName, MV_API_LEVEL_1, &apiVersion,
        kSendQueueSize, kSendExtraBuffers, kReceiveQueueSize, kReceiveExtraBuffers, nullptr);
    // Stands before the result is tested, so the failing and the succeeding path both pass through
    // it.
    startup::detail::WipeText(password);
    if (opened < 0) {
        FailOpen("open stream failed");
        return;
    }
    if (::acsEventNotify(m_pStreamWnd->m_acsHandle, m_pStreamWnd->GetSafeHwnd(), WM_STREAM_NOTIFY, 0) < 0) {
        // The stream has been requested by now, so FailOpen aborts it through its handle as well
        // as deleting the window.
        FailOpen("event notify failed");
        return;
    }
    // Opening: the answer comes as WM_ACS_CONFIRMATION.
}

void COpenServerDlg::OnCancel()
{
    DiscardStream();
    CDialog::OnCancel();
}

const CSTAEvent_t* COpenServerDlg::CurrentEvent() const
{
    // Null also when the stream has been dropped, so a confirmation handler that runs late returns
    // without touching anything.
    return m_pStreamWnd != nullptr ? m_pStreamWnd->m_pEvent : nullptr;
}

LRESULT COpenServerDlg::OnAcsConfirmation(WPARAM, LPARAM)
{
    const CSTAEvent_t* pEvent = CurrentEvent();
    if (pEvent == nullptr) {
        return 0;
    }
    switch (pEvent->header.event_type) {
        case MV_CONF_OPEN_STREAM: {
            const CSTAMonitorFilter_t filter{};
            // The device field as it stands now, not as it stood at OK.
            DeviceRecord* pDevice = m_pStreamWnd->AllocDevice(m_strDeviceID);
            if (pDevice == nullptr) {
                FailOpen("no memory for device");
                return 0;
            }
            DeviceID_t deviceID;
            pDevice->GetDeviceID(deviceID);
            // Set before the request, so that the monitor's confirmation is sent to this dialog.
            // The console replaces it after the hand-over.
            pDevice->SetNotifyWnd(this);
            // The record's address serves as the invoke ID and comes back as lParam in
            // OnCstaConfirmation, which casts it to the record again.
            if (::cstaMonitorDevice(m_pStreamWnd->m_acsHandle, reinterpret_cast<InvokeID_t>(pDevice), &deviceID,
                                    &filter, nullptr) < 0) {
                FailOpen("monitor device failed");
            }
            return 0;
        }
        case MV_CONF_STREAM_FAILURE: FailOpen("open stream failed"); return 0;
        default: FailOpen("unexpected response to acsOpenStream"); return 0;
    }
}

LRESULT COpenServerDlg::OnCstaConfirmation(WPARAM, LPARAM lParam)
{
    const CSTAEvent_t* pEvent = CurrentEvent();
    auto* pDevice = reinterpret_cast<DeviceRecord*>(lParam);
    if (pEvent == nullptr || pDevice == nullptr) {
        return 0;
    }
    switch (pEvent->header.event_type) {
        case MV_CONF_MONITOR:
            // Stored before the dialog ends, so the record the console looks up already carries
            // its monitor's reference.
            pDevice->SetMonitorCrossRefID(pEvent->body.call_confirmation.u.monitor.monitor_xref);
            EndDialog(IDOK);  // not OnOK, which would open another stream
            return 0;
        case MV_CONF_CALL_FAILURE: FailOpen("monitor device failed"); return 0;
        default: FailOpen("unexpected response to cstaMonitorDevice"); return 0;
    }
}

void COpenServerDlg::DiscardStream()
{
    if (m_pStreamWnd == nullptr) {
        return;
    }
    CStreamWnd* pStreamWnd = m_pStreamWnd;
    // Cleared before the abort and the delete, so a nested call finds null and returns instead of
    // deleting the window twice.
    m_pStreamWnd = nullptr;
    // A zero handle means there is no stream to abort; the window is still deleted.
    if (pStreamWnd->m_acsHandle != 0) {
        ::acsAbortStream(pStreamWnd->m_acsHandle, nullptr);
        pStreamWnd->m_acsHandle = 0;  // aborted once, not again by the destructor
    }
    delete pStreamWnd;
}

void COpenServerDlg::FailOpen(LPCSTR text)
{
    // The stream window goes first, so no further event of it can arrive
    // while the box runs its loop.
    DiscardStream();
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

COpenServerDlg* COpenServerDlg::RunningFor(const CWnd* pStreamOwner)
{
    const auto& dialogs = Dialogs();
    // Searches from the newest dialog back, so the last one constructed wins if several share an
    // owner. IsRunningModal leaves out dialogs that exist but are not running, such as one whose
    // DoModal has returned.
    const auto found = std::find_if(dialogs.rbegin(), dialogs.rend(), [pStreamOwner](const COpenServerDlg* pDlg) {
        return pDlg->m_pStreamOwner == pStreamOwner && pDlg->IsRunningModal();
    });
    return found != dialogs.rend() ? *found : nullptr;
}

void COpenServerDlg::OnPendingStreamFailed()
{
    if (m_pStreamWnd == nullptr) {
        return;  // a stream already dropped and reported
    }
    CString text = "MIRVA Stream Failure";
    const CSTAEvent_t* pEvent = CurrentEvent();
    // The body is read as a stream failure only when the event's class says it is one; otherwise
    // the message carries no number. The text is complete before FailOpen, which deletes the
    // window that holds the event.
    if (pEvent != nullptr && pEvent->header.event_class == MV_CLASS_STREAM_UNSOLICITED) {
        text.Format("MIRVA Stream Failure: %d", static_cast<int>(pEvent->body.stream_unsolicited.error));
    }
    FailOpen(text);
}

void COpenServerDlg::OnPendingReadFailed(RetCode_t result)
{
    if (m_pStreamWnd == nullptr) {
        return;  // posted for a stream already dropped and reported
    }
    CString text;
    // A result of -5 reads "MIRVA Message Retrieval Failure: -5", the same wording the console
    // uses for its own stream.
    text.Format("MIRVA Message Retrieval Failure: %d", static_cast<int>(result));
    FailOpen(text);
}
