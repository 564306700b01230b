// The report-mode list view behind CListCtrl.
#pragma once

#include "paint_throttle.h"

#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace framework::detail {

// The rows of a list view. A cell's tooltip is its full text, which a
// narrow column may show cut short.
class ListModel final : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::ToolTipRole) {
            return QStandardItemModel::data(index, role);
        }
        const QString text = QStandardItemModel::data(index, Qt::DisplayRole).toString();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
};

// The header of a list view. The tree lays its rows out again after every
// row inserted or removed, and asks the header for its size each time; the
// header would measure every heading's text again. Its size changes only
// with its headings, its sections, its font or its style, so it is measured
// once after each of those.
class ListHeader final : public QHeaderView {
public:
    explicit ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        // As the tree sets up the header it makes by itself.
        setSectionsMovable(true);
        setStretchLastSection(true);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        connect(this, &QHeaderView::sectionCountChanged, this, [this] { Remeasure(); });
    }

    void Remeasure() { m_cachedHint = QSize(); }

    QSize sizeHint() const override
    {
        if (!m_cachedHint.isValid()) {
            m_cachedHint = QHeaderView::sizeHint();
        }
        return m_cachedHint;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            Remeasure();
        }
        QHeaderView::changeEvent(event);
    }

private:
    mutable QSize m_cachedHint;
};

// Measures a plain text cell once per text. At every layout of the rows the
// tree takes the one row height from the first row's cells, whose texts
// recur (device IDs, states): shaping them again each time is most of what
// a burst of list changes costs. The measure depends on the text and the
// font only, as long as a cell shows nothing else.
class ListItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!IsPlainText(index)) {
            return QStyledItemDelegate::sizeHint(option, index);
        }
        if (option.font != m_font) {
            m_sizes.clear();
            m_font = option.font;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (const auto found = m_sizes.constFind(text); found != m_sizes.cend()) {
            return *found;
        }
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_sizes.size() >= kMaxTexts) {
            m_sizes.clear();  // a bound, not a policy: the texts in use come back
        }
        m_sizes.insert(text, size);
        return size;
    }

    // The style changed: every measure may have.
    void Forget() const { m_sizes.clear(); }

private:
    static constexpr qsizetype kMaxTexts = 1024;

    static bool IsPlainText(const QModelIndex& index)
    {
        for (int role :
             {Qt::DecorationRole, Qt::CheckStateRole, Qt::FontRole, Qt::TextAlignmentRole, Qt::SizeHintRole}) {
            if (index.data(role).isValid()) {
                return false;
            }
        }
        return true;
    }

    mutable QHash<QString, QSize> m_sizes;
    mutable QFont m_font;
};

class ListView final : public QTreeView {
public:
    static constexpr int kDataRole = Qt::UserRole + 1;

    explicit ListView(QWidget* parent)
        : QTreeView(parent), m_model(this),
          // Both belong to the view, which deletes them with itself.
          m_pHeader(new ListHeader(this)), m_pDelegate(new ListItemDelegate(this)), m_paintThrottle(*this)
    {
        setHeader(m_pHeader);
        setModel(&m_model);
        setItemDelegate(m_pDelegate);
        connect(&m_model, &QAbstractItemModel::headerDataChanged, this, [this] { m_pHeader->Remeasure(); });
        // Every row is one line of text: one row's height serves for all,
        // and the layout asks no row for its size.
        setUniformRowHeights(true);
        // The model changes at once, for the program to read back; only
        // the painting of a burst of changes is paced.
        const auto changed = [this] { m_paintThrottle.Changed(); };
        connect(&m_model, &QAbstractItemModel::dataChanged, this, changed);
        connect(&m_model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(&m_model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(&m_model, &QAbstractItemModel::columnsInserted, this, changed);
        connect(&m_model, &QAbstractItemModel::modelReset, this, changed);
        connect(&m_model, &QAbstractItemModel::layoutChanged, this, changed);
    }

    QStandardItemModel& Model() { return m_model; }
    const QStandardItemModel& Model() const { return m_model; }

    // Called after every left click in the list, on a row or on empty space:
    // the row and column under the mouse, -1 for none.
    std::function<void(int row, int column)> onClick;
    // Called for each row whose selection the user changed, by keyboard or
    // mouse, once the change is made. The program's own changes (through
    // CListCtrl) never call it.
    std::function<void(int row, bool selected)> onUserSelectionChange;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange) {
            m_pDelegate->Forget();
        }
        QTreeView::changeEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        WatchingSelection([&] { QTreeView::keyPressEvent(event); });
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        WatchingSelection([&] {
            QTreeView::mousePressEvent(event);
            if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
                clearSelection();  // a click on empty space leaves nothing selected
            }
        });
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        WatchingSelection([&] { QTreeView::mouseMoveEvent(event); });
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        WatchingSelection([&] { QTreeView::mouseReleaseEvent(event); });
        if (event->button() == Qt::LeftButton && onClick) {
            const QModelIndex index = indexAt(event->position().toPoint());
            onClick(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
        }
    }

private:
    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex& index : selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Runs the user's action, then reports the rows whose selection it
    // changed, from the top down.
    template <typename Action>
    void WatchingSelection(Action&& action)
    {
        const std::vector<int> before = SelectedRows();
        action();
        if (!onUserSelectionChange) {
            return;
        }
        const std::vector<int> after = SelectedRows();
        std::vector<int> changed;
        std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                      std::back_inserter(changed));
        for (int row : changed) {
            onUserSelectionChange(row, std::binary_search(after.begin(), after.end(), row));
        }
    }

    ListModel m_model;
    ListHeader* m_pHeader;
    ListItemDelegate* m_pDelegate;
    PaintThrottle m_paintThrottle;
};

}  // namespace framework::detail
