#include <startup/SampleApp.h>

const MessageMap& CSampleApp::GetMessageMap() const
{
    static const MessageMapOf<CSampleApp, CWinApp> map{
        OnCommand(static_cast<int>(ID_HELP), &CWinApp::OnHelp),
    };
    return map;
}

BOOL CSampleApp::InitInstance()
{
    Enable3dControlsStatic();
    std::unique_ptr<CDialog> pConsole = CreateConsole();
    if (pConsole == nullptr) {
        return FALSE;
    }
    m_pMainWnd = pConsole.get();
    pConsole->DoModal();
    // The console goes now, and with it the stream window and the stream.
    m_pMainWnd = nullptr;
    return FALSE;
}
