// CWinApp: the one application object of a program. Construct exactly one
// static instance; the framework's main() (mv::framework_main) runs it.
#pragma once

#include <framework/cstring.h>
#include <framework/message_map.h>
#include <framework/types.h>

class CWnd;

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    // TRUE to go on into the application's loop, FALSE to end the program.
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    const MessageMap& GetMessageMap() const override;
    void OnHelp() {}

    // Accepted for compatibility; Qt draws its own look.
    BOOL Enable3dControlsStatic() { return TRUE; }
    HICON LoadIcon(UINT id) const;

    CWnd* m_pMainWnd = nullptr;
    // The program's name: the executable's name unless the constructor named one.
    LPCSTR m_pszAppName = nullptr;

    // Framework internal: called by main() with argv[0].
    void SetProgramPath(const char* argv0);

private:
    CString m_strAppName;
};

CWinApp* AfxGetApp();
// The program's name: the application's, or the executable's when there is none.
CString AfxGetAppName();
