// The report-mode list view behind CListCtrl.
#pragma once

#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTreeView>

#include <functional>

namespace framework::detail {

class ListView final : public QTreeView {
public:
    static constexpr int kDataRole = Qt::UserRole + 1;

    explicit ListView(QWidget* parent) : QTreeView(parent), m_model(this) { setModel(&m_model); }

    QStandardItemModel& Model() { return m_model; }
    const QStandardItemModel& Model() const { return m_model; }

    // Called after every left click in the list, on a row or on empty space:
    // the row and column under the mouse, -1 for none.
    std::function<void(int row, int column)> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QTreeView::mousePressEvent(event);
        if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
            clearSelection();  // a click on empty space leaves nothing selected
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QTreeView::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && onClick) {
            const QModelIndex index = indexAt(event->position().toPoint());
            onClick(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
        }
    }

private:
    QStandardItemModel m_model;
};

}  // namespace framework::detail
