/*
 * Brings a console from its first timer tick to a monitored device, and turns later stream trouble
 * into a message box and a posted close. The frame object keeps no state of its own: it works
 * through references to the console's members, so a fresh one can serve each message. A null
 * m_pStreamWnd tells the failure handlers that the console has not taken a stream over, and they
 * then look for a running server dialog to pass the failure to.
 */
#include <startup/ConsoleFrame.h>

#include <startup/OpenServerDlg.h>
#include <startup/StartupResource.h>

#include <algorithm>

namespace {

constexpr UINT kBoxType = MB_OK | MB_ICONEXCLAMATION;

// Goes through the signed LPARAM so that a negative result survives the trip: -1 travels as a
// WPARAM with all bits set and comes back as -1.
RetCode_t ResultOf(WPARAM wParam) { return static_cast<RetCode_t>(static_cast<LPARAM>(wParam)); }

}  // namespace

HICON CConsoleFrame::LoadApplicationIcon()
{
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr ? pApp->LoadIcon(IDR_MAINFRAME) : LoadIconResource(IDR_MAINFRAME);
}

void CConsoleFrame::SetIcons()
{
    m_console.SetIcon(m_hIcon, TRUE);
    m_console.SetIcon(m_hIcon, FALSE);
}

BOOL CConsoleFrame::StartServerDialogTimer()
{
    return m_console.SetTimer(kServerDialogTimer, 1, nullptr) != 0 ? TRUE : FALSE;
}

void CConsoleFrame::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kServerDialogTimer) {
        return;  // not the frame's timer
    }
    // Must come before DoModal, whose message loop would deliver further ticks and open a second
    // dialog.
    m_console.KillTimer(nIDEvent);

    COpenServerDlg dlg;
    // Needed before DoModal: OnOK hands this owner to the stream window, and RunningFor finds the
    // dialog by it.
    dlg.m_pStreamOwner = &m_console;
    if (dlg.DoModal() != IDOK) {
        PostClose();
        return;
    }

    m_strDeviceID = dlg.m_strDeviceID;
    // From here the console owns the window; the dialog's destructor does not delete it.
    m_pStreamWnd = dlg.m_pStreamWnd;
    if (m_pStreamWnd == nullptr) {
        PostClose();
        return;
    }
    DeviceRecord* pDevice = m_pStreamWnd->FindDevice(m_strDeviceID);
    if (pDevice == nullptr) {
        // The record still names the server dialog, which is about to go:
        // nothing of this stream may be sent there any more.
        m_pStreamWnd->m_device.SetNotifyWnd(nullptr);
        AfxMessageBox("device record not found", kBoxType);
        PostClose();
        return;
    }
    pDevice->SetNotifyWnd(&m_console);
    m_console.UpdateData(FALSE);
}

LRESULT CConsoleFrame::OnStreamReadFailed(WPARAM wParam, LPARAM)
{
    const RetCode_t result = ResultOf(wParam);
    if (m_pStreamWnd == nullptr) {
        // A stream still being opened by the server dialog: the dialog drops
        // it and says so; the console stays for the user's next try.
        if (COpenServerDlg* pDlg = COpenServerDlg::RunningFor(&m_console)) {
            pDlg->OnPendingReadFailed(result);
            return 0;
        }
    }
    CString text;
    text.Format("MIRVA Message Retrieval Failure: %d", static_cast<int>(result));
    AfxMessageBox(text, kBoxType);
    PostClose();
    return 0;
}

LRESULT CConsoleFrame::OnAcsUnsolicited(WPARAM, LPARAM)
{
    if (m_pStreamWnd == nullptr) {
        // Not the console's stream: the event lies in the server dialog's
        // stream window, which only the dialog reads.
        if (COpenServerDlg* pDlg = COpenServerDlg::RunningFor(&m_console)) {
            pDlg->OnPendingStreamFailed();
            return 0;
        }
        AfxMessageBox("MIRVA Stream Failure", kBoxType);
        PostClose();
        return 0;
    }
    const CSTAEvent_t* pEvent = m_pStreamWnd->m_pEvent;
    // With no event to read, the box shows code 0.
    const MvErrorCode_t error = pEvent != nullptr ? pEvent->body.stream_unsolicited.error : 0;
    CString text;
    text.Format("MIRVA Stream Failure: %d", static_cast<int>(error));
    AfxMessageBox(text, kBoxType);
    PostClose();
    return 0;
}

LRESULT CConsoleFrame::OnCstaConfirmation(WPARAM, LPARAM, std::span<const uint16_t> expectedAnswers,
                                          const std::function<void()>& rerunButtonRule)
{
    if (m_pStreamWnd == nullptr || m_pStreamWnd->m_pEvent == nullptr) {
        return 0;
    }
    const uint16_t type = m_pStreamWnd->m_pEvent->header.event_type;
    // For example, with kSingleCallAnswers a clear or make call answer ends here, while a hold
    // answer goes on to the "unexpected response" box.
    if (std::find(expectedAnswers.begin(), expectedAnswers.end(), type) != expectedAnswers.end()) {
        return 0;
    }
    if (type != MV_CONF_CALL_FAILURE) {
        AfxMessageBox("unexpected response to requested operation", kBoxType);
        return 0;
    }
    // Calling an empty std::function would throw, so a console may pass none. The rule runs first
    // because the box blocks until it is dismissed.
    if (rerunButtonRule) {
        rerunButtonRule();
    }
    AfxMessageBox("requested operation failed", kBoxType);
    return 0;
}

void CConsoleFrame::DestroyStreamWnd()
{
    CStreamWnd* pStreamWnd = m_pStreamWnd;
    // Cleared before the delete, so a handler that runs meanwhile finds null and not a dying
    // window. A second call deletes null, which does nothing.
    m_pStreamWnd = nullptr;
    delete pStreamWnd;
}

void CConsoleFrame::PostClose() { m_console.PostMessage(WM_COMMAND, IDCANCEL, 0); }
