/*
 * Reads and writes the text a widget shows by finding its kind at run time and using that kind's
 * own accessor, with the window title for all others. ShownText is the one reader behind
 * WidgetText and ShowsText. SetWidgetText tests the same kinds in the same order, so a kind added
 * to one belongs in the other too.
 */
#include "widget_text.h"

#include "edit_validator.h"
#include "group_box.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace framework::detail {

// A null pointer becomes an empty string; other text is taken as UTF-8, the encoding FromQString
// writes.
QString ToQString(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

CString FromQString(const QString& text) { return CString(text.toUtf8().toStdString()); }

namespace {

QString ShownText(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        return edit->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    // dynamic_cast works whether or not GroupBox carries Q_OBJECT, which qobject_cast would need.
    if (const auto* group = dynamic_cast<const GroupBox*>(&widget)) {
        return group->Caption();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        return combo->currentText();
    }
    return widget.windowTitle();
}

}  // namespace

CString WidgetText(const QWidget& widget) { return FromQString(ShownText(widget)); }

bool ShowsText(const QWidget& widget, const CString& text) { return ShownText(widget) == ToQString(text); }

void SetWidgetText(QWidget& widget, const CString& text)
{
    const QString value = ToQString(text);
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        label->setText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        EditValidator::SetTextUnchecked(*edit, value);  // like a program's WM_SETTEXT
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        button->setText(value);
    } else if (auto* group = dynamic_cast<GroupBox*>(&widget)) {
        group->SetCaption(value);
    } else if (qobject_cast<QComboBox*>(&widget) != nullptr) {
        // A drop-down list shows only its entries.
    } else {
        widget.setWindowTitle(value);
    }
}

}  // namespace framework::detail
