#pragma once

#include <QListView>
#include <QStyledItemDelegate>

#include "clutter/ui/clutter_row_painting.h"
#include "clutter/viewmodel/clutter_manager.h"
#include "platform/core/signal.h"

namespace brivane::clutter_ui {

// A file row (the table's and a group's member list): check box, icon, name and folder,
// date and size.
class ClutterDupInstanceRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    ClutterDupInstanceRowDelegate(ClutterManager& manager, ClutterItemRows& rows, QListView* view,
                                  int sideMargin);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The row's drawn rectangle and the check box's hit square inside a cell.
    QRectF rowRect(const QRect& cell) const;
    QRectF checkboxHitRect(const QRect& cell) const;
    ClutterRowHit hitAt(const QRect& cell, const QPoint& point) const;
    int hoveredRow() const { return hovered_; }
    // Over the name and folder, which may be cut in the middle: the file's whole path.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ClutterManager& manager_;
    ClutterItemRows& rows_;
    QListView* view_;
    int sideMargin_;
    QWidget* viewport_;  // read without the view, which may be going
    int hovered_ = -1;
    platform::ScopedConnection icons_;
};

}  // namespace brivane::clutter_ui
