/*
 * Runs a small entry form that turns two texts and a chosen server into rows of a list. The
 * message map routes each control's notification to a handler. Handlers that need the entered
 * values first call UpdateData(TRUE) to copy the controls into the members, and a changed status
 * reaches the screen through UpdateData(FALSE). UpdateButtons reads the members, not the edit
 * controls, so it must come after the exchange.
 */
#include "sample_dialog.h"

const MessageMap& CSampleDlg::GetMessageMap() const
{
    static const MessageMapOf<CSampleDlg, CDialog> map{
        OnEnChange(IDC_SAMPLE_NAME, &CSampleDlg::OnChangeEntry),
        OnEnChange(IDC_SAMPLE_NUMBER, &CSampleDlg::OnChangeEntry),
        OnBnClicked(IDC_SAMPLE_ADD, &CSampleDlg::OnAdd),
        OnBnClicked(IDC_SAMPLE_REMOVE, &CSampleDlg::OnRemove),
        OnCbnSelChange(IDC_SAMPLE_SERVER, &CSampleDlg::OnSelChangeServer),
        OnNotify<NM_CLICK>(IDC_SAMPLE_LIST, &CSampleDlg::OnClickList),
    };
    return map;
}

void CSampleDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SAMPLE_NAME, m_editName);
    DDX_Control(pDX, IDC_SAMPLE_ADD, m_btnAdd);
    DDX_Control(pDX, IDC_SAMPLE_REMOVE, m_btnRemove);
    DDX_Control(pDX, IDC_SAMPLE_SERVER, m_comboServers);
    DDX_Control(pDX, IDC_SAMPLE_LIST, m_listEntries);
    DDX_Text(pDX, IDC_SAMPLE_NAME, m_strName);
    // When saving, this checks the text DDX_Text has just fetched, so it has to stay behind it: 48
    // characters pass, 49 fail.
    DDV_MaxChars(pDX, m_strName, 48);
    DDX_Text(pDX, IDC_SAMPLE_NUMBER, m_strNumber);
    DDV_MaxChars(pDX, m_strNumber, 63);
    DDX_CBString(pDX, IDC_SAMPLE_SERVER, m_strServer);
    DDX_Text(pDX, IDC_SAMPLE_STATUS, m_strStatus);
}

BOOL CSampleDlg::OnInitDialog()
{
    // Must come first: the base class's exchange attaches the control members, and AddString on an
    // unattached combo box only returns CB_ERR.
    CDialog::OnInitDialog();
    m_hIcon = AfxGetApp() != nullptr ? AfxGetApp()->LoadIcon(128) : LoadIconResource(128);
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // The template gives the box CBS_SORT, so it shows Aldmere, Barrow, Halvern (loopback)
    // whatever the order here.
    for (const char* server : {"Halvern (loopback)", "Barrow", "Aldmere"}) {
        m_comboServers.AddString(server);
    }
    m_listEntries.InsertColumn(0, "Name", LVCFMT_LEFT, 180, 0);
    m_listEntries.InsertColumn(1, "Number", LVCFMT_LEFT, 120, 1);
    m_listEntries.InsertColumn(2, "Server", LVCFMT_LEFT, 140, 2);
    m_strStatus = "No entries yet.";
    UpdateData(FALSE);
    return TRUE;
}

void CSampleDlg::OnChangeEntry()
{
    UpdateData(TRUE);
    UpdateButtons();
}

void CSampleDlg::OnSelChangeServer()
{
    UpdateData(TRUE);
    UpdateButtons();
}

void CSampleDlg::OnAdd()
{
    // When validation fails, the list and the status stay as they were.
    if (!UpdateData(TRUE)) {
        return;
    }
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = 0;
    item.lParam = m_listEntries.GetItemCount() + 1;
    const int row = m_listEntries.InsertItem(&item);
    m_listEntries.SetItemText(row, 0, m_strName);
    m_listEntries.SetItemText(row, 1, m_strNumber);
    m_listEntries.SetItemText(row, 2, m_strServer);
    m_strStatus.Format("%d entries.", m_listEntries.GetItemCount());
    UpdateData(FALSE);
}

void CSampleDlg::OnRemove()
{
    int row = m_listEntries.GetNextItem(-1, LVNI_SELECTED);
    if (row == -1) {
        AfxMessageBox("No entry is selected.");
        return;
    }
    // Each deletion shifts the later rows up, so the search restarts from the top. With rows 1 and
    // 2 selected, deleting 1 turns row 2 into row 1, which the next search finds.
    for (; row != -1; row = m_listEntries.GetNextItem(-1, LVNI_SELECTED)) {
        m_listEntries.DeleteItem(row);
    }
    m_strStatus.Format("%d entries.", m_listEntries.GetItemCount());
    UpdateData(FALSE);
    // DeleteItem sends no LVN_ITEMCHANGED, so the Remove button has to be brought up to date here.
    UpdateButtons();
}

void CSampleDlg::OnClickList(NMHDR*, LRESULT* pResult)
{
    UpdateButtons();
    *pResult = 0;
}

void CSampleDlg::UpdateButtons()
{
    m_btnAdd.EnableWindow(!m_strName.IsEmpty() && !m_strNumber.IsEmpty() && !m_strServer.IsEmpty());
    m_btnRemove.EnableWindow(m_listEntries.GetNextItem(-1, LVNI_SELECTED) != -1);
}
