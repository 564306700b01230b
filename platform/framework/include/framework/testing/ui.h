// Test seams: drive dialogs as a user would and watch message boxes, on
// Qt's offscreen platform.
//
//   framework::testing::EnsureApplication();
//   framework::testing::ModalScript script;
//   script.OnDialog([](CDialog& dlg) {
//       framework::testing::DialogDriver ui(dlg);
//       ui.Type(1002, "4711");
//       ui.PressEnter();
//   });
//   script.OnMessageBox([](framework::testing::MessageBoxView& box) { box.Close(); });
//   dialog.DoModal();
#pragma once

#include <framework/dialog.h>

#include <Qt>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMessageBox;
class QWidget;

namespace framework::detail {
class ModalObserver;
}

namespace framework::testing {

// Creates the QApplication (once per process, kept to the end) and the
// window layer's message pump.
void EnsureApplication();

// Runs the Qt loop (window-layer messages and timers included) until `done`
// or the timeout; returns the last value of `done`.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Handles what is pending now.
void ProcessEvents();

// The innermost dialog whose modal loop runs, or nullptr.
CDialog* ActiveDialog();

// A user at one running dialog. Controls are named by their IDs.
class DialogDriver {
public:
    explicit DialogDriver(CDialog& dialog);

    void Click(int id);                         // a left click; nothing when disabled
    void Type(int id, std::string_view text);   // key presses, after focusing the control
    void Paste(int id, std::string_view text);  // through the clipboard, Ctrl+V
    void ClearText(int id);                     // select all, Delete
    void PickComboEntry(int id, int index);     // as chosen from the drop-down list
    bool PickComboEntry(int id, std::string_view text);
    void ClickListRow(int id, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool ClickListEmptySpace(int id);  // false if the rows fill the list
    void PressKey(int id, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void PressEnter();  // at the control that has the focus
    void PressEscape();
    void PressCloseBox();
    void PressMnemonic(char letter);  // Alt+letter
    void Focus(int id);

    std::string Text(int id) const;
    std::string Caption() const;
    bool IsEnabled(int id) const;
    bool HasFocus(int id) const;
    int FocusedID() const;  // 0 when no control has the focus
    QWidget* Widget(int id) const;
    CDialog& Dialog() const { return m_dialog; }

private:
    QWidget* FocusTarget() const;

    CDialog& m_dialog;
};

// One open message box.
class MessageBoxView {
public:
    MessageBoxView(QMessageBox& box, std::string text, std::string caption, UINT type);

    const std::string& Text() const { return m_text; }
    const std::string& Caption() const { return m_caption; }
    UINT Type() const { return m_type; }
    bool IsOpen() const;
    // Presses the button with this result (IDOK, IDCANCEL, IDYES, IDNO).
    void Close(int result = IDOK);

private:
    QMessageBox* m_box;
    std::string m_text;
    std::string m_caption;
    UINT m_type;
};

struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT type;
};

// Scripts what happens when modal dialogs and message boxes open. Each
// queued step runs once, inside the loop of the box or dialog it was
// queued for, in opening order; from there a test can post or send
// messages, run the loop, drive the dialog and close the box.
// A message box with no step queued is closed with OK (and recorded).
// Only one script is active; the newest one wins until destroyed.
class ModalScript {
public:
    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    ModalScript& OnMessageBox(std::function<void(MessageBoxView&)> step);
    ModalScript& OnDialog(std::function<void(CDialog&)> step);
    // When false, a box with no step stays open (ActiveMessageBox finds it).
    void CloseUnexpectedBoxes(bool close) { m_closeUnexpected = close; }

    const std::vector<MessageBoxRecord>& MessageBoxes() const { return m_boxes; }
    std::size_t PendingSteps() const { return m_boxSteps.size() + m_dialogSteps.size(); }

private:
    class Observer;
    friend class Observer;

    std::vector<MessageBoxRecord> m_boxes;
    std::deque<std::function<void(MessageBoxView&)>> m_boxSteps;
    std::deque<std::function<void(CDialog&)>> m_dialogSteps;
    bool m_closeUnexpected = true;
    std::unique_ptr<Observer> m_observer;
    detail::ModalObserver* m_previous;
};

// How often this dialog's window asked for the user's attention
// (CWnd::FlashWindow) while it was shown.
int AttentionRequests(const CDialog& dialog);

// The innermost open message box, or nullptr. Valid while the box is open.
MessageBoxView* ActiveMessageBox();

}  // namespace framework::testing
