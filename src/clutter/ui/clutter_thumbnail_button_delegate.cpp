/*
 * Paints the gallery's thumbnails and handles presses on them through an event filter on the
 * list's viewport. Painting and hit testing take their rectangles from the same two helpers, so a
 * click lands on what is drawn. The delegate stores no selection: each paint or event looks up the
 * manager's current row for the cell, and clicks are passed to the manager. Pictures come from a
 * shared loader whose callback asks the list to repaint.
 */
#include "clutter/ui/clutter_thumbnail_button_delegate.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "clutter/ui/clutter_manager_rules.h"
#include "clutter/ui/clutter_previews.h"
#include "clutter/ui/clutter_row_painting.h"
#include "platform/text/localization.h"

namespace brivane::clutter_ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;

ClutterThumbnailButtonDelegate::ClutterThumbnailButtonDelegate(ClutterManager& manager,
                                                               QListView* view)
    : QStyledItemDelegate(view), manager_(manager), view_(view), viewport_(view->viewport()) {
    // An item view gets its mouse and tooltip events on the viewport, not on the view itself.
    view->viewport()->installEventFilter(this);
}

QSize ClutterThumbnailButtonDelegate::sizeHint(const QStyleOptionViewItem&,
                                               const QModelIndex&) const {
    // The 10 extra pixels are the space of 5 above and below the thumbnail.
    return {kClutterThumbnailSide, kClutterThumbnailSide + 10};
}

namespace {

QRectF thumbnailFrame(const QRect& cell) {
    // QRect's centre is rounded down: a cell from 0 with a width of 100 gives 49, and the added 1
    // makes it the true middle, 50.
    return {cell.center().x() + 1 - kClutterThumbnailSide / 2.0, cell.top() + 5.0,
            static_cast<double>(kClutterThumbnailSide), static_cast<double>(kClutterThumbnailSide)};
}

}  // namespace

QRectF ClutterThumbnailButtonDelegate::checkboxHitRect(const QRect& cell) const {
    const QRectF frame = thumbnailFrame(cell);
    return {frame.left() + 3, frame.top() + 3, 24, 24};
}

void ClutterThumbnailButtonDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    const ClutterItemRow* row = itemRowAt(manager_.memberRows(), index.row());
    if (row == nullptr)
        return;
    const ClutterFileItem& item = manager_.itemAt(row->index);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = thumbnailFrame(option.rect);
    const QRectF picture = frame.adjusted(3, 3, -3, -3);
    const QPainterPath shape = kit::continuousRoundedRect(picture, 8);
    p->save();
    p->setClipPath(shape);
    p->fillPath(shape, white(0.06));
    // The loader's callback may run after the list is gone, so it holds a guarded pointer.
    QPointer<QListView> view(view_);
    // Without a picture the cell keeps its pale fill; the callback's repaint brings control back
    // here to ask again.
    if (ClutterPicture image = ClutterPictureLoader::shared().preview(item.url, isImageFile(item),
                                                                      [view](const auto&...) {
                                                                          if (view != nullptr)
                                                                              repaintLater(view);
                                                                      })) {
        const QImage pixels = clutterPictureImage(image);
        // Fills the square and lets the clip cut the rest: 200 by 100 pixels in a square of 90 are
        // drawn 180 by 90, losing 45 at each side.
        const QSizeF drawn =
            QSizeF(pixels.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(
            QRectF(picture.center().x() - drawn.width() / 2,
                   picture.center().y() - drawn.height() / 2, drawn.width(), drawn.height()),
            pixels);
    }
    // Ends the clip, so the outline, check box and marker are not cut to the picture's shape.
    p->restore();
    if (row->focused) {
        p->setPen(QPen(white(0.95), 3));
        // Inset by half the pen's width, so the whole focus ring lies inside the picture.
        p->drawPath(kit::continuousRoundedRect(picture.adjusted(1.5, 1.5, -1.5, -1.5), 8));
    } else {
        kit::strokeContinuousOutline(*p, picture, 8, white(0.08));
    }
    paintClutterCheckbox(*p, checkboxHitRect(option.rect), thumbnailCheckboxLook(), row->selected);
    if (row->kept) {
        const QRectF marker(frame.right() - 2 - 12, frame.top() + 2, 12, 12);
        p->setPen(QPen(Qt::white, 2));
        p->setBrush(hexColor("47C264"));
        p->drawEllipse(marker.adjusted(1, 1, -1, -1));
    }
    p->restore();
}

bool ClutterThumbnailButtonDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_)
        return false;
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view_->indexAt(help->pos());
        const ClutterItemRow* row = itemRowAt(manager_.memberRows(), index.row());
        // Only the text is set here, and returning false leaves the event to the usual handling.
        // Other cells clear the text, or the last kept photo's tip would show on them.
        if (row != nullptr && row->kept) {
            view_->setToolTip(
                kit::plainToolTip(qtText(L("clutter.thumbnail.retainee_help",
                                           "Automatically kept: highest quality in the cluster"))));
        } else {
            view_->setToolTip({});
        }
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = view_->indexAt(mouse->pos());
    const ClutterItemRow* row = itemRowAt(manager_.memberRows(), index.row());
    if (mouse->button() != Qt::LeftButton || row == nullptr)
        return false;
    // Taken as a copy, so it stays valid whatever the manager does to its items during the call.
    const ClutterFileItem item = manager_.itemAt(row->index);
    view_->setFocus(Qt::MouseFocusReason);
    // The check box lies inside the thumbnail, so it is tested first; otherwise its clicks would
    // focus the item instead of toggling it.
    if (checkboxHitRect(view_->visualRect(index)).contains(mouse->pos()))
        manager_.toggle(item);
    else if (thumbnailFrame(view_->visualRect(index)).contains(mouse->pos()))
        manager_.focusItem(item);
    // The press ends here even in the cell's margin, so the list does not handle it as well.
    return true;
}

}  // namespace brivane::clutter_ui
