// The report-mode list view behind CListCtrl.
#pragma once

#include "paint_throttle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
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

class ListView final : public QTreeView {
public:
    static constexpr int kDataRole = Qt::UserRole + 1;

    explicit ListView(QWidget* parent) : QTreeView(parent), m_model(this), m_paintThrottle(*this)
    {
        setModel(&m_model);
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
    PaintThrottle m_paintThrottle;
};

}  // namespace framework::detail
