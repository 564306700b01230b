#include "focus_keeper.h"

#include "control_site.h"

#include <QCoreApplication>
#include <QEvent>

namespace framework::detail {
namespace {

bool CanHaveFocus(const ControlSite& site)
{
    const ControlKind kind = site.Kind();
    return kind != ControlKind::Label && kind != ControlKind::GroupBox && site.Widget()->isEnabled() &&
           !site.Widget()->isHidden();
}

bool EndsDialog(const ControlSite& site) { return site.ID() == IDOK || site.ID() == IDCANCEL; }

bool IsUserInput(const QEvent& event)
{
    switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: return true;
        default: return false;
    }
}

}  // namespace

FocusKeeper::FocusKeeper(QWidget& dialog, const std::vector<std::unique_ptr<ControlSite>>& sites)
    : m_dialog(dialog), m_sites(sites)
{}

FocusKeeper::~FocusKeeper() { Forget(); }

void FocusKeeper::SetEnabled(ControlSite& site, bool enable)
{
    QWidget& widget = *site.Widget();
    if (!enable && widget.isEnabled() && HoldsFocus(widget)) {
        // A control the keeper placed the focus on is only a stand-in: the
        // control the user had chosen stays the one to go back to.
        if (m_pLost == nullptr || !StillPlaced()) {
            m_pLost = &site;
        }
        Place(m_dialog);  // before Qt passes the focus on by itself
    }
    widget.setEnabled(enable);
    Settle();
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (IsUserInput(*event)) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Keys that reach the dialog itself (Enter, Esc) are its own business;
        // input on one of its controls means the user has taken over.
        if (widget != nullptr && widget != &m_dialog && m_dialog.isAncestorOf(widget)) {
            Forget();
        }
    }
    return false;
}

bool FocusKeeper::HoldsFocus(const QWidget& widget) const
{
    const QWidget* focused = m_dialog.focusWidget();
    return focused != nullptr && (focused == &widget || widget.isAncestorOf(focused));
}

bool FocusKeeper::StillPlaced() const { return m_pPlaced != nullptr && m_dialog.focusWidget() == m_pPlaced; }

void FocusKeeper::Settle()
{
    if (m_pLost == nullptr) {
        return;
    }
    if (!StillPlaced()) {
        Forget();  // the user or the program has moved it meanwhile
        return;
    }
    if (CanHaveFocus(*m_pLost)) {
        Place(*m_pLost->Widget());
        Forget();
        return;
    }
    if (m_pPlaced == &m_dialog) {
        if (QWidget* next = NextCandidate()) {
            Place(*next);
        }
    }
}

QWidget* FocusKeeper::NextCandidate() const
{
    std::size_t lost = 0;
    while (lost < m_sites.size() && m_sites[lost].get() != m_pLost) {
        ++lost;
    }
    for (std::size_t step = 1; step < m_sites.size(); ++step) {
        const ControlSite& site = *m_sites[(lost + step) % m_sites.size()];
        if ((site.Style() & WS_TABSTOP) != 0 && CanHaveFocus(site) && !EndsDialog(site)) {
            return site.Widget();
        }
    }
    return nullptr;
}

void FocusKeeper::Place(QWidget& target)
{
    m_pPlaced = &target;
    target.setFocus(Qt::OtherFocusReason);
    if (!m_bWatching) {
        QCoreApplication::instance()->installEventFilter(this);
        m_bWatching = true;
    }
}

void FocusKeeper::Forget()
{
    m_pLost = nullptr;
    m_pPlaced = nullptr;
    if (m_bWatching) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_bWatching = false;
    }
}

}  // namespace framework::detail
