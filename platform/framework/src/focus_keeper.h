// Where the keyboard focus goes when the program disables the control that
// has it, and when the program enables that control again.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace framework::detail {

class ControlSite;

// Qt passes the focus of a disabled widget on to the next one in the tab
// chain, which in a console is often Close, so that the next Enter ends it.
// Instead, the control the program disables while it has the focus (the
// "lost" control) hands the focus to the next enabled tab-stop control in
// template order that does not end the dialog (IDOK and IDCANCEL are
// skipped); when there is none, the dialog itself keeps the focus, so keys
// still reach its Enter and Esc handling, and the first control the program
// enables later that qualifies gets it. When the program enables the lost
// control again, the focus goes back to it. All of this stops as soon as the
// user moves the focus, or presses a key or a mouse button on a control.
class FocusKeeper final : public QObject {
public:
    FocusKeeper(QWidget& dialog, const std::vector<std::unique_ptr<ControlSite>>& sites);
    ~FocusKeeper() override;
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

    // The program enables or disables a control of the dialog.
    void SetEnabled(ControlSite& site, bool enable);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HoldsFocus(const QWidget& widget) const;
    // Whether the focus is still where this keeper put it.
    bool StillPlaced() const;
    void Settle();
    QWidget* NextCandidate() const;
    void Place(QWidget& target);
    void Forget();

    QWidget& m_dialog;
    const std::vector<std::unique_ptr<ControlSite>>& m_sites;
    ControlSite* m_pLost = nullptr;  // null when the user holds the focus where they put it
    QPointer<QWidget> m_pPlaced;     // where the focus was put since
    bool m_bWatching = false;
};

}  // namespace framework::detail
