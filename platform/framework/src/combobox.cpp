/*
 * Carries out the combo box calls on the QComboBox behind a CWnd. Each operation first looks up
 * the widget through ComboOf; without one it reports CB_ERR, gives an empty text or does nothing.
 * Calls that change the entries or the selection hold a QuietScope, so the dialog gets no
 * notification for what the program did itself. Qt's index -1 for no selection has the same value
 * as CB_ERR.
 */
#include <framework/controls.h>

#include "control_ops.h"
#include "control_site.h"
#include "widget_text.h"

#include <QComboBox>

#include <cstring>

using framework::detail::FromQString;
using framework::detail::QuietScope;
using framework::detail::ToQString;

namespace {

QComboBox* ComboOf(const CWnd& wnd) { return qobject_cast<QComboBox*>(wnd.GetWidget()); }

// A CWnd without a control site counts as unsorted.
bool IsSorted(const CWnd& wnd)
{
    const auto* site = wnd.GetControlSite();
    return site != nullptr && (site->Style() & CBS_SORT) != 0;
}

}  // namespace

void framework::detail::SelectComboPrefix(const CWnd& wnd, const CString& prefix)
{
    QComboBox* combo = ComboOf(wnd);
    if (combo == nullptr) {
        return;
    }
    QuietScope quiet(wnd.GetControlSite());
    int found = -1;
    // Every text starts with the empty string, so without this test an empty prefix would choose
    // the first entry instead of none.
    if (!prefix.IsEmpty()) {
        const QString wanted = ToQString(prefix);
        for (int index = 0; index < combo->count() && found < 0; ++index) {
            if (combo->itemText(index).startsWith(wanted, Qt::CaseInsensitive)) {
                found = index;
            }
        }
    }
    combo->setCurrentIndex(found);
}

int CComboBox::AddString(LPCSTR text)
{
    QComboBox* combo = ComboOf(*this);
    if (combo == nullptr || text == nullptr) {
        return CB_ERR;
    }
    if (combo->count() >= kMaxEntries) {
        return CB_ERRSPACE;
    }
    QuietScope quiet(GetControlSite());
    const QString value = ToQString(text);
    int index = combo->count();
    if (IsSorted(*this)) {
        // After the entries that sort equal or lower, ignoring letter case.
        index = 0;
        // With "a" and "C" present, "B" passes "a", stops at "C" and goes in at index 1. An equal
        // text lands after the ones already there.
        while (index < combo->count() && QString::compare(combo->itemText(index), value, Qt::CaseInsensitive) <= 0) {
            ++index;
        }
    }
    // Saved because Qt by itself makes the first entry of an empty box current. With entry 1
    // chosen, an insertion at 0 moves the choice to 2, while one at 2 leaves it at 1.
    const int selected = combo->currentIndex();
    combo->insertItem(index, value);
    // Adding never chooses an entry; the chosen one stays chosen.
    combo->setCurrentIndex(selected < 0 ? -1 : (selected >= index ? selected + 1 : selected));
    return index;
}

int CComboBox::GetCount() const
{
    const QComboBox* combo = ComboOf(*this);
    return combo != nullptr ? combo->count() : CB_ERR;
}

int CComboBox::GetCurSel() const
{
    const QComboBox* combo = ComboOf(*this);
    return combo != nullptr && combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
}

// An index out of range, -1 included, clears the selection and still returns CB_ERR.
int CComboBox::SetCurSel(int index)
{
    QComboBox* combo = ComboOf(*this);
    if (combo == nullptr) {
        return CB_ERR;
    }
    QuietScope quiet(GetControlSite());
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    combo->setCurrentIndex(index);
    return index;
}

// The buffer must hold GetLBTextLen(index) + 1 bytes, as the size is not passed in. "Barrow"
// copies 7 bytes with the terminator and returns 6.
int CComboBox::GetLBText(int index, LPSTR buffer) const
{
    const QComboBox* combo = ComboOf(*this);
    if (combo == nullptr || buffer == nullptr || index < 0 || index >= combo->count()) {
        return CB_ERR;
    }
    const CString text = FromQString(combo->itemText(index));
    std::memcpy(buffer, static_cast<LPCSTR>(text), static_cast<std::size_t>(text.GetLength()) + 1);
    return text.GetLength();
}

void CComboBox::GetLBText(int index, CString& text) const
{
    const QComboBox* combo = ComboOf(*this);
    text = combo != nullptr && index >= 0 && index < combo->count() ? FromQString(combo->itemText(index)) : CString();
}

int CComboBox::GetLBTextLen(int index) const
{
    CString text;
    const QComboBox* combo = ComboOf(*this);
    // Checked here because the CString overload gives an empty text for a bad index, which would
    // look like an entry of length 0.
    if (combo == nullptr || index < 0 || index >= combo->count()) {
        return CB_ERR;
    }
    GetLBText(index, text);
    return text.GetLength();
}

int CComboBox::FindString(int startAfter, LPCSTR prefix) const
{
    const QComboBox* combo = ComboOf(*this);
    if (combo == nullptr || prefix == nullptr) {
        return CB_ERR;
    }
    const QString wanted = ToQString(prefix);
    const int count = combo->count();
    for (int step = 1; step <= count; ++step) {
        // With three entries, startAfter -1 tries 0, 1, 2, and startAfter 1 tries 2, 0, 1, so the
        // starting entry itself comes last. An empty box skips the loop.
        const int index = (startAfter + step + count) % count;  // from the one after, round to the start
        if (combo->itemText(index).startsWith(wanted, Qt::CaseInsensitive)) {
            return index;
        }
    }
    return CB_ERR;
}

// When nothing matches, the selection stays as it was, whereas SelectComboPrefix clears it.
int CComboBox::SelectString(int startAfter, LPCSTR prefix)
{
    const int index = FindString(startAfter, prefix);
    if (index != CB_ERR) {
        SetCurSel(index);
    }
    return index;
}

int CComboBox::DeleteString(UINT index)
{
    QComboBox* combo = ComboOf(*this);
    // The index is unsigned, so a caller's -1 becomes a huge value and is refused here.
    if (combo == nullptr || index >= static_cast<UINT>(combo->count())) {
        return CB_ERR;
    }
    QuietScope quiet(GetControlSite());
    combo->removeItem(static_cast<int>(index));
    return combo->count();
}

void CComboBox::ResetContent()
{
    if (QComboBox* combo = ComboOf(*this)) {
        QuietScope quiet(GetControlSite());
        combo->clear();
    }
}
