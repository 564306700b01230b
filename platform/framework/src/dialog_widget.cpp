#include "dialog_widget.h"

#include "dialog_runtime.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace framework::detail {

void DialogWidget::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (event->key() == Qt::Key_Escape && plain) {
        SendCommand(IDCANCEL);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        // A push button with the focus is pressed itself; otherwise the
        // default push button, or the OK command when there is none.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused != nullptr && focused->isEnabled()) {
            focused->click();
        } else if (QPushButton* defaultButton = m_runtime.DefaultButton()) {
            if (defaultButton->isEnabled()) {
                defaultButton->click();
            }
        } else {
            SendCommand(IDOK);
        }
        return;
    }
    // Not QDialog's: it would accept or reject by itself.
    QWidget::keyPressEvent(event);  // NOLINT(bugprone-parent-virtual-call)
}

void DialogWidget::closeEvent(QCloseEvent* event)
{
    // The close box asks, like Esc; the dialog decides whether it ends.
    event->ignore();
    SendCommand(IDCANCEL);
}

void DialogWidget::SendCommand(int id)
{
    ::SendMessage(m_hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

}  // namespace framework::detail
