// Drawing helpers the screens share: rounded rectangles with continuous corners, cached
// soft shadows and blurs, the translucent dark material, conic and radial gradients, and
// screen blending.
#pragma once

#include <QBrush>
#include <QColor>
#include <QConicalGradient>
#include <QGradientStops>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRadialGradient>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "app/core/material.h"

class QLabel;

namespace brivane::kit {

// A rounded rectangle whose corners ease into the sides instead of meeting them with a
// kink, as a circular arc does. A radius that does not fit gives a capsule.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

// A 1-pixel line along the inside of a continuous rounded rectangle (butt caps, miter
// joins, miter limit 10), so a clip to the same shape keeps all of it.
void strokeContinuousOutline(QPainter& painter, const QRectF& rect, double radius,
                             const QBrush& brush);

// A Gaussian-like blur of the image, `radius` pixels across each side.
QImage blurred(const QImage& image, double radius);

// The soft shadow of a shape: the shape filled with `color`, blurred by `radius` and moved
// by `offset`. Blurred once per shape size, radius and colour, then reused.
void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius,
                 const QPointF& offset);
// The blurred shadows kept for reuse, least recently used out past this many bytes: a card
// on its spring passes through a new size every frame, and each size would stay otherwise.
inline constexpr qsizetype kShadowCacheBytes = 16 << 20;
qsizetype shadowCacheBytes();
// Lets every kept shadow go, once the screens that cast them have: the next paint of a
// shadow still shown blurs it again, the same.
void clearShadowCache();
// The margin around a shape that its shadow may cover.
double shadowExtent(double radius, const QPointF& offset);

// What a material lies under: text, or chrome and panes that carry none of their own.
enum class MaterialUse { text, chrome };

// The translucent dark material behind panels, over whatever lies below, at an opacity:
// a dark tint of the material's strength times the opacity. Under text that tint lies on
// the legible floor, once per stack: a material painted over an ancestor's floored one
// that covers it adds only its own strength.
void paintMaterial(QPainter& painter, const QPainterPath& shape, Material material,
                   double opacity = 1, MaterialUse use = MaterialUse::text);
// The tint such a material lays down; `floorBelow` when a floor already lies under it.
double materialTint(Material material, double opacity, MaterialUse use, bool floorBelow);

// The same legible floor under text that lies straight on the window's field: the
// material's tint, soft at its edges, full behind `textArea`.
void paintTextFloor(QPainter& painter, const QRectF& textArea);
// The floor under the texts the labels show (where their alignment puts their lines, in
// their parent's coordinates), one floor under them all; hidden and empty labels aside.
void paintTextFloorUnder(QPainter& painter, std::initializer_list<const QLabel*> labels);
// A scan's path under its title, on that floor: white at this strength reads 4.5:1 on it
// however bright the field glows beneath.
inline constexpr double kScanningPathOpacity = 0.72;

// A conic gradient that turns clockwise from `startDegrees` (0 = the right, as the
// screens measure angles), its stops from 0 to 1 around the circle.
QConicalGradient conicGradient(const QPointF& centre, double startDegrees,
                               const QGradientStops& stops);
QRadialGradient radialGradient(const QPointF& centre, double startRadius, double endRadius,
                               const QGradientStops& stops);

// Paints `draw` with screen blending: what it draws lightens what lies below.
template <class Draw>
void paintScreenBlended(QPainter& painter, Draw&& draw) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    draw(painter);
    painter.restore();
}

// Qt splits a scaled, turned or blended draw taller than about a hundred lines over its
// thread pool, waking its threads for a few microseconds of work each; drawn in bands of
// fewer device lines, a draw stays on this thread. The bands' edges lie on whole device
// pixels, so no line is drawn twice or missed where two bands meet.
template <class Draw>
void drawInBands(QPainter& painter, const QRectF& area, Draw&& draw) {
    const double ratio = std::max(1.0, painter.device()->devicePixelRatioF());
    const QRect pixels(QPoint(static_cast<int>(std::floor(area.left() * ratio)),
                              static_cast<int>(std::floor(area.top() * ratio))),
                       QPoint(static_cast<int>(std::ceil(area.right() * ratio)) - 1,
                              static_cast<int>(std::ceil(area.bottom() * ratio)) - 1));
    constexpr int kBand = 64;
    for (int y = pixels.top(); y <= pixels.bottom(); y += kBand) {
        const int lines = std::min(kBand, pixels.bottom() + 1 - y);
        painter.save();
        painter.setClipRect(
            QRectF(pixels.left() / ratio, y / ratio, pixels.width() / ratio, lines / ratio),
            Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

// A linear gradient along a rectangle's diagonal, from its top-left corner to its
// bottom-right one.
QLinearGradient diagonalGradient(const QRectF& rect, const QGradientStops& stops);

}  // namespace brivane::kit
