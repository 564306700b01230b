// The Qt window of a running dialog. It turns the dialog keys and the close
// box into the commands of the dialog manager.
#pragma once

#include <framework/types.h>

#include <QDialog>

namespace framework::detail {

class DialogRuntime;

class DialogWidget final : public QDialog {
public:
    DialogWidget(QWidget* owner, HWND dialog, const DialogRuntime& runtime)
        : QDialog(owner), m_hwnd(dialog), m_runtime(runtime)
    {}

    void SetHandle(HWND hwnd) { m_hwnd = hwnd; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SendCommand(int id);

    HWND m_hwnd;
    const DialogRuntime& m_runtime;
};

}  // namespace framework::detail
