/*
 * Shows a content widget in a translucent popup window and paints the bubble behind it. Opening
 * measures the content, finds the anchor on the screen, has placePopover choose the geometry and
 * keeps the result, which painting later reads for the outline. The placement's frame is in screen
 * coordinates and becomes the window's geometry, while the content's place and the arrow's tip are
 * in the window's own.
 */
#include "app/kit/popover.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

#include "app/kit/painting.h"

namespace brivane::kit {

namespace {

PopoverRect toRect(const QRect& rect) {
    return {static_cast<double>(rect.x()), static_cast<double>(rect.y()),
            static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

// Rounds outward, so that a half pixel left by centring trims nothing: x 10.5 with width 100
// becomes 10 with width 101.
QRect toQRect(const PopoverRect& rect) {
    return QRectF(rect.x, rect.y, rect.width, rect.height).toAlignedRect();
}

}  // namespace

// The metrics must be those the placement was made with, or the tip misses the frame's edge. With
// the defaults and the arrow on top, the content starts at y 10, so the tip lands on 0 and the
// base's corners on 11.
QPainterPath popoverShape(const PopoverPlacement& placement, const PopoverMetrics& metrics) {
    const PopoverRect& c = placement.content;
    QPainterPath shape =
        continuousRoundedRect(QRectF(c.x, c.y, c.width, c.height), metrics.cornerRadius);
    const bool up = placement.arrowEdge == PopoverEdge::top;
    const double base = up ? c.y : c.bottom();
    const double tip = up ? c.y - metrics.arrowHeight : c.bottom() + metrics.arrowHeight;
    // The base reaches a pixel into the body, so no seam shows where they meet.
    const double overlap = up ? 1 : -1;
    QPainterPath arrow;
    arrow.moveTo(placement.arrowTipX - metrics.arrowHalfWidth, base + overlap);
    arrow.lineTo(placement.arrowTipX, tip);
    arrow.lineTo(placement.arrowTipX + metrics.arrowHalfWidth, base + overlap);
    arrow.closeSubpath();
    return shape.united(arrow);
}

Popover::Popover(QWidget* anchor, QWidget* content, PopoverEdge anchorEdge, QBrush background,
                 QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      anchor_(anchor),
      content_(content),
      anchorEdge_(anchorEdge),
      background_(std::move(background)) {
    setAttribute(Qt::WA_TranslucentBackground);
    content_->setParent(this);
}

void Popover::open() {
    // The QPointer turns null once the anchor is destroyed; there is then nothing to open beside.
    if (anchor_ == nullptr) {
        return;
    }
    // The size a layout would give it: its hint, within its own limits.
    QSize size = content_->sizeHint()
                     .expandedTo(content_->minimumSizeHint())
                     .expandedTo(content_->minimumSize())
                     .boundedTo(content_->maximumSize());
    if (content_->hasHeightForWidth()) {
        size.setHeight(std::clamp(content_->heightForWidth(size.width()), content_->minimumHeight(),
                                  content_->maximumHeight()));
    }
    const QRect anchorRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    QScreen* screen = anchor_->screen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    placement_ = placePopover(toRect(anchorRect), size.width(), size.height(), anchorEdge_,
                              toRect(available));
    setGeometry(toQRect(placement_.frame));
    content_->setGeometry(toQRect(placement_.content));
    // Being given a new parent in the constructor hid the content, so it needs a show of its own.
    content_->show();
    show();
    // When the popover is already shown at the same size, showing it repaints nothing, yet the
    // arrow may have moved within it.
    update();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(popoverShape(placement_), background_);
}

void Popover::mousePressEvent(QMouseEvent* event) {
    // A press on the anchor closes the popover and stops there: passed on, it would open
    // the popover again at once.
    if (!rect().contains(event->position().toPoint()) && anchor_ != nullptr) {
        const QPoint onAnchor = anchor_->mapFromGlobal(event->globalPosition().toPoint());
        // Written at each outside press, so a press off the anchor clears what an earlier one on
        // it set. It has to stand before the base's handler, which closes the popup.
        setAttribute(Qt::WA_NoMouseReplay, anchor_->rect().contains(onAnchor));
    }
    QWidget::mousePressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit closed();
}

}  // namespace brivane::kit
