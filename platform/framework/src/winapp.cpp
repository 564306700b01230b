/*
 * Holds the application object that the global functions find through g_pApp, runs Qt's event loop
 * and settles the program's name. The first CWinApp made takes the pointer and gives it up when
 * destroyed; later ones leave it alone.
 */
#include <framework/winapp.h>

#include <framework/icon.h>

#include <QApplication>
#include <QCoreApplication>

#include <string_view>

namespace {

CWinApp* g_pApp = nullptr;

}  // namespace

CWinApp::CWinApp(LPCSTR appName)
{
    if (g_pApp == nullptr) {
        g_pApp = this;
    }
    if (appName != nullptr) {
        m_strAppName = appName;
        // Taken from m_strAppName, so the string has to be set first.
        m_pszAppName = m_strAppName;
    }
}

CWinApp::~CWinApp()
{
    if (g_pApp == this) {
        g_pApp = nullptr;
    }
}

const MessageMap& CWinApp::GetMessageMap() const
{
    static const MessageMapOf<CWinApp, CCmdTarget> map{
        OnCommand(static_cast<int>(ID_HELP), &CWinApp::OnHelp),
    };
    return map;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run()
{
    const int code = QApplication::exec();
    const int exitCode = ExitInstance();
    // ExitInstance runs in either case, but a nonzero loop code wins: 2 and 3 give 2, while 0 and
    // 3 give 3.
    return code != 0 ? code : exitCode;
}

int CWinApp::ExitInstance() { return 0; }

HICON CWinApp::LoadIcon(UINT id) const { return LoadIconResource(id); }

void CWinApp::SetProgramPath(const char* argv0)
{
    if (m_pszAppName != nullptr && !m_strAppName.IsEmpty()) {
        return;  // named by the constructor
    }
    std::string_view path = argv0 != nullptr ? argv0 : "";
    // "/usr/bin/tool" becomes "tool"; a path without a slash is kept whole.
    if (const auto slash = path.find_last_of('/'); slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    m_strAppName = CString(path);
    m_pszAppName = m_strAppName;
}

CWinApp* AfxGetApp() { return g_pApp; }

CString AfxGetAppName()
{
    if (g_pApp != nullptr && g_pApp->m_pszAppName != nullptr) {
        return CString(g_pApp->m_pszAppName);
    }
    if (QCoreApplication::instance() != nullptr) {
        return CString(QCoreApplication::applicationName().toStdString());
    }
    return CString();
}
