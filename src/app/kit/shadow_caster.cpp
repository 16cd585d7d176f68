/*
 * Draws a widget's shadow from an event filter installed on both the widget and its parent. Moves,
 * resizes, shows, hides and colour changes only ask the parent to update; the drawing happens when
 * the parent's paint event arrives. A new parent moves the filter along with the widget.
 */
#include "app/kit/shadow_caster.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "app/kit/painting.h"

namespace brivane::kit {

ShadowCaster::ShadowCaster(QWidget* widget, Shape shape, QColor color, double radius,
                           QPointF offset)
    : QObject(widget),
      widget_(widget),
      shape_(std::move(shape)),
      color_(color),
      radius_(radius),
      offset_(offset) {
    widget->installEventFilter(this);
    watchParent();
}

void ShadowCaster::setColor(QColor color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    repaintParent();
}

void ShadowCaster::watchParent() {
    if (parent_ != nullptr) {
        parent_->removeEventFilter(this);
        // The old parent must repaint the area where the shadow lay, or it would stay there.
        parent_->update(lastRect_);
    }
    parent_ = widget_ != nullptr ? widget_->parentWidget() : nullptr;
    if (parent_ != nullptr) {
        parent_->installEventFilter(this);
    }
    repaintParent();
}

QRect ShadowCaster::shadowRect() const {
    if (widget_ == nullptr) {
        return {};
    }
    // Rounded up plus one spare pixel: an extent of 12.3 widens the geometry by 14 on each side.
    const int extent = static_cast<int>(std::ceil(shadowExtent(radius_, offset_))) + 1;
    return widget_->geometry().adjusted(-extent, -extent, extent, extent);
}

void ShadowCaster::repaintParent() {
    if (parent_ == nullptr) {
        return;
    }
    const QRect now = shadowRect();
    // Covers both the old and new places, so a moved or shrunken shadow leaves no trace.
    parent_->update(lastRect_.united(now));
    lastRect_ = now;
}

bool ShadowCaster::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
            case QEvent::ParentChange:
                watchParent();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                repaintParent();
                break;
            default:
                break;
        }
        return false;
    }
    if (watched == parent_ && event->type() == QEvent::Paint && !painting_ && widget_ != nullptr &&
        widget_->isVisible()) {
        // The parent paints itself first (its event handler, not the filters again), then
        // the shadow goes over its background; the children paint after this event.
        painting_ = true;
        // The cast is needed because QWidget::event is protected while QObject::event is public.
        static_cast<QObject*>(parent_.data())->event(event);
        painting_ = false;
        QPainter painter(parent_);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape = shape_(QRectF(QPointF(0, 0), QSizeF(widget_->size())));
        // From the widget's coordinates to the parent's, where the painter works.
        shape.translate(widget_->pos());
        paintShadow(painter, shape, color_, radius_, offset_);
        // The parent has already painted; letting the event through would paint it again, over the
        // shadow.
        return true;
    }
    return false;
}

}  // namespace brivane::kit
