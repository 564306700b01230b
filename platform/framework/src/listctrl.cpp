/*
 * Answers the list control calls from the Qt model and selection model of the ListView widget,
 * which hold all the state; nothing is cached here. Calls look the view up through ListOf and
 * return a failure value when there is none or the row is out of range. The cell in column 0
 * carries both the row's first text and, under kDataRole, the program's data value. Selection
 * changes go straight to the selection model rather than through the view's mouse and key
 * handlers, which are what report a user's changes.
 */
#include <framework/controls.h>

#include "list_view.h"
#include "widget_text.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <cstring>

using framework::detail::FromQString;
using framework::detail::ListView;
using framework::detail::ToQString;

namespace {

ListView* ListOf(const CWnd& wnd) { return dynamic_cast<ListView*>(wnd.GetWidget()); }

// Tests for null first, so callers can pass the result of ListOf unchecked and rely on a non-null
// list once this returns true.
bool ValidRow(const ListView* list, int row) { return list != nullptr && row >= 0 && row < list->Model().rowCount(); }

Qt::Alignment AlignmentFor(int format)
{
    // Only the two low bits choose the alignment; other flags in the format have no influence.
    switch (format & 0x3) {
        case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
        case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width, int)
{
    ListView* list = ListOf(*this);
    if (list == nullptr || column < 0) {
        return -1;
    }
    QStandardItemModel& model = list->Model();
    // A position past the end appends: with 2 columns, 7 becomes 2, and that is the index
    // returned.
    column = std::min(column, model.columnCount());
    model.insertColumn(column);
    auto* header = new QStandardItem(ToQString(heading));
    // Only the heading gets the alignment. Cells carry no alignment role of their own, so
    // ListItemDelegate can still treat them as plain text and reuse their measured sizes.
    header->setTextAlignment(AlignmentFor(format));
    model.setHorizontalHeaderItem(column, header);
    // The section exists only once the column is inserted, so the width comes last. A negative
    // width keeps the header's default.
    if (width >= 0) {
        list->header()->resizeSection(column, width);
    }
    return column;
}

int CListCtrl::InsertItem(const LVITEM* item)
{
    ListView* list = ListOf(*this);
    if (list == nullptr || item == nullptr) {
        return -1;
    }
    QStandardItemModel& model = list->Model();
    // Out-of-range positions are pulled in: with 3 rows, 10 becomes 3 (append) and -5 becomes 0.
    // Callers need the returned row, not the one they asked for.
    const int row = std::clamp(item->iItem, 0, model.rowCount());
    QList<QStandardItem*> cells;
    // At least one cell is made even before there are columns, because the text and the data value
    // below go into the first one.
    for (int column = 0; column < std::max(1, model.columnCount()); ++column) {
        cells.append(new QStandardItem());
    }
    if ((item->mask & LVIF_TEXT) != 0) {
        cells.front()->setText(ToQString(item->pszText));
    }
    cells.front()->setData(QVariant::fromValue<qlonglong>((item->mask & LVIF_PARAM) != 0 ? item->lParam : 0),
                           ListView::kDataRole);
    // The cells are filled before they join the model, so it reports one inserted row instead of a
    // change for each value. The state has to wait until afterwards, since selecting needs an
    // index in the model.
    model.insertRow(row, cells);
    if ((item->mask & LVIF_STATE) != 0) {
        SetItemState(row, item->state, item->stateMask);
    }
    return row;
}

int CListCtrl::InsertItem(int index, LPCSTR text)
{
    LVITEM item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    // The structure has one text pointer for both reading and writing; inserting only reads
    // through it.
    item.pszText = const_cast<LPSTR>(text);
    return InsertItem(&item);
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text)
{
    ListView* list = ListOf(*this);
    if (!ValidRow(list, item) || subItem < 0 || subItem >= list->Model().columnCount()) {
        return FALSE;
    }
    QStandardItem* cell = list->Model().item(item, subItem);
    // A column inserted after the row leaves no item there, so the first write creates it. The
    // model takes ownership.
    if (cell == nullptr) {
        cell = new QStandardItem();
        list->Model().setItem(item, subItem, cell);
    }
    cell->setText(ToQString(text));
    return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const
{
    ListView* list = ListOf(*this);
    if (!ValidRow(list, item)) {
        return CString();
    }
    // A cell never written and a column that does not exist both yield no item, and so an empty
    // string.
    const QStandardItem* cell = list->Model().item(item, subItem);
    return cell != nullptr ? FromQString(cell->text()) : CString();
}

BOOL CListCtrl::GetItem(LVITEM* item) const
{
    ListView* list = ListOf(*this);
    if (item == nullptr || !ValidRow(list, item->iItem)) {
        return FALSE;
    }
    if ((item->mask & LVIF_PARAM) != 0) {
        item->lParam = static_cast<LPARAM>(GetItemData(item->iItem));
    }
    // Text is skipped when there is no room for even the terminator, and the call still succeeds.
    // Testing cchTextMax first also keeps the subtraction below from going negative. With
    // cchTextMax 5, "Running" is cut to "Runn" plus the terminator.
    if ((item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
        const CString text = GetItemText(item->iItem, item->iSubItem);
        const auto length = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()),
                                                  static_cast<std::size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, static_cast<LPCSTR>(text), length);
        item->pszText[length] = '\0';
    }
    if ((item->mask & LVIF_STATE) != 0) {
        item->state = GetItemState(item->iItem, item->stateMask);
    }
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const
{
    ListView* list = ListOf(*this);
    if (!ValidRow(list, item)) {
        return 0;
    }
    return static_cast<DWORD_PTR>(list->Model().item(item, 0)->data(ListView::kDataRole).toLongLong());
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data)
{
    ListView* list = ListOf(*this);
    if (!ValidRow(list, item)) {
        return FALSE;
    }
    list->Model().item(item, 0)->setData(QVariant::fromValue<qlonglong>(static_cast<qlonglong>(data)),
                                         ListView::kDataRole);
    return TRUE;
}

// The search begins after `start`, so -1 covers the whole list and a found row can be passed back
// to continue. It does not wrap around. LVFI_PARAM takes precedence over LVFI_STRING, which
// compares the whole text of column 0 without regard to case.
int CListCtrl::FindItem(LVFINDINFO* findInfo, int start) const
{
    ListView* list = ListOf(*this);
    if (list == nullptr || findInfo == nullptr) {
        return -1;
    }
    for (int row = std::max(start + 1, 0); row < list->Model().rowCount(); ++row) {
        if ((findInfo->flags & LVFI_PARAM) != 0) {
            if (static_cast<LPARAM>(GetItemData(row)) == findInfo->lParam) {
                return row;
            }
        } else if ((findInfo->flags & LVFI_STRING) != 0 && findInfo->psz != nullptr) {
            if (QString::compare(ToQString(GetItemText(row, 0)), ToQString(findInfo->psz), Qt::CaseInsensitive) == 0) {
                return row;
            }
        }
    }
    return -1;
}

BOOL CListCtrl::DeleteItem(int item)
{
    ListView* list = ListOf(*this);
    if (!ValidRow(list, item)) {
        return FALSE;
    }
    return list->Model().removeRow(item) ? TRUE : FALSE;
}

BOOL CListCtrl::DeleteAllItems()
{
    ListView* list = ListOf(*this);
    if (list == nullptr) {
        return FALSE;
    }
    // Removing rows keeps the columns and their headings, which clearing the model would drop too.
    list->Model().removeRows(0, list->Model().rowCount());
    return TRUE;
}

int CListCtrl::GetItemCount() const
{
    ListView* list = ListOf(*this);
    return list != nullptr ? list->Model().rowCount() : 0;
}

// Starts after `start`, so each result can be passed back in: with rows 1 and 3 selected, -1 gives
// 1, 1 gives 3, and 3 gives -1. Without LVNI_SELECTED it is simply the next row.
int CListCtrl::GetNextItem(int start, UINT flags) const
{
    ListView* list = ListOf(*this);
    if (list == nullptr) {
        return -1;
    }
    for (int row = std::max(start + 1, 0); row < list->Model().rowCount(); ++row) {
        if ((flags & LVNI_SELECTED) == 0 || list->selectionModel()->isRowSelected(row, QModelIndex())) {
            return row;
        }
    }
    return -1;
}

// The mask names the bits to change and the state gives their values: LVIS_SELECTED in the mask
// alone deselects. Item -1 means every row; on an empty list the loop then runs from 0 to -1, does
// nothing, and the call succeeds.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    ListView* list = ListOf(*this);
    if (list == nullptr || (item != -1 && !ValidRow(list, item))) {
        return FALSE;
    }
    QItemSelectionModel* selection = list->selectionModel();
    const int first = item == -1 ? 0 : item;
    const int last = item == -1 ? list->Model().rowCount() - 1 : item;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = list->Model().index(row, 0);
        if ((mask & LVIS_SELECTED) != 0) {
            // Selects across all columns, because isRowSelected and selectedRows count a row only
            // when the whole of it is selected.
            selection->select(
                index, ((state & LVIS_SELECTED) != 0 ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                           QItemSelectionModel::Rows);
        }
        if ((mask & LVIS_FOCUSED) != 0 && (state & LVIS_FOCUSED) != 0) {
            // NoUpdate moves the current row without touching the selection, which the mask may
            // not have asked to change.
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }
    return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const
{
    ListView* list = ListOf(*this);
    if (!ValidRow(list, item)) {
        return 0;
    }
    UINT state = 0;
    if (list->selectionModel()->isRowSelected(item, QModelIndex())) {
        state |= LVIS_SELECTED;
    }
    // With no current index the row is -1, which cannot equal an item that passed ValidRow.
    if (list->selectionModel()->currentIndex().row() == item) {
        state |= LVIS_FOCUSED;
    }
    return state & mask;
}

UINT CListCtrl::GetSelectedCount() const
{
    UINT count = 0;
    for (int row = GetNextItem(-1, LVNI_SELECTED); row != -1; row = GetNextItem(row, LVNI_SELECTED)) {
        ++count;
    }
    return count;
}

int CListCtrl::GetColumnCount() const
{
    ListView* list = ListOf(*this);
    return list != nullptr ? list->Model().columnCount() : 0;
}
