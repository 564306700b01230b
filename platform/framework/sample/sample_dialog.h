/*
 * Declares a dialog whose message map calls the handlers and whose DoDataExchange links the
 * control members to the template's controls.
 */
#pragma once

#include "sample_resource.h"

#include <framework/framework.h>

// Collects names with numbers into a list; shows what the framework offers.
class CSampleDlg : public CDialog {
public:
    explicit CSampleDlg(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
    enum { IDD = IDD_SAMPLE };

    const MessageMap& GetMessageMap() const override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnChangeEntry();
    void OnAdd();
    void OnRemove();
    void OnSelChangeServer();
    void OnClickList(NMHDR* pNMHDR, LRESULT* pResult);

private:
    void UpdateButtons();

    CEdit m_editName;
    CButton m_btnAdd;
    CButton m_btnRemove;
    CComboBox m_comboServers;
    CListCtrl m_listEntries;
    // These four strings are copies: they match the controls only after UpdateData, which reads
    // the controls with TRUE and writes them with FALSE.
    CString m_strName;
    CString m_strNumber;
    CString m_strServer;
    CString m_strStatus;
    HICON m_hIcon = nullptr;
};
