/*
 * Shows a message box as a modal Qt box and translates between the two sets of constants: the
 * type's bits choose icon and buttons on the way in, and the button pressed becomes an ID on the
 * way out. The call blocks until the user answers, in an event loop of its own.
 */
#include <framework/message_box.h>

#include <framework/dialog.h>
#include <framework/winapp.h>

#include "modal_observer.h"
#include "widget_text.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon IconFor(UINT type)
{
    switch (type & 0xF0) {
        case MB_ICONHAND: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONEXCLAMATION: return QMessageBox::Warning;
        case MB_ICONASTERISK: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsFor(UINT type)
{
    switch (type & 0x0F) {
        case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
        case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
        default: return QMessageBox::Ok;
    }
}

// With OK as the only button, Qt also uses it for Esc, so dismissing such a box returns IDOK.
int ResultFor(int button)
{
    switch (button) {
        case QMessageBox::Cancel: return IDCANCEL;
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        default: return IDOK;
    }
}

// Over the innermost modal dialog, else over the main window.
QWidget* ParentForBox()
{
    // A dialog without a widget falls through to the main window. With neither, the box has no
    // parent.
    if (CDialog* dialog = framework::detail::InnermostModalDialog();
        dialog != nullptr && dialog->GetWidget() != nullptr) {
        return dialog->GetWidget();
    }
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd != nullptr) {
        return app->m_pMainWnd->GetWidget();
    }
    return nullptr;
}

}  // namespace

int AfxMessageBox(LPCSTR text, UINT type, UINT)
{
    const CString caption = AfxGetAppName();
    QMessageBox box(IconFor(type), framework::detail::ToQString(caption), framework::detail::ToQString(text),
                    ButtonsFor(type), ParentForBox());
    // Otherwise Qt guesses the format and could render text containing tags as markup.
    box.setTextFormat(Qt::PlainText);
    // Makes Esc and closing the box return IDCANCEL. The mask strips the icon bits, which would
    // defeat the comparison.
    if ((type & 0x0F) == MB_OKCANCEL || (type & 0x0F) == MB_YESNOCANCEL) {
        box.setEscapeButton(QMessageBox::Cancel);
    }
    // Must come before exec, which returns only after the box is closed.
    if (auto* observer = framework::detail::CurrentModalObserver()) {
        observer->MessageBoxOpening(box, text != nullptr ? text : "", caption.str(), type);
    }
    // A nested loop: posted window-layer messages keep being handled meanwhile.
    const int button = box.exec();
    return ResultFor(button);
}
