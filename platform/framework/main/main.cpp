// main() of every program built on the dialog framework: runs the one
// static CWinApp of the program.
#include <framework/message_pump.h>
#include <framework/winapp.h>

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    framework::MessagePump pump;
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        std::fputs("this program has no application object\n", stderr);
        return 1;
    }
    app->SetProgramPath(argc > 0 ? argv[0] : nullptr);
    // The program names itself to the window system by its name: the
    // application name, the X11 window class and the desktop entry it
    // belongs to, so task bars and window rules can tell the programs apart.
    const QString name = QString::fromStdString(AfxGetAppName().str());
    QApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(name);
    if (!app->InitInstance()) {
        return app->ExitInstance();
    }
    return app->Run();
}
