// A duplicate or similar-photo group's row: its picture, name, size line and badges, and
// the quick-select button that fades in under the pointer.
#pragma once

#include <QListView>
#include <QStyledItemDelegate>

#include "clutter/ui/clutter_row_painting.h"
#include "clutter/viewmodel/clutter_manager.h"
#include "platform/core/signal.h"

namespace brivane::kit {
class AnimatedValue;
}  // namespace brivane::kit

namespace brivane::clutter_ui {

class ClutterGroupRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    ClutterGroupRowDelegate(ClutterManager& manager, QListView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The quick-select button: at the trailing end of the size line's band, below the name.
    QRectF quickSelectRect(const QRect& cell, int row) const;
    // Where the row's name is drawn: up to the badges, whether the button shows or not.
    QRectF nameRect(const QRect& cell, int row) const;
    // The name as drawn whole, and whether the row's room cuts it (its tooltip is then the
    // whole name).
    QString nameText(int row) const;
    bool isNameElided(const QRect& cell, int row) const;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // What a press there does. The quick-select button takes it only once it has fully
    // come in under the pointer, so a press on a button still fading in opens the group
    // instead of ticking it.
    ClutterRowHit hitAt(const QRect& cell, int row, const QPoint& point) const;
    int hoveredRow() const { return hovered_; }
    double hoverAmount() const;
    // The row the pointer left while its button fades out, and how far in it still is.
    int leavingRow() const { return leaving_; }
    double leavingAmount() const;
    // How far the quick-select button of `row` is in, 0 to 1.
    double buttonAmount(int row) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setHovered(int row);
    // The name's width: the name rect less the suspicious badge, when there is one.
    double nameRoom(const QRect& cell, int row) const;

    ClutterManager& manager_;
    QListView* view_;
    int hovered_ = -1;
    kit::AnimatedValue* hover_;
    int leaving_ = -1;
    kit::AnimatedValue* leave_;
    QWidget* viewport_;
    platform::ScopedConnection icons_;
};

}  // namespace brivane::clutter_ui
