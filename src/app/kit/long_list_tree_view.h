// A tree view for lists of many rows. A change announced over a long range of rows (every
// row's check, say) repaints the viewport at once: Qt's own view would first find the
// rectangle of each row in the range, which for 100,000 rows costs more than the repaint.
#pragma once

#include <QTreeView>

namespace brivane::kit {

class LongListTreeView : public QTreeView {
  public:
    using QTreeView::QTreeView;

    // Ranges longer than this are repainted whole; a viewport shows far fewer rows.
    static constexpr int kLongRange = 512;

    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override {
        if (topLeft.isValid() && bottomRight.isValid() &&
            topLeft.parent() == bottomRight.parent() &&
            bottomRight.row() - topLeft.row() > kLongRange) {
            viewport()->update();
            return;
        }
        QTreeView::dataChanged(topLeft, bottomRight, roles);
    }
};

}  // namespace brivane::kit
