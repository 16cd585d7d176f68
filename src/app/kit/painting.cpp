/*
 * Builds the outlines, soft shadows, dark translucent fills and gradients that painting code draws
 * with. A shadow is rasterised once as a coloured mask, blurred by repeated box passes and kept in
 * one cache shared by all callers; later paints only place the kept image. Materials and text
 * floors work together through a property on the widget: painting a text material records the area
 * it darkened, and what is painted later on a descendant looks that up so as not to darken the
 * same place twice. That needs the ancestor to paint before its descendants.
 */
#include "app/kit/painting.h"

#include <QCache>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace brivane::kit {

namespace {

// Each corner runs from 1.6 r along one side to 1.6 r along the other, with its control
// points a quarter of r from the corner: the curve leaves each side with almost no bend
// and passes the diagonal where a circular arc of radius r would.
constexpr double kCornerReach = 1.6;
// With these factors the curve's midpoint lies (1.6 + 3 * 0.248) / 8 = 0.293 r from each side,
// where an arc of radius r has 1 - 1/√2 = 0.293 r. Changing one factor alone moves the corner off
// that point.
constexpr double kCornerHandle = 0.248;

// Three box blurs in a row come close to a Gaussian.
void boxBlurPass(std::vector<float>& data, int width, int height, int channels, int radius,
                 bool horizontal) {
    if (radius <= 0) {
        return;
    }
    // Results collect here and are copied back only once the whole line is done, since the running
    // sum still reads the old values up to `radius` pixels behind.
    std::vector<float> line;
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    line.resize(static_cast<std::size_t>(length) * channels);
    // The divisor stays the full window even where the window hangs over the edge. Pixels outside
    // count as zero, so the image fades towards its borders instead of repeating its edge.
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i, int c) -> float& {
            const int x = horizontal ? i : l;
            const int y = horizontal ? l : i;
            return data[(static_cast<std::size_t>(y) * width + x) * channels + c];
        };
        for (int c = 0; c < channels; ++c) {
            // The sum slides along the line, dropping one pixel and taking in one per step, so the
            // cost does not grow with the radius. With radius 1 the step from pixel 4 to 5 drops
            // pixel 3 and adds pixel 6.
            float sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += (i >= 0 && i < length) ? at(i, c) : 0.0f;
            }
            for (int i = 0; i < length; ++i) {
                line[static_cast<std::size_t>(i) * channels + c] = sum * scale;
                const int out = i - radius;
                const int in = i + radius + 1;
                sum -= (out >= 0 && out < length) ? at(out, c) : 0.0f;
                sum += (in >= 0 && in < length) ? at(in, c) : 0.0f;
            }
        }
        for (int i = 0; i < length; ++i) {
            for (int c = 0; c < channels; ++c) {
                at(i, c) = line[static_cast<std::size_t>(i) * channels + c];
            }
        }
    }
}

// What decides the pixels of a blurred shadow. The offset is left out because it only moves the
// finished image; anything new that changes the pixels must join the key, its equality and its
// hash.
struct ShadowKey {
    int width;
    int height;
    int radiusKey;
    QRgb color;
    quint64 shapeKey;
    bool operator==(const ShadowKey&) const = default;
};

size_t qHash(const ShadowKey& key, size_t seed = 0) {
    return ::qHashMulti(seed, key.width, key.height, key.radiusKey, key.color, key.shapeKey);
}

// A key for the shape's outline relative to its own bounds, so one shape cached at one
// place serves the same shape anywhere.
quint64 shapeKey(const QPainterPath& shape) {
    const QRectF bounds = shape.boundingRect();
    auto key = static_cast<quint64>(shape.elementCount());
    for (int i = 0; i < shape.elementCount(); ++i) {
        const auto element = shape.elementAt(i);
        // Rounded to quarter pixels, so differences too small to show share a key: 10.3 gives 41,
        // while 10.4 gives 42. The arithmetic is unsigned and may wrap.
        key = key * 31 + static_cast<quint64>(std::llround((element.x - bounds.x()) * 4));
        key = key * 31 + static_cast<quint64>(std::llround((element.y - bounds.y()) * 4));
    }
    return key;
}

}  // namespace

// Picks one of three outlines. A radius of 20 needs 32 along each side for a corner, so it is
// eased when the shorter side is at least 64; at 60 it becomes a plain arc of 20, and at 30 an arc
// of 15, which is a capsule. No radius or an empty side gives the bare rectangle.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double shortest = std::min(rect.width(), rect.height());
    radius = std::max(0.0, radius);
    if (radius <= 0 || shortest <= 0) {
        path.addRect(rect);
        return path;
    }
    if (radius * kCornerReach > shortest / 2) {
        // Too little side for the eased corner: as round as the rectangle allows.
        const double fitting = std::min(radius, shortest / 2);
        path.addRoundedRect(rect, fitting, fitting);
        return path;
    }
    const double reach = radius * kCornerReach;
    const double handle = radius * kCornerHandle;
    const double l = rect.left();
    const double t = rect.top();
    const double r = rect.right();
    const double b = rect.bottom();
    // Clockwise from the end of the top-left corner, each side ending where the next curve starts.
    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    path.cubicTo(r - handle, t, r, t + handle, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - handle, r - handle, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + handle, b, l, b - handle, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + handle, l + handle, t, l + reach, t);
    path.closeSubpath();
    return path;
}

void strokeContinuousOutline(QPainter& painter, const QRectF& rect, double radius,
                             const QBrush& brush) {
    QPen pen(brush, 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The path runs half a pixel inside the rectangle, so a line of width 1 reaches exactly to its
    // edge. The radius shrinks by the same half to keep the corners parallel to the outer shape.
    painter.strokePath(
        continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5)),
        pen);
    painter.restore();
}

QImage blurred(const QImage& image, double radius) {
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    radius = std::max(radius, 0.0);
    // Three passes of a box this wide spread like a Gaussian of deviation radius / 2.
    const int box = static_cast<int>(std::lround((std::sqrt(radius * radius + 1) - 1) / 2));
    if (box == 0 || source.isNull()) {
        return source;
    }
    const int width = source.width();
    const int height = source.height();
    // The channels are averaged premultiplied, so transparent pixels add no colour of their own
    // and the edges do not darken or tint. Floats keep the six passes from piling up rounding
    // errors.
    std::vector<float> data(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            auto* pixel = &data[(static_cast<std::size_t>(y) * width + x) * 4];
            pixel[0] = static_cast<float>(qAlpha(line[x]));
            pixel[1] = static_cast<float>(qRed(line[x]));
            pixel[2] = static_cast<float>(qGreen(line[x]));
            pixel[3] = static_cast<float>(qBlue(line[x]));
        }
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(data, width, height, 4, box, true);
        boxBlurPass(data, width, height, 4, box, false);
    }
    for (int y = 0; y < height; ++y) {
        // The non-const access detaches the pixels if they are still shared with `image`, so the
        // caller's picture stays as it was.
        auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const auto* pixel = &data[(static_cast<std::size_t>(y) * width + x) * 4];
            const auto channel = [](float v) {
                return std::clamp(static_cast<int>(v + 0.5f), 0, 255);
            };
            const int alpha = channel(pixel[0]);
            // A premultiplied colour may not exceed its alpha; the channels are rounded
            // separately, so the limit is applied again here.
            line[x] = qRgba(std::min(channel(pixel[1]), alpha), std::min(channel(pixel[2]), alpha),
                            std::min(channel(pixel[3]), alpha), alpha);
        }
    }
    return source;
}

// One cache for the whole program, built on first use, with each image's cost counted in bytes.
// Nothing here locks it, so its users must stay on one thread.
static QCache<ShadowKey, QImage>& shadowCache() {
    static QCache<ShadowKey, QImage> cache(kShadowCacheBytes);
    return cache;
}

qsizetype shadowCacheBytes() {
    return shadowCache().totalCost();
}

void clearShadowCache() {
    shadowCache().clear();
}

// One margin for all four sides, taking the larger shift of the two axes: radius 20 with an offset
// of (0, 8) gives 30 + 8 = 38.
double shadowExtent(double radius, const QPointF& offset) {
    return std::ceil(radius * 1.5) + std::max(std::abs(offset.x()), std::abs(offset.y()));
}

void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius,
                 const QPointF& offset) {
    const QRectF bounds = shape.boundingRect();
    if (bounds.isEmpty() || color.alpha() == 0) {
        return;
    }
    // Three passes spread the shape by three box radii, which this margin covers: for radius 28
    // the box is 14, the spread 42 and the margin 42. A smaller one would cut the shadow off in a
    // straight line.
    const int margin = static_cast<int>(std::ceil(radius * 1.5));
    auto& cache = shadowCache();
    const ShadowKey key{static_cast<int>(std::ceil(bounds.width())),
                        static_cast<int>(std::ceil(bounds.height())),
                        static_cast<int>(std::lround(radius * 4)), color.rgba(), shapeKey(shape)};
    QImage* image = cache.object(key);
    if (image == nullptr) {
        QImage mask(key.width + 2 * margin, key.height + 2 * margin,
                    QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the mask is read for the blur.
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing);
            maskPainter.translate(margin - bounds.x(), margin - bounds.y());
            maskPainter.fillPath(shape, color);
        }
        image = new QImage(blurred(mask, radius));
        cache.insert(key, image, static_cast<int>(image->sizeInBytes()));
        // The cache owns the image after the insert and deletes it at once if it alone costs more
        // than the limit, so the old pointer must not be used. At 4 bytes a pixel that is anything
        // past 2048 by 2048, and no shadow is painted then.
        image = cache.object(key);
        if (image == nullptr) {
            return;
        }
    }
    const QPointF at = bounds.topLeft() + offset - QPointF(margin, margin);
    drawInBands(painter, QRectF(at, QSizeF(image->size()) / image->devicePixelRatio()),
                [&] { painter.drawImage(at, *image); });
}

namespace {

// The least tint under text. A live blur would soften a bright backdrop behind the text; a
// tint alone must darken it instead, so that secondary text on the material stays readable
// (4.5:1) even over the brightest theme colours.
constexpr double kLegibleTint = 0.8;
// Where a widget laid that floor, in its own coordinates.
constexpr const char* kFloorProperty = "brivaneMaterialFloor";

// Whether an ancestor of the widget painted on has laid the floor under all of `shape`.
bool floorLiesBelow(const QPainter& painter, const QPainterPath& shape) {
    auto* widget = dynamic_cast<QWidget*>(painter.device());
    if (widget == nullptr) {
        return false;
    }
    // Taken through the painter's transform into the widget's coordinates, then shifted into each
    // ancestor's, since that is where the recorded floor is measured.
    const QRectF bounds = painter.transform().mapRect(shape.boundingRect());
    for (QWidget* above = widget->parentWidget(); above != nullptr; above = above->parentWidget()) {
        const QVariant floor = above->property(kFloorProperty);
        if (floor.isValid()) {
            const QRectF inAncestor = bounds.translated(widget->mapTo(above, QPointF(0, 0)));
            // One pixel of slack, so rounded positions do not make a covered shape count as
            // uncovered.
            if (floor.toRectF().adjusted(-1, -1, 1, 1).contains(inAncestor)) {
                return true;
            }
        }
        // The window's own floor has been checked by now; what lies beyond belongs to another
        // window.
        if (above->isWindow()) {
            break;
        }
    }
    return false;
}

}  // namespace

double materialTint(Material material, double opacity, MaterialUse use, bool floorBelow) {
    double alpha = 0.35;
    switch (material) {
        case Material::ultraThin:
            alpha = 0.35;
            break;
        case Material::thin:
            alpha = 0.5;
            break;
        case Material::regular:
            alpha = 0.65;
            break;
        case Material::thick:
            alpha = 0.8;
            break;
    }
    const double tint = alpha * std::clamp(opacity, 0.0, 1.0);
    // On the floor, the material's own strength still adds to it.
    return use == MaterialUse::text && !floorBelow ? kLegibleTint + (1 - kLegibleTint) * tint
                                                   : tint;
}

void paintTextFloor(QPainter& painter, const QRectF& textArea) {
    constexpr double kSoftness = 28;
    const QRectF area = textArea.adjusted(-kSoftness, -kSoftness / 2, kSoftness, kSoftness / 2);
    QPainterPath under;
    under.addRect(area);
    if (floorLiesBelow(painter, under)) {
        return;
    }
    // A shadow without an offset serves as the floor, so it is cached like one. It records no
    // property, so materials painted on descendants do not count it as a floor.
    paintShadow(painter, continuousRoundedRect(area, kSoftness),
                QColor::fromRgbF(0.11f, 0.11f, 0.13f, static_cast<float>(kLegibleTint)), kSoftness,
                QPointF(0, 0));
}

void paintTextFloorUnder(QPainter& painter, std::initializer_list<const QLabel*> labels) {
    QRectF area;
    for (const QLabel* label : labels) {
        if (label == nullptr || label->isHidden() || label->text().isEmpty()) {
            continue;
        }
        const QRect box = label->contentsRect();
        // The advance is measured as if the text were one line, so wrapped text is capped at the
        // label's full width. A text 120 wide centred in a box of 200 covers 40 to 160.
        const int wide =
            std::min(box.width(), label->fontMetrics().horizontalAdvance(label->text()));
        const int tall = std::min(box.height(), label->sizeHint().height());
        const QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                               QSize(wide, tall), box);
        // `pos()` is in the parent's coordinates, so the labels must share the parent that is
        // being painted.
        area |= QRectF(text.translated(label->pos()));
    }
    if (!area.isEmpty()) {
        paintTextFloor(painter, area);
    }
}

void paintMaterial(QPainter& painter, const QPainterPath& shape, Material material, double opacity,
                   MaterialUse use) {
    const double weight = std::clamp(opacity, 0.0, 1.0);
    if (weight <= 0) {
        return;
    }
    // Looked up before this widget records its own area below. Chrome neither looks for a floor
    // nor leaves one.
    const bool floorBelow = use == MaterialUse::text && floorLiesBelow(painter, shape);
    const double tint = materialTint(material, weight, use, floorBelow);
    if (use == MaterialUse::text && !floorBelow) {
        if (auto* widget = dynamic_cast<QWidget*>(painter.device())) {
            widget->setProperty(kFloorProperty, painter.transform().mapRect(shape.boundingRect()));
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, QColor::fromRgbF(0.11f, 0.11f, 0.13f, static_cast<float>(tint)));
    // Set only after the tint is filled: the tint already contains the opacity, and would be
    // weakened twice. Only the sheen still needs it.
    painter.setOpacity(painter.opacity() * weight);
    // A faint lift at the top, as light through frosted glass.
    QLinearGradient sheen(shape.boundingRect().topLeft(), shape.boundingRect().bottomLeft());
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.035f));
    sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.0f));
    painter.fillPath(shape, sheen);
    painter.restore();
}

QConicalGradient conicGradient(const QPointF& centre, double startDegrees,
                               const QGradientStops& stops) {
    // Qt's conical gradient turns counter-clockwise from its angle; reversed stops and a
    // mirrored angle make it turn clockwise as the screens mean it.
    QConicalGradient gradient(centre, -startDegrees);
    QGradientStops reversed;
    for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
        // Walking backwards keeps the positions ascending, as `setStops` needs. A stop at 0.25
        // moves to 0.75: 270 degrees counter-clockwise, which is 90 clockwise.
        reversed.append({1.0 - it->first, it->second});
    }
    gradient.setStops(reversed);
    return gradient;
}

// The stops run from the start circle to the end circle: with radii 10 and 50, a stop at 0.5 lies
// at 30. The end radius is kept just above zero for the gradient itself, but must not be negative,
// as the clamp needs its bounds in order.
QRadialGradient radialGradient(const QPointF& centre, double startRadius, double endRadius,
                               const QGradientStops& stops) {
    QRadialGradient gradient(centre, std::max(endRadius, 0.001), centre,
                             std::clamp(startRadius, 0.0, endRadius));
    gradient.setStops(stops);
    return gradient;
}

// Colours run across the diagonal at right angles, so the other two corners match only in a
// square: at 200 by 100 the top-right one lies at 0.8 and the bottom-left one at 0.2.
QLinearGradient diagonalGradient(const QRectF& rect, const QGradientStops& stops) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setStops(stops);
    return gradient;
}

}  // namespace brivane::kit
