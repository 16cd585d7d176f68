/*
 * Copies the pixels already painted under a widget out of the window's backing store, then later
 * lays that copy back, draws fresh content over it and flushes only the region that changed.
 * keepBelow() fills below_ and grows kept_ during an ordinary Qt paint. paint() uses them only
 * while the scale and offset recorded with them still hold. The copy is in device pixels and
 * callers speak in points, so a region is scaled outwards before it is checked against kept_.
 * Refusals come before any drawing, so a false result leaves the window untouched.
 */
#include "app/kit/straight_painter.h"

#include <QBackingStore>
#include <QGraphicsEffect>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstring>

#include "app/kit/focus_ring.h"
#include "app/kit/painting.h"

namespace brivane::kit {

namespace {

// The device pixels a region of points touches.
QRegion devicePixels(const QRegion& region, double ratio) {
    QRegion pixels;
    for (const QRect& r : region) {
        // QRect::right() is inclusive, hence the +1 before scaling and the -1 after. At ratio 1.5
        // a rectangle with left 1 and width 1 spans 1.5 to 3.0 and gives pixels 1 to 2, so a
        // partly touched pixel counts.
        pixels += QRect(QPoint(static_cast<int>(std::floor(r.left() * ratio)),
                               static_cast<int>(std::floor(r.top() * ratio))),
                        QPoint(static_cast<int>(std::ceil((r.right() + 1) * ratio)) - 1,
                               static_cast<int>(std::ceil((r.bottom() + 1) * ratio)) - 1));
    }
    return pixels;
}

// The tolerance absorbs rounding error from the scaling. At ratio 1.25 a position of 4 gives 5 and
// passes, while 5 gives 6.25 and fails.
bool wholePixel(double v) {
    return std::abs(v - std::round(v)) < 1e-6;
}

// Where the widget lies in its window, in device pixels, when that is a whole pixel.
bool deviceOffset(const QWidget* widget, double ratio, QPoint& offset) {
    const QPointF at = QPointF(widget->mapTo(widget->window(), QPoint())) * ratio;
    if (!wholePixel(at.x()) || !wholePixel(at.y())) {
        return false;
    }
    offset = QPoint(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
    return true;
}

bool drawnThroughEffect(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QGraphicsEffect* effect = w->graphicsEffect();
        if (effect != nullptr && effect->isEnabled()) {
            return true;
        }
        if (w->isWindow()) {
            break;
        }
    }
    return false;
}

QImage* windowImage(QWidget* window) {
    QBackingStore* store = window->backingStore();
    QPaintDevice* device = store != nullptr ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) {
        return nullptr;
    }
    // The devType() test is what makes this cast valid. Both accepted formats use 4 bytes a pixel,
    // which the memcpy in keepBelow() relies on.
    auto* image = static_cast<QImage*>(device);
    return image->format() == QImage::Format_ARGB32_Premultiplied ||
                   image->format() == QImage::Format_RGB32
               ? image
               : nullptr;
}

}  // namespace

bool coveredAbove(const QWidget* widget, const QRegion& region) {
    const auto covers = [&](const QWidget* other, const QRect& inWidget) {
        return other != nullptr && !other->isWindow() && other->isVisible() &&
               region.intersects(inWidget);
    };
    // A child's geometry() is already in this widget's coordinates. Its whole rectangle counts as
    // cover, whatever it really draws there.
    for (const QObject* object : widget->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child != nullptr && covers(child, child->geometry())) {
            return true;
        }
    }
    // Climbs to the window, since a later sibling of an ancestor is also drawn over this widget.
    for (const QWidget* node = widget; node != nullptr && !node->isWindow();
         node = node->parentWidget()) {
        const QWidget* parent = node->parentWidget();
        if (parent == nullptr) {
            break;
        }
        // Children are drawn in the order they stand in, the last on top.
        bool later = false;
        for (const QObject* object : parent->children()) {
            if (object == node) {
                later = true;
                continue;
            }
            const auto* sibling = qobject_cast<const QWidget*>(object);
            if (later && sibling != nullptr &&
                covers(sibling, QRect(widget->mapFrom(parent, sibling->geometry().topLeft()),
                                      sibling->size()))) {
                return true;
            }
        }
    }
    return false;
}

StraightPainter::StraightPainter(QWidget* widget) : widget_(widget) {}

void StraightPainter::keepBelow(QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    QImage* image = windowImage(widget_->window());
    if (engine == nullptr || image == nullptr || engine->paintDevice() != image) {
        return;  // a picture of the widget, not the window
    }
    const double ratio = widget_->devicePixelRatioF();
    QPoint offset;
    if (!deviceOffset(widget_, ratio, offset)) {
        // With kept_ empty, paint() refuses a non-empty region even if the widget returns to the
        // recorded offset.
        kept_ = QRegion();
        return;
    }
    const QSize size(static_cast<int>(std::ceil(widget_->width() * ratio)),
                     static_cast<int>(std::ceil(widget_->height() * ratio)));
    if (offset != offset_ || ratio != ratio_ || below_.size() != size) {
        // The new image's pixels are uninitialised, so kept_ must be emptied along with it.
        below_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        kept_ = QRegion();
        offset_ = offset;
        ratio_ = ratio;
    }
    // The pixels this paint draws are those of the engine's system clip: what lies below
    // them has just been painted.
    const QRegion painted = engine->systemClip().translated(-offset) & below_.rect() &
                            image->rect().translated(-offset);
    // The intersections above keep both sides of the copy in bounds. With an offset of (100, 40),
    // widget pixel (10, 10) is read from window pixel (110, 50).
    for (const QRect& part : painted) {
        const auto bytes = static_cast<std::size_t>(part.width()) * 4;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            std::memcpy(below_.scanLine(y) + static_cast<std::size_t>(part.left()) * 4,
                        image->constScanLine(y + offset.y()) +
                            static_cast<std::size_t>(part.left() + offset.x()) * 4,
                        bytes);
        }
    }
    kept_ += painted;
}

void StraightPainter::forget() {
    // A null image no longer matches the size of a non-empty widget, so the next keepBelow()
    // allocates again.
    below_ = QImage();
    kept_ = QRegion();
}

bool StraightPainter::paint(const QRegion& region,
                            const std::function<void(QPainter&, const QRect&)>& paint) {
    QWidget* window = widget_->window();
    QWindow* handle = window->windowHandle();
    if (!widget_->isVisible() || window->isMinimized() || handle == nullptr ||
        !handle->isExposed() || windowImage(window) == nullptr) {
        return false;
    }
    const double ratio = widget_->devicePixelRatioF();
    QPoint offset;
    // ratio_ starts at 0, so nothing passes before a keepBelow() has recorded a scale.
    // deviceOffset() must run before offset is compared.
    if (ratio != ratio_ || !deviceOffset(widget_, ratio, offset) || offset != offset_ ||
        !(devicePixels(region, ratio) - kept_).isEmpty() || drawnThroughEffect(widget_) ||
        coveredAbove(widget_, region)) {
        return false;
    }
    // A ring drawn over the widget or over what it holds would be painted out.
    if (QWidget* ring = focusRingWidget();
        ring != nullptr && (ring == widget_ || widget_->isAncestorOf(ring))) {
        return false;
    }
    // Makes the copy draw one pixel to one: at ratio 2, 200 pixels cover 100 points.
    below_.setDevicePixelRatio(ratio);
    QBackingStore* store = window->backingStore();
    const QPoint at = widget_->mapTo(window, QPoint());
    const QRegion inWindow = region.translated(at);
    store->beginPaint(inWindow);
    {
        // The inner scope ends the painter before endPaint() is called.
        QPainter painter(store->paintDevice());
        painter.translate(at);
        for (const QRect& area : region) {
            painter.save();
            painter.setClipRect(area);
            // Source replaces the old pixels, alpha included. Blending here instead would let
            // translucent content build up from frame to frame.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            drawInBands(painter, QRectF(area), [&] { painter.drawImage(QPointF(0, 0), below_); });
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            paint(painter, area);
            painter.restore();
        }
    }
    store->endPaint();
    store->flush(inWindow, handle);
    return true;
}

}  // namespace brivane::kit
