/*
 * Paints a file row in a list view and turns mouse events on the view's viewport into check box
 * toggles, focus changes and a hover tint. Painting, tooltips and hit testing take their geometry
 * from rowRect and itemRowColumns, so a click lands on what was drawn. A view row is first looked
 * up in the shared row list, and the index found there leads to the file item in the manager. The
 * delegate keeps only the hovered row as changing state; selection and focus come from the row
 * list at each paint.
 */
#include "clutter/ui/clutter_dup_instance_row_delegate.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "clutter/ui/clutter_manager_rules.h"
#include "clutter/ui/clutter_previews.h"
#include "clutter/viewmodel/clutter_manager_texts.h"
#include "scan/byte_count_format.h"

namespace brivane::clutter_ui {

using kit::qtText;
using kit::white;

namespace {

// The item row's columns, from the row's rectangle.
struct ItemRowColumns {
    QRectF hit, icon, texts, date, size;
};
// The fixed columns are placed from both ends and the texts get what is left. For a row from 0 to
// 600, the hit square spans 12 to 42, the icon 56 to 92, the size 508 to 588 and the date 398 to
// 508, so the texts run from 106 to 382, 276 wide. In a narrow row that width stops at 0 instead
// of turning negative.
ItemRowColumns itemRowColumns(const QRectF& row) {
    ItemRowColumns c;
    const double x = row.left() + 12;
    c.hit = QRectF(x, row.center().y() - 15, 30, 30);
    c.icon = QRectF(c.hit.right() + 14, row.center().y() - 18, 36, 36);
    c.size = QRectF(row.right() - 12 - 80, row.top(), 80, row.height());
    c.date = QRectF(c.size.left() - 110, row.top(), 110, row.height());
    const double textLeft = c.icon.right() + 14;
    c.texts =
        QRectF(textLeft, row.top(), std::max(0.0, c.date.left() - 16 - textLeft), row.height());
    return c;
}

}  // namespace

// The view is the parent and so owns the delegate. Hover depends on mouse moves without a pressed
// button, which Qt sends only to a widget with mouse tracking on, and this constructor does not
// turn it on.
ClutterDupInstanceRowDelegate::ClutterDupInstanceRowDelegate(ClutterManager& manager,
                                                             ClutterItemRows& rows, QListView* view,
                                                             int sideMargin)
    : QStyledItemDelegate(view),
      manager_(manager),
      rows_(rows),
      view_(view),
      sideMargin_(sideMargin),
      viewport_(view->viewport()) {
    view->viewport()->installEventFilter(this);
    icons_ = watchIcons(view);
}

QSize ClutterDupInstanceRowDelegate::sizeHint(const QStyleOptionViewItem&,
                                              const QModelIndex&) const {
    // The extra 6 is the 3 above and 3 below that rowRect takes off again, so the drawn row is
    // exactly kClutterTableRowHeight high. Change the two together.
    return {200, kClutterTableRowHeight + 6};
}

QRectF ClutterDupInstanceRowDelegate::rowRect(const QRect& cell) const {
    return QRectF(cell).adjusted(sideMargin_, 3, -sideMargin_, -3);
}

QRectF ClutterDupInstanceRowDelegate::checkboxHitRect(const QRect& cell) const {
    return itemRowColumns(rowRect(cell)).hit;
}

// The check box is tested first because its square lies within the row's rectangle and would
// otherwise count as the body. A point in the side margins or in the gap between two rows hits
// nothing.
ClutterRowHit ClutterDupInstanceRowDelegate::hitAt(const QRect& cell, const QPoint& point) const {
    if (checkboxHitRect(cell).contains(point))
        return ClutterRowHit::checkbox;
    return rowRect(cell).contains(point) ? ClutterRowHit::body : ClutterRowHit::none;
}

bool ClutterDupInstanceRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                              const QStyleOptionViewItem& option,
                                              const QModelIndex& index) {
    const ClutterItemRow* row = index.isValid() ? itemRowAt(rows_, index.row()) : nullptr;
    // The whole texts column answers, whether or not the name or folder was cut. Returning true
    // ends the handling here; any other place in the row goes to the base class.
    if (event->type() == QEvent::ToolTip && row != nullptr &&
        itemRowColumns(rowRect(option.rect)).texts.contains(event->pos())) {
        const ClutterFileItem& item = manager_.itemAt(row->index);
        QToolTip::showText(event->globalPos(),
                           kit::plainToolTip(kit::nameText(item.url.path())), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void ClutterDupInstanceRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    const ClutterItemRow* row = itemRowAt(rows_, index.row());
    // A view row with no entry in the row list is left blank, so nothing below has to deal with a
    // missing item.
    if (row == nullptr)
        return;
    const ClutterFileItem& item = manager_.itemAt(row->index);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box = rowRect(option.rect);
    const QPainterPath shape = kit::continuousRoundedRect(box, 7);
    // Focus takes precedence over hover: a focused row under the pointer gets the stronger fill
    // and the outline, not both tints.
    if (row->focused) {
        p->fillPath(shape, white(0.04));
        kit::strokeContinuousOutline(*p, box, 7, white(0.24));
    } else if (hovered_ == index.row()) {
        p->fillPath(shape, white(0.03));
    }
    const ItemRowColumns c = itemRowColumns(box);
    paintClutterCheckbox(*p, c.hit, rowCheckboxLook(), row->selected);
    // The callback may run after this paint has returned, so it holds a guarded pointer that turns
    // null once the view is destroyed.
    QPointer<QListView> view(view_);
    paintClutterFileRowIcon(*p, c.icon, item, [view] {
        if (view != nullptr)
            repaintLater(view);
    });
    const QFont nameFont = kit::systemFont(14, FontWeight::bold);
    const QFont folderFont = kit::systemFont(12, FontWeight::semibold);
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double folderHeight = QFontMetricsF(folderFont).height();
    const double top = box.center().y() - (nameHeight + 4 + folderHeight) / 2;
    p->setFont(nameFont);
    p->setPen(white(0.92));
    p->drawText(QRectF(c.texts.left(), top, c.texts.width(), nameHeight),
                Qt::AlignLeft | Qt::AlignVCenter,
                kit::elidedMiddle(kit::nameText(item.url.lastPathComponent()), nameFont,
                                  static_cast<int>(c.texts.width())));
    p->setFont(folderFont);
    // The note stays whole at the line's end; the folder gives way to it.
    const QString note = qtText(otherNamesNote(item));
    // The note is measured first, capped at the column, and the folder gets the rest less a gap of
    // 12. In a column 276 wide, a note of 90 leaves the folder 174; a note as wide as the column
    // leaves it 0. Without a note the folder has the full width.
    const double noteWidth =
        note.isEmpty()
            ? 0.0
            : std::min(c.texts.width(), QFontMetricsF(folderFont).horizontalAdvance(note));
    const double folderWidth =
        std::max(0.0, c.texts.width() - (note.isEmpty() ? 0 : noteWidth + 12));
    const QRectF folderLine(c.texts.left(), top + nameHeight + 4, c.texts.width(), folderHeight);
    p->setPen(white(0.62));
    p->drawText(QRectF(folderLine.left(), folderLine.top(), folderWidth, folderHeight),
                Qt::AlignLeft | Qt::AlignVCenter,
                kit::elidedMiddle(kit::nameText(item.parentDisplayName()), folderFont,
                                  static_cast<int>(folderWidth)));
    if (!note.isEmpty()) {
        p->setPen(white(0.66));
        p->drawText(
            QRectF(folderLine.right() - noteWidth, folderLine.top(), noteWidth, folderHeight),
            Qt::AlignRight | Qt::AlignVCenter, note);
    }
    p->setFont(kit::systemFont(12, FontWeight::semibold, FontDesign::rounded));
    p->setPen(white(0.62));
    p->drawText(c.date, Qt::AlignRight | Qt::AlignVCenter,
                qtText(metadataDateText(item.modifiedAt)));
    p->setFont(kit::systemFont(12, FontWeight::bold, FontDesign::rounded));
    p->setPen(white(0.66));
    p->drawText(c.size, Qt::AlignRight | Qt::AlignVCenter, qtText(formatByteCount(item.size)));
    p->restore();
}

// Hover events return false so that the view still handles them. A left press on a known row
// returns true, which keeps the view's own press handling, such as its selection, from running as
// well.
bool ClutterDupInstanceRowDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_)
        return false;
    switch (event->type()) {
        case QEvent::MouseMove: {
            const QModelIndex index = view_->indexAt(static_cast<QMouseEvent*>(event)->pos());
            const int row = index.isValid() ? index.row() : -1;
            // The viewport is repainted only when the pointer enters another row, not on every
            // move within the same one. A row of -1 stands for no row.
            if (row != hovered_) {
                hovered_ = row;
                viewport_->update();
            }
            break;
        }
        case QEvent::Leave:
            if (hovered_ != -1) {
                hovered_ = -1;
                viewport_->update();
            }
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            const QModelIndex index = view_->indexAt(mouse->pos());
            const ClutterItemRow* row = itemRowAt(rows_, index.row());
            if (row == nullptr)
                break;
            // This is a copy, so the item handed to the manager does not depend on the manager's
            // own storage while toggle or focusItem changes things.
            const ClutterFileItem item = manager_.itemAt(row->index);
            const ClutterRowHit hit = hitAt(view_->visualRect(index), mouse->pos());
            // The view takes keyboard focus even when the press falls in the row's margin, where
            // neither branch below applies.
            view_->setFocus(Qt::MouseFocusReason);
            if (hit == ClutterRowHit::checkbox)
                manager_.toggle(item);
            else if (hit == ClutterRowHit::body)
                manager_.focusItem(item);
            return true;
        }
        default:
            break;
    }
    return false;
}

}  // namespace brivane::clutter_ui
