/*
 * Lets tests work dialogs without a user: it sets up the Qt application, turns the event loop and
 * simulates input on controls found by ID. DialogDriver sends mouse and key events to the widgets
 * for most actions, so the program's own handlers run, and reads back text, focus and enabled
 * state. An unknown ID is no error but gives a no-op, false or an empty text, so a test has to
 * check the outcome itself.
 */
#include <framework/testing/ui.h>

#include <framework/message_pump.h>

#include "attention.h"
#include "list_view.h"
#include "modal_observer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

#include <cerrno>

namespace framework::testing {

void EnsureApplication()
{
    if (QApplication::instance() != nullptr) {
        return;
    }
    // Qt reads this variable while the QApplication is constructed, so it must be set before. A
    // platform chosen from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Kept to the end of the process on purpose: widgets in statics of a
    // test must never outlive the application.
    static int argc = 1;
    // QApplication refers to argc and argv for its whole life, so both are static.
    static char* argv[] = {program_invocation_short_name, nullptr};
    // Has to exist before the fallback script, whose constructor calls EnsureApplication again;
    // the check at the top then returns at once instead of entering these initializers a second
    // time.
    static auto* application = new QApplication(argc, argv);
    static auto* pump = new MessagePump();
    // Underneath every test's own script: a message box that no script
    // expects is recorded and closed, so a test fails instead of hanging.
    static auto* fallback = new ModalScript();
    (void)application;
    (void)pump;
    (void)fallback;
}

// Asks done() before the first wait, so a condition that already holds needs no events, and once
// more after the deadline, so a change made by the last events still counts.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout.count());
    QTimer heartbeat;  // bounds each wait, so `done` is checked often
    heartbeat.start(5);
    while (!done()) {
        if (deadline.hasExpired()) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

CDialog* ActiveDialog() { return detail::InnermostModalDialog(); }

DialogDriver::DialogDriver(CDialog& dialog) : m_dialog(dialog) {}

QWidget* DialogDriver::Widget(int id) const
{
    CWnd* control = m_dialog.GetDlgItem(id);
    return control != nullptr ? control->GetWidget() : nullptr;
}

// Keys go to the child that holds the window's focus, which Qt remembers even while the window is
// not active, or else to the window itself. Null if the dialog has no widget.
QWidget* DialogDriver::FocusTarget() const
{
    QWidget* window = m_dialog.GetWidget();
    QWidget* focused = window != nullptr ? window->focusWidget() : nullptr;
    return focused != nullptr ? focused : window;
}

void DialogDriver::Click(int id)
{
    QWidget* widget = Widget(id);
    if (widget == nullptr || !widget->isEnabled()) {
        return;
    }
    // Without a position the click lands in the middle of the widget.
    QTest::mouseClick(widget, Qt::LeftButton);
}

void DialogDriver::Focus(int id)
{
    if (QWidget* widget = Widget(id)) {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

void DialogDriver::Type(int id, std::string_view text)
{
    QWidget* widget = Widget(id);
    if (widget == nullptr || !widget->isEnabled()) {
        return;
    }
    // Nothing is cleared first; call ClearText before Type to replace a text.
    Focus(id);
    QTest::keyClicks(widget, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void DialogDriver::Paste(int id, std::string_view text)
{
    QWidget* widget = Widget(id);
    if (widget == nullptr || !widget->isEnabled()) {
        return;
    }
    Focus(id);
    // Overwrites the application's clipboard and leaves the text there. Ctrl+V then brings it in
    // whole through the control's own paste handling, where Type sends single keys.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}

void DialogDriver::ClearText(int id)
{
    QWidget* widget = Widget(id);
    if (widget == nullptr || !widget->isEnabled()) {
        return;
    }
    Focus(id);
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
}

void DialogDriver::PickComboEntry(int id, int index)
{
    if (auto* combo = qobject_cast<QComboBox*>(Widget(id)); combo != nullptr && combo->isEnabled()) {
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is
        // emitted by hand, even if the index was already current.
        emit combo->activated(index);
    }
}

bool DialogDriver::PickComboEntry(int id, std::string_view text)
{
    auto* combo = qobject_cast<QComboBox*>(Widget(id));
    if (combo == nullptr) {
        return false;
    }
    // By default findText wants the whole entry in the same case: "Item" does not find "Item 1".
    const int index = combo->findText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (index < 0) {
        return false;
    }
    PickComboEntry(id, index);
    return true;
}

void DialogDriver::ClickListRow(int id, int row, Qt::KeyboardModifiers modifiers)
{
    auto* list = dynamic_cast<detail::ListView*>(Widget(id));
    if (list == nullptr || !list->isEnabled()) {
        return;
    }
    // visualRect answers in the viewport's coordinates, so the click goes to the viewport and not
    // to the list. Column 0 stands for the row.
    const QRect cell = list->visualRect(list->Model().index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, cell.center());
}

bool DialogDriver::ClickListEmptySpace(int id)
{
    auto* list = dynamic_cast<detail::ListView*>(Widget(id));
    if (list == nullptr || !list->isEnabled()) {
        return false;
    }
    QWidget* viewport = list->viewport();
    // Tries a point near the bottom left, then one near the top right: (4, 97) and (197, 3) in a
    // viewport of 200 by 100. If items cover both, nothing is clicked.
    for (const QPoint point : {QPoint(4, viewport->height() - 3), QPoint(viewport->width() - 3, 3)}) {
        if (!list->indexAt(point).isValid()) {
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
            return true;
        }
    }
    return false;
}

// Unlike Type, neither moves the focus nor checks that the control is enabled.
void DialogDriver::PressKey(int id, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (QWidget* widget = Widget(id)) {
        QTest::keyClick(widget, key, modifiers);
    }
}

void DialogDriver::PressEnter() { QTest::keyClick(FocusTarget(), Qt::Key_Return); }

void DialogDriver::PressEscape() { QTest::keyClick(FocusTarget(), Qt::Key_Escape); }

void DialogDriver::PressCloseBox()
{
    if (QWidget* window = m_dialog.GetWidget()) {
        // Goes through the close event, as the title bar's close box does, so the dialog can still
        // refuse.
        window->close();
    }
}

void DialogDriver::PressMnemonic(char letter)
{
    QWidget* window = m_dialog.GetWidget();
    if (window == nullptr) {
        return;
    }
    // Shortcuts go to the active window only.
    window->activateWindow();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    QApplication::setActiveWindow(window);
#endif
    // Qt numbers its letter keys in alphabetical order: 's' becomes 'S', 18 after 'A', and so
    // Key_A + 18, which is Key_S.
    const auto key = static_cast<Qt::Key>(Qt::Key_A + (QChar::fromLatin1(letter).toUpper().toLatin1() - 'A'));
    QTest::keyClick(FocusTarget(), key, Qt::AltModifier);
}

std::string DialogDriver::Text(int id) const
{
    CWnd* control = m_dialog.GetDlgItem(id);
    return control != nullptr ? control->GetWindowText().str() : std::string();
}

std::string DialogDriver::Caption() const { return m_dialog.GetWindowText().str(); }

bool DialogDriver::IsEnabled(int id) const
{
    CWnd* control = m_dialog.GetDlgItem(id);
    return control != nullptr && control->IsWindowEnabled() != FALSE;
}

bool DialogDriver::HasFocus(int id) const
{
    QWidget* window = m_dialog.GetWidget();
    return window != nullptr && Widget(id) != nullptr && window->focusWidget() == Widget(id);
}

int DialogDriver::FocusedID() const
{
    QWidget* window = m_dialog.GetWidget();
    QWidget* focused = window != nullptr ? window->focusWidget() : nullptr;
    // A focused widget without this property gives an invalid QVariant, whose toInt() is 0, the
    // same answer as for no focus.
    return focused != nullptr ? focused->property("mv_controlId").toInt() : 0;
}

}  // namespace framework::testing

namespace framework::testing {

int AttentionRequests(const CDialog& dialog)
{
    const QWidget* widget = dialog.GetWidget();
    // Asks about the top-level window, since that is where CWnd::FlashWindow notes its requests.
    return widget != nullptr ? detail::AttentionRequestsFor(*widget->window()) : 0;
}

}  // namespace framework::testing
