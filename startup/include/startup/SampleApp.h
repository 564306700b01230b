// CSampleApp: the application object of both programs. It runs the
// program's console as a modal dialog and ends the program when the
// console ends. Each program defines, in its own sources, the one static
// instance and the function that makes its console:
//
//   CSampleApp theApp;
//   std::unique_ptr<CDialog> CreateConsole() { return std::make_unique<CSingleCallDlg>(); }
#pragma once

#include <framework/framework.h>

#include <memory>

class CSampleApp : public CWinApp {
public:
    // No name: the framework takes the executable's name, which captions
    // every message box.
    CSampleApp() = default;

    // Runs the console; always FALSE, so the program ends with it.
    BOOL InitInstance() override;

    const MessageMap& GetMessageMap() const override;
};

// The program's console, constructed without a parent window. Defined by
// each program.
std::unique_ptr<CDialog> CreateConsole();
