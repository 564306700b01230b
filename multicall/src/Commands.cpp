// The console's commands. Each sends at most one request with the device's
// record as invoke ID and does not wait for its outcome: the confirmation
// and the monitor events that follow rewrite the list later.
#include <multicall/MultiCallDlg.h>

#include <stream/DeviceIDText.h>

#include "CallTexts.h"

using namespace multicall;
using stream::CopyTextIfFits;

namespace {

// Turns button clicks into requests to the switch. A click first passes through FindCommandDevice,
// which yields the device record; the commands on existing calls then take connections from the
// selected rows and send. A negative return means that the request was not sent, so a message box
// appears and the buttons stay as they were. After a successful send only buttons change here,
// while the row texts wait for the events.
InvokeID_t InvokeIDOf(const DeviceRecord& device) { return reinterpret_cast<InvokeID_t>(&device); }

}  // namespace

DeviceRecord* CMultiCallDlg::FindCommandDevice(DeviceID_t& deviceID)
{
    // Reads the controls into the members first, so OnCall finds the number as it stands in the
    // field now.
    UpdateData(TRUE);
    DeviceRecord* device = nullptr;
    // A missing stream window and an ID that does not fit end in the same failure below. A
    // non-null result therefore also tells callers that m_pStreamWnd is set, and they use its
    // handle without another check.
    if (m_pStreamWnd != nullptr && CopyTextIfFits(deviceID, m_strDeviceID.str())) {
        device = m_pStreamWnd->FindDevice(deviceID);
    }
    if (device == nullptr) {
        AfxMessageBox("device record not found");
        Frame().PostClose();
    }
    return device;
}

DeviceRecord* CMultiCallDlg::FindSelectedCall(ConnectionID_t& connection, int& row)
{
    DeviceID_t deviceID;
    DeviceRecord* device = FindCommandDevice(deviceID);
    if (device == nullptr) {
        return nullptr;
    }
    LVITEM item{};
    item.mask = LVIF_PARAM;
    // With no row selected this gives -1, GetItem finds nothing to read and the user gets "no
    // active call found".
    item.iItem = m_listCalls.GetNextItem(-1, LVNI_SELECTED);
    item.iSubItem = 0;
    if (!m_listCalls.GetItem(&item) ||
        !device->GetConnection(reinterpret_cast<const ConnectionID_t*>(item.lParam), &connection)) {
        AfxMessageBox("no active call found");
        return nullptr;
    }
    // Set only on success; after a null return the caller's row keeps its old value.
    row = item.iItem;
    return device;
}

void CMultiCallDlg::OnCall()
{
    DeviceID_t deviceID;
    DeviceRecord* device = FindCommandDevice(deviceID);
    if (device == nullptr) {
        return;
    }
    // The field holds 63 characters at most; anything longer (set by the
    // program, not typed) is refused rather than cut.
    DeviceID_t calledDevice;
    // The copy comes first and the || stops at its failure, so an unfilled calledDevice is never
    // sent. Both failures show the same text.
    if (!CopyTextIfFits(calledDevice, m_strCalledNumber.str()) ||
        cstaMakeCall(m_pStreamWnd->m_acsHandle, InvokeIDOf(*device), &deviceID, &calledDevice, nullptr) < 0) {
        AfxMessageBox("make call failed");
    }
}

void CMultiCallDlg::OnHangUp()
{
    ConnectionID_t connection;
    int row = -1;
    DeviceRecord* device = FindSelectedCall(connection, row);
    if (device == nullptr) {
        return;
    }
    if (cstaClearConnection(m_pStreamWnd->m_acsHandle, InvokeIDOf(*device), &connection, nullptr) < 0) {
        AfxMessageBox("clear connection failed");
        return;
    }
    // Reached only after a successful send, so a failed one leaves the buttons ready for another
    // try. Hold goes too, since the call is about to end.
    m_btnHangUp.EnableWindow(FALSE);
    m_btnHold.EnableWindow(FALSE);
}

void CMultiCallDlg::OnAnswer()
{
    ConnectionID_t connection;
    int row = -1;
    DeviceRecord* device = FindSelectedCall(connection, row);
    if (device == nullptr) {
        return;
    }
    if (cstaAnswerCall(m_pStreamWnd->m_acsHandle, InvokeIDOf(*device), &connection, nullptr) < 0) {
        AfxMessageBox("answer call failed");
        return;
    }
    // The row goes on showing "Alerting" until OnEstablished rewrites it, so the button is turned
    // off here at once.
    m_btnAnswer.EnableWindow(FALSE);
}

void CMultiCallDlg::OnHold()
{
    ConnectionID_t connection;
    int row = -1;
    DeviceRecord* device = FindSelectedCall(connection, row);
    if (device == nullptr) {
        return;
    }
    // The row's state decides, not the button's caption: "Held" sends a retrieve, and any other
    // text, such as "Connected", sends a hold. The cell itself changes only when OnHeldOrRetrieved
    // handles the event.
    if (m_listCalls.GetItemText(row, kLocalStateColumn) == kHeld) {
        if (cstaRetrieveCall(m_pStreamWnd->m_acsHandle, InvokeIDOf(*device), &connection, nullptr) < 0) {
            AfxMessageBox("retrieve call failed");
            return;
        }
        m_btnHold.SetWindowText(kHoldCaption);
    } else {
        if (cstaHoldCall(m_pStreamWnd->m_acsHandle, InvokeIDOf(*device), &connection, FALSE, nullptr) < 0) {
            AfxMessageBox("hold call failed");
            return;
        }
        m_btnHold.SetWindowText(kUnholdCaption);
    }
}

bool CMultiCallDlg::GetConnectionPair(DeviceRecord& device, ConnectionID_t& held, ConnectionID_t& active)
{
    LVITEM first{};
    first.mask = LVIF_PARAM;
    first.iItem = m_listCalls.GetNextItem(-1, LVNI_SELECTED);
    const bool hasFirst = m_listCalls.GetItem(&first) != FALSE;
    const CString firstState = m_listCalls.GetItemText(first.iItem, kLocalStateColumn);

    LVITEM second{};
    second.mask = LVIF_PARAM;
    // The search goes on after the first row, so the same row is not taken twice. With one row
    // selected it gives -1, which ends in "2 active calls not found".
    second.iItem = m_listCalls.GetNextItem(first.iItem, LVNI_SELECTED);
    const bool hasSecond = m_listCalls.GetItem(&second) != FALSE;

    // The first row is the held call when it shows "Held"; otherwise the
    // second row is taken as the held one, without reading its state.
    const bool firstIsHeld = firstState == kHeld;
    // The references steer each row's connection into the right output. With "Connected" in the
    // first row and "Held" in the second, the first fills active and the second fills held.
    ConnectionID_t& fromFirst = firstIsHeld ? held : active;
    ConnectionID_t& fromSecond = firstIsHeld ? active : held;
    if (!hasFirst || !device.GetConnection(reinterpret_cast<const ConnectionID_t*>(first.lParam), &fromFirst)) {
        AfxMessageBox("no active call found");
        return false;
    }
    if (!hasSecond || !device.GetConnection(reinterpret_cast<const ConnectionID_t*>(second.lParam), &fromSecond)) {
        AfxMessageBox("2 active calls not found");
        return false;
    }
    return true;
}

void CMultiCallDlg::SendPairRequest(PairRequest request, LPCSTR failureText)
{
    DeviceID_t deviceID;
    DeviceRecord* device = FindCommandDevice(deviceID);
    ConnectionID_t held;
    ConnectionID_t active;
    // The null test must stay in front, because the pair lookup dereferences device.
    if (device == nullptr || !GetConnectionPair(*device, held, active)) {
        return;
    }
    // Held goes before active; both have the same type, so the compiler would not notice a swap.
    if (request(m_pStreamWnd->m_acsHandle, InvokeIDOf(*device), &held, &active, nullptr) < 0) {
        AfxMessageBox(failureText);
        return;
    }
    // Both buttons act on the same pair, so one request turns off both.
    m_btnConference.EnableWindow(FALSE);
    m_btnTransfer.EnableWindow(FALSE);
}

// Only the library function and the failure text differ between the two commands. The function
// must match PairRequest exactly; cstaHoldCall, with its single connection and extra flag, would
// not fit.
void CMultiCallDlg::OnConference() { SendPairRequest(&cstaConferenceCall, "conference call failed"); }

void CMultiCallDlg::OnTransfer() { SendPairRequest(&cstaTransferCall, "transfer call failed"); }
