// The Wexmoor program: the application object and its console.
#include <singlecall/SingleCallDlg.h>
#include <startup/SampleApp.h>

CSampleApp theApp;

std::unique_ptr<CDialog> CreateConsole() { return std::make_unique<CSingleCallDlg>(); }
