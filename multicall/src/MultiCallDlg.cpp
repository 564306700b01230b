// The console itself: its controls, data exchange, columns and the rule that
// sets the buttons from the selected rows.
#include <multicall/MultiCallDlg.h>

#include "CallTexts.h"

#include <array>

using namespace multicall;

namespace {

// The called number is passed as a device ID: 63 characters at most.
constexpr int kCalledNumberLimit = static_cast<int>(sizeof(DeviceID_t)) - 1;

// Enabling or disabling a button is left to the window layer only when its
// state changes: the layer then also hands on the focus of a button that
// goes grey.
void EnableIfChanged(CButton& button, bool enable)
{
    if ((button.IsWindowEnabled() != FALSE) != enable) {
        button.EnableWindow(enable ? TRUE : FALSE);
    }
}

void SetTextIfChanged(CButton& button, LPCSTR text)
{
    if (button.GetWindowText() != text) {
        button.SetWindowText(text);
    }
}

}  // namespace

CMultiCallDlg::CMultiCallDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_pStreamWnd(nullptr), m_hIcon(CConsoleFrame::LoadApplicationIcon())
{}

CMultiCallDlg::~CMultiCallDlg()
{
    Frame().DestroyStreamWnd();  // aborts the stream
}

const MessageMap& CMultiCallDlg::GetMessageMap() const
{
    // Built once, on the first call, and then shared by every instance. Entries are tried in order
    // and the first match ends the search; a message that none of them matches goes on to
    // CDialog's map.
    static const MessageMapOf<CMultiCallDlg, CDialog> map{
        OnBnClicked(IDC_CALL, &CMultiCallDlg::OnCall),
        OnBnClicked(IDC_HANGUP, &CMultiCallDlg::OnHangUp),
        OnEnChange(IDC_CALLED_NUMBER, &CMultiCallDlg::OnChangeCalledNumber),
        OnNotify<NM_CLICK>(IDC_CALL_LIST, &CMultiCallDlg::OnClickCallList),
        OnNotify<LVN_ITEMCHANGED>(IDC_CALL_LIST, &CMultiCallDlg::OnItemChangedCallList),
        OnBnClicked(IDC_HOLD, &CMultiCallDlg::OnHold),
        OnBnClicked(IDC_ANSWER, &CMultiCallDlg::OnAnswer),
        OnBnClicked(IDC_CONFERENCE, &CMultiCallDlg::OnConference),
        OnBnClicked(IDC_TRANSFER, &CMultiCallDlg::OnTransfer),
        OnMessage<WM_STREAM_READ_FAILED>(&CMultiCallDlg::OnStreamReadFailed),
        OnMessage<WM_ACS_UNSOLICITED>(&CMultiCallDlg::OnAcsUnsolicited),
        OnMessage<WM_CSTA_CONFIRMATION>(&CMultiCallDlg::OnCstaConfirmation),
        OnMessage<WM_CSTA_UNSOLICITED>(&CMultiCallDlg::OnCstaUnsolicited),
        OnWmTimer(&CMultiCallDlg::OnTimer),
    };
    return map;
}

void CMultiCallDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TRANSFER, m_btnTransfer);
    DDX_Control(pDX, IDC_CONFERENCE, m_btnConference);
    DDX_Control(pDX, IDC_ANSWER, m_btnAnswer);
    DDX_Control(pDX, IDC_HOLD, m_btnHold);
    DDX_Control(pDX, IDC_HANGUP, m_btnHangUp);
    DDX_Control(pDX, IDC_CALL_LIST, m_listCalls);
    DDX_Control(pDX, IDC_CALL, m_btnCall);
    DDX_Text(pDX, IDC_DEVICE_ID, m_strDeviceID);
    DDX_Text(pDX, IDC_CALLED_NUMBER, m_strCalledNumber);
    // Must follow the DDX_Text of the called number directly, because the check applies to the
    // edit control that was exchanged last.
    DDV_MaxChars(pDX, m_strCalledNumber, kCalledNumberLimit);
}

BOOL CMultiCallDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    Frame().SetIcons();
    // CDialog::OnInitDialog must have run by now: its data exchange attaches m_listCalls to the
    // control that gets the columns.
    InsertCallListColumns();
    if (!Frame().StartServerDialogTimer()) {
        // Runs the timer's handler at once with the same ID, so the step it triggers still
        // happens, though inside OnInitDialog.
        OnTimer(CConsoleFrame::kServerDialogTimer);  // the timer could not start
    }
    return TRUE;
}

void CMultiCallDlg::OnTimer(UINT_PTR nIDEvent) { Frame().OnTimer(nIDEvent); }

LRESULT CMultiCallDlg::OnStreamReadFailed(WPARAM wParam, LPARAM lParam)
{
    return Frame().OnStreamReadFailed(wParam, lParam);
}

LRESULT CMultiCallDlg::OnAcsUnsolicited(WPARAM wParam, LPARAM lParam)
{
    return Frame().OnAcsUnsolicited(wParam, lParam);
}

LRESULT CMultiCallDlg::OnCstaConfirmation(WPARAM wParam, LPARAM lParam)
{
    // The lambda keeps a bare this pointer, so it may be called only while the dialog exists.
    return Frame().OnCstaConfirmation(wParam, lParam, kMultiCallAnswers, [this] { Refresh(); });
}

void CMultiCallDlg::InsertCallListColumns()
{
    for (int column = 0; column < kDeviceColumns; ++column) {
        m_listCalls.InsertColumn(column, "Device ID", LVCFMT_LEFT, 75, column);
    }
    m_listCalls.InsertColumn(kLocalStateColumn, "Local Connection State", LVCFMT_LEFT, 135, kLocalStateColumn);
    m_listCalls.InsertColumn(kRemoteStateColumn, "Remote Connection State", LVCFMT_LEFT, 135, kRemoteStateColumn);
}

void CMultiCallDlg::UpdateButtons()
{
    // Three slots suffice: a third selected row only shows that there are more than two. With rows
    // 1 and 4 selected, the searches return 1, 4 and -1, and selected ends at 2.
    std::array<int, 3> rows{-1, -1, -1};
    int selected = 0;
    for (int start = -1; selected < static_cast<int>(rows.size()); ++selected) {
        const int row = m_listCalls.GetNextItem(start, LVNI_SELECTED);
        if (row == -1) {
            break;
        }
        rows[static_cast<std::size_t>(selected)] = row;
        start = row;
    }

    // These defaults stand when no row or more than two are selected, so all five buttons are then
    // disabled.
    bool hold = false;
    bool answer = false;
    bool hangUp = false;
    bool pair = false;
    if (selected == 1) {
        // The state is judged by the text shown in the list, so whatever fills this column must
        // use the same constants.
        const CString state = m_listCalls.GetItemText(rows[0], kLocalStateColumn);
        hold = true;
        answer = state == kAlerting;
        hangUp = state == kConnected;
        // Only a single selected row sets this caption; with any other selection the button is
        // disabled and keeps its last caption.
        SetTextIfChanged(m_btnHold, state == kHeld ? kUnholdCaption : kHoldCaption);
    } else if (selected == 2) {
        const CString first = m_listCalls.GetItemText(rows[0], kLocalStateColumn);
        const CString second = m_listCalls.GetItemText(rows[1], kLocalStateColumn);
        // The rows come in list order, not in the order they were selected, so both arrangements
        // are accepted. Two held or two connected calls do not form a pair.
        pair = (first == kHeld && second == kConnected) || (first == kConnected && second == kHeld);
    }
    EnableIfChanged(m_btnHold, hold);
    EnableIfChanged(m_btnAnswer, answer);
    EnableIfChanged(m_btnHangUp, hangUp);
    EnableIfChanged(m_btnConference, pair);
    EnableIfChanged(m_btnTransfer, pair);
}

void CMultiCallDlg::OnClickCallList(NMHDR*, LRESULT* pResult)
{
    UpdateButtons();
    *pResult = 0;
}

// The user changed the selection by keyboard (arrows, Space, Ctrl, Shift) or
// mouse: the buttons follow it as they do a click. The program's own changes
// of the selection send no such notification.
void CMultiCallDlg::OnItemChangedCallList(NMHDR* pNMHDR, LRESULT* pResult)
{
    const auto* pChange = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    // The XOR keeps the bits that changed. With focused as 1 and selected as 2, going from 1 to 3
    // gives 2 and updates the buttons; going from 0 to 1 moves only the focus and is skipped.
    if ((pChange->uChanged & LVIF_STATE) != 0 && ((pChange->uNewState ^ pChange->uOldState) & LVIS_SELECTED) != 0) {
        UpdateButtons();
    }
    *pResult = 0;
}

void CMultiCallDlg::OnChangeCalledNumber()
{
    UpdateData(TRUE);
    // Tests the text that UpdateData has just saved. This button depends on the number alone, not
    // on the selected rows, so UpdateButtons leaves it out.
    m_btnCall.EnableWindow(!m_strCalledNumber.IsEmpty());
}
