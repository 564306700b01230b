// The framework's sample program: one modal dialog.
#include "sample_dialog.h"

class CSampleApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        Enable3dControlsStatic();
        CSampleDlg dialog;
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
        return FALSE;  // the dialog was the program
    }
};

CSampleApp theApp;
