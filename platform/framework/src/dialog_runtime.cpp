/*
 * Turns a dialog template into live Qt widgets and keeps them for as long as the dialog runs. The
 * constructor sizes the window from the font's base units, then creates, places and wires one
 * widget with its ControlSite per template entry, and finally links tab order and label buddies.
 * User actions travel from Qt signals or list callbacks through the site to the dialog. The order
 * of m_sites is template order, which the lookups and the tab order rely on. Teardown must end the
 * sites before the widget goes.
 */
#include "dialog_runtime.h"

#include "dialog_widget.h"
#include "edit_validator.h"
#include "focus_keeper.h"
#include "group_box.h"
#include "list_view.h"
#include "widget_text.h"

#include <framework/dialog.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace framework::detail {
namespace {

// Asks for all the bits, not just one of them. WS_CAPTION consists of two bits, one of them
// WS_BORDER, so a window with only a border does not count as captioned.
bool Has(DWORD style, DWORD bits) { return (style & bits) == bits; }

bool TakesFocus(ControlKind kind) { return kind != ControlKind::Label && kind != ControlKind::GroupBox; }

Qt::WindowFlags FlagsFor(const DialogTemplate& t)
{
    // CustomizeWindowHint switches off Qt's default decorations, so a title or close box appears
    // only when the style asks for it.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint;
    if (Has(t.style, WS_CAPTION)) {
        flags |= Qt::WindowTitleHint;
    }
    if (Has(t.style, WS_SYSMENU)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    return flags;
}

// One factory per control kind: the widget as the template describes it.

QWidget* CreateLabel(QWidget* parent, const ControlTemplate& c)
{
    auto* label = new QLabel(parent);
    // Keeps Qt from treating template text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(ToQString(c.text.c_str()));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

QWidget* CreateEdit(QWidget* parent, const ControlTemplate& c)
{
    auto* edit = new QLineEdit(parent);
    // The validator has to be installed before the text is set below: SetTextUnchecked looks it up
    // on the edit, and it learns the current length from textChanged.
    edit->setValidator(new EditValidator(*edit, Has(c.style, ES_NUMBER)));
    // Smaller limits are set on the validator instead, since QLineEdit's own maximum would cut a
    // longer text set by the program.
    edit->setMaxLength(EditValidator::kDefaultLimit);
    if (Has(c.style, ES_PASSWORD)) {
        edit->setEchoMode(QLineEdit::Password);
    }
    EditValidator::SetTextUnchecked(*edit, ToQString(c.text.c_str()));
    return edit;
}

QWidget* CreatePushButton(QWidget* parent, const ControlTemplate& c)
{
    auto* button = new QPushButton(ToQString(c.text.c_str()), parent);
    button->setAutoDefault(false);  // Enter is the dialog's business
    if (c.kind == ControlKind::DefPushButton) {
        button->setDefault(true);
    }
    return button;
}

QWidget* CreateComboBox(QWidget* parent, const ControlTemplate& c)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    // Derives the rows from the template height, which includes the drop-down: 70 units give (70 -
    // 14) / 8 = 7 rows. A height too small for one row still gives 1.
    combo->setMaxVisibleItems(std::max(1, (c.cy - 14) / 8));
    return combo;
}

QWidget* CreateListView(QWidget* parent, const ControlTemplate& c)
{
    auto* list = new ListView(parent);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSortingEnabled(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(Has(c.style, LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                       : QAbstractItemView::ExtendedSelection);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsClickable(!Has(c.style, LVS_NOSORTHEADER));
    list->header()->setSectionsMovable(false);
    if (Has(c.style, LVS_SHOWSELALWAYS)) {
        QPalette palette = list->palette();
        // Gives the inactive state the active selection colours, so the selection stays just as
        // visible when the list is drawn as inactive.
        palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         palette.color(QPalette::Active, QPalette::HighlightedText));
        list->setPalette(palette);
    }
    return list;
}

QWidget* CreateGroupBox(QWidget* parent, const ControlTemplate& c)
{
    return new GroupBox(ToQString(c.text.c_str()), parent);
}

QWidget* CreateWidget(QWidget* parent, const ControlTemplate& c)
{
    switch (c.kind) {
        case ControlKind::Label: return CreateLabel(parent, c);
        case ControlKind::Edit: return CreateEdit(parent, c);
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: return CreatePushButton(parent, c);
        case ControlKind::ComboBox: return CreateComboBox(parent, c);
        case ControlKind::ListView: return CreateListView(parent, c);
        case ControlKind::GroupBox: return CreateGroupBox(parent, c);
    }
    return nullptr;
}

// Position and size from dialog units, focus and enabled state from the style.
void Place(QWidget& widget, const ControlTemplate& c, const DialogBaseUnits& units)
{
    // Adding half the divisor rounds to the nearest pixel: 50 units at baseX 7 are (350 + 2) / 4 =
    // 88, where plain division would give 87.
    auto toX = [&](int du) { return (du * units.baseX + 2) / 4; };
    auto toY = [&](int du) { return (du * units.baseY + 4) / 8; };
    int height = toY(c.cy);
    if (c.kind == ControlKind::ComboBox) {
        height = std::min(height, widget.sizeHint().height());  // the template height includes the drop-down
    }
    widget.setGeometry(toX(c.x), toY(c.y), toX(c.cx), height);
    if (!TakesFocus(c.kind)) {
        widget.setFocusPolicy(Qt::NoFocus);
    } else {
        // Without WS_TABSTOP the control is skipped by Tab but still takes the focus on a click.
        widget.setFocusPolicy(Has(c.style, WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    }
    if (Has(c.style, WS_DISABLED)) {
        widget.setEnabled(false);
    }
}

// The user's actions on the widget reach the dialog as the control's
// notifications, until the site ends.
void ForwardNotifications(QWidget& widget, ControlSite& site)
{
    // The lambdas keep this bare pointer, so each connection or callback is undone through OnEnd
    // when the site ends.
    ControlSite* raw = &site;
    QMetaObject::Connection connection;
    if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        // textChanged also fires for setText, so a write by the program can raise EN_CHANGE too.
        // The template's own text does not, as it was set before this connection.
        connection = QObject::connect(edit, &QLineEdit::textChanged, edit, [raw] { raw->Notify(EN_CHANGE); });
    } else if (auto* button = qobject_cast<QPushButton*>(&widget)) {
        connection = QObject::connect(button, &QPushButton::clicked, button, [raw] { raw->Notify(BN_CLICKED); });
    } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        // Only the user's changes: the program's own are made quietly.
        connection =
            QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [raw] { raw->Notify(CBN_SELCHANGE); });
    } else if (auto* list = dynamic_cast<ListView*>(&widget)) {
        list->onClick = [raw](int row, int column) {
            NMITEMACTIVATE record{};
            record.hdr.code = NM_CLICK;
            record.iItem = row;
            record.iSubItem = column;
            raw->NotifyRecord(record.hdr);
        };
        // The old and new states are always opposites: selecting row 3 reports LVIS_SELECTED as
        // new and 0 as old, deselecting it the reverse.
        list->onUserSelectionChange = [raw](int row, bool selected) {
            NMLISTVIEW record{};
            record.hdr.code = LVN_ITEMCHANGED;
            record.iItem = row;
            record.uChanged = LVIF_STATE;
            record.uNewState = selected ? LVIS_SELECTED : 0;
            record.uOldState = selected ? 0 : LVIS_SELECTED;
            raw->NotifyRecord(record.hdr);
        };
        // The list uses plain callbacks, not a signal, so connection stays empty and the clean-up
        // below does not cover it.
        raw->OnEnd([list] {
            list->onClick = nullptr;
            list->onUserSelectionChange = nullptr;
        });
    }
    if (connection) {
        raw->OnEnd([connection] { QObject::disconnect(connection); });
    }
}

}  // namespace

// The focus keeper holds a reference to m_sites, which is still empty here and fills up in the
// loop below. The widget starts without a window handle; DoModal sets it after attaching the
// window.
DialogRuntime::DialogRuntime(CDialog& dialog, const DialogTemplate& t, QWidget* owner)
    : m_widget(std::make_unique<DialogWidget>(owner, nullptr, *this)),
      m_focusKeeper(std::make_unique<FocusKeeper>(*m_widget, m_sites))
{
    const DialogBaseUnits units = DialogFontFor(t.fontName, t.pointSize);
    QFont font(QString::fromStdString(units.family));
    font.setPixelSize(units.pixelSize);
    m_widget->setFont(font);
    m_widget->setWindowFlags(FlagsFor(t));
    m_widget->setWindowTitle(ToQString(t.caption.c_str()));
    m_widget->setFixedSize((t.cx * units.baseX + 2) / 4, (t.cy * units.baseY + 4) / 8);
    m_widget->setWindowModality(Qt::ApplicationModal);

    for (const ControlTemplate& control : t.controls) {
        AddControl(dialog, control, units);
    }

    // Tab order is template order; a label's mnemonic focuses the next control.
    QWidget* previous = nullptr;
    // Needs a second pass because a label's buddy comes later in the template, so its widget must
    // exist first. For label, group box, edit, the label skips the group box and gets the edit; a
    // label with no such control after it gets no buddy.
    for (std::size_t i = 0; i < m_sites.size(); ++i) {
        ControlSite& site = *m_sites[i];
        if (site.Kind() == ControlKind::Label) {
            for (std::size_t j = i + 1; j < m_sites.size(); ++j) {
                if (TakesFocus(m_sites[j]->Kind())) {
                    static_cast<QLabel*>(site.Widget())->setBuddy(m_sites[j]->Widget());
                    break;
                }
            }
        }
        if (Has(site.Style(), WS_TABSTOP) && TakesFocus(site.Kind())) {
            if (previous != nullptr) {
                // Each call links one pair, so the chain grows in template order. Controls without
                // a tab stop are left out.
                QWidget::setTabOrder(previous, site.Widget());
            }
            previous = site.Widget();
        }
        if (site.Kind() == ControlKind::GroupBox) {
            site.Widget()->lower();  // a frame behind the controls it groups
        }
    }
}

DialogRuntime::~DialogRuntime()
{
    // The keeper goes first because it refers to both the widget and the sites.
    m_focusKeeper.reset();
    m_widget->hide();
    m_sites.clear();  // detaches the CWnds and ends the control windows first
    if (m_bDeleteLater) {
        // release() gives up ownership, so the unique_ptr does not delete the widget at once and
        // Qt does it later from the event loop.
        m_widget.release()->deleteLater();  // Qt may still be delivering to it
    }
}

QDialog& DialogRuntime::Widget() const { return *m_widget; }

// When ids repeat, the first control in template order wins.
ControlSite* DialogRuntime::Find(int id) const
{
    for (const auto& site : m_sites) {
        if (site->ID() == id) {
            return site.get();
        }
    }
    return nullptr;
}

// Matches the control's own widget only; a child widget inside a control gives nullptr.
ControlSite* DialogRuntime::SiteOf(const QWidget* widget) const
{
    for (const auto& site : m_sites) {
        if (site->Widget() == widget) {
            return site.get();
        }
    }
    return nullptr;
}

QWidget* DialogRuntime::FirstTabStop() const
{
    for (const auto& site : m_sites) {
        // isHidden() tells whether the control itself was hidden, regardless of whether the dialog
        // is on screen yet.
        if (Has(site->Style(), WS_TABSTOP) && TakesFocus(site->Kind()) && site->Widget()->isEnabled() &&
            !site->Widget()->isHidden()) {
            return site->Widget();
        }
    }
    return nullptr;
}

void DialogRuntime::AddControl(CDialog& dialog, const ControlTemplate& c, const DialogBaseUnits& units)
{
    QWidget* widget = CreateWidget(m_widget.get(), c);
    // The first default button of the template wins; DialogWidget clicks it on Enter when no
    // enabled push button has the focus.
    if (c.kind == ControlKind::DefPushButton && m_pDefaultButton == nullptr) {
        m_pDefaultButton = static_cast<QPushButton*>(widget);
    }
    Place(*widget, c, units);
    widget->setProperty("mv_controlId", c.id);
    auto site = std::make_unique<ControlSite>(c, widget, dialog);
    site->SetFocusKeeper(m_focusKeeper.get());
    ForwardNotifications(*widget, *site);
    // The vector holds pointers, so a site keeps its address when the vector grows and the bare
    // pointer held by the notification lambdas stays valid.
    m_sites.push_back(std::move(site));
}

}  // namespace framework::detail
