// A similar photo's thumbnail in the inspect pane's gallery, with its check box.
#pragma once

#include <QListView>
#include <QStyledItemDelegate>

#include "clutter/viewmodel/clutter_manager.h"

namespace brivane::clutter_ui {

class ClutterThumbnailButtonDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    ClutterThumbnailButtonDelegate(ClutterManager& manager, QListView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Takes a cell in viewport coordinates and answers in the same; used both to paint the box and
    // to test clicks.
    QRectF checkboxHitRect(const QRect& cell) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Held by reference, so the manager must outlive this delegate, which belongs to the view.
    ClutterManager& manager_;
    QListView* view_;
    // The one object whose events the filter handles.
    QWidget* viewport_;
};

}  // namespace brivane::clutter_ui
