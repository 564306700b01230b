// The pellinor program: one device, up to ten calls.
#include <multicall/MultiCallDlg.h>

#include <startup/SampleApp.h>

#include <memory>

CSampleApp theApp;

std::unique_ptr<CDialog> CreateConsole() { return std::make_unique<CMultiCallDlg>(); }
