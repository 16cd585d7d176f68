/*
 * Makes and reworks pictures held in memory: blank, blurred, softened, greyed and elliptical ones,
 * and finds which parts of a picture changed or show at all. softEllipse draws on a canvas from
 * transparentImage and finishes through blurredAt. The functions that walk pixels read rows as
 * 32-bit QRgb; softened and greyed convert to such a format first, while pictureChange and
 * opaqueArea expect it of their input.
 */
#include "app/kit/layer_images.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/kit/painting.h"

namespace brivane::kit {

double paintedRatio(const QPaintDevice& device) {
    return std::max(1.0, device.devicePixelRatioF());
}

QImage transparentImage(QSizeF logical, double ratio) {
    // Rounded up so that a fractional size loses no edge, and at least one pixel because an empty
    // QImage cannot be painted on: 10.5 by 0 at ratio 2 gives 21 by 1.
    QImage image(std::max(1, static_cast<int>(std::ceil(logical.width() * ratio))),
                 std::max(1, static_cast<int>(std::ceil(logical.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

QSizeF logicalSize(const QImage& image) {
    return QSizeF(image.size()) / image.devicePixelRatio();
}

QImage blurredAt(const QImage& image, double radius, double ratio) {
    // The radius is given in logical units and the blur works on pixels, so 4 at ratio 2 blurs by
    // 8.
    QImage result = blurred(image, radius * ratio);
    result.setDevicePixelRatio(ratio);
    return result;
}

QImage softened(const QImage& image, double radius) {
    if (radius <= 0) {
        return image;
    }
    // Three weights that add up to 1, so brightness is kept: radius 1 gives about 0.27, 0.45 and
    // 0.27. Each pass reaches one pixel to either side however large the radius; a larger one only
    // evens out the weights.
    const float side = std::exp(static_cast<float>(-1.0 / (2 * radius * radius)));
    const float middle = 1 / (1 + 2 * side);
    const float edge = side * middle;
    // Premultiplied channels can be averaged directly, without the hidden colour of transparent
    // pixels bleeding into the edges.
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out = source;
    const int w = source.width();
    const int h = source.height();
    const auto mixLine = [&](auto at, int length, auto put) {
        for (int i = 0; i < length; ++i) {
            // Past either end the border pixel is repeated, so the border does not fade.
            const QRgb a = at(std::max(i - 1, 0));
            const QRgb b = at(i);
            const QRgb c = at(std::min(i + 1, length - 1));
            const auto mix = [&](int (*channel)(QRgb)) {
                return std::clamp(static_cast<int>(channel(a) * edge + channel(b) * middle +
                                                   channel(c) * edge + 0.5f),
                                  0, 255);
            };
            put(i, qRgba(mix(qRed), mix(qGreen), mix(qBlue), mix(qAlpha)));
        }
    };
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        mixLine([&](int x) { return in[x]; }, w, [&](int x, QRgb v) { line[x] = v; });
    }
    // The columns are mixed from the finished rows. Writing to out detaches it from source, so
    // neighbours are read before they are mixed.
    source = out;
    for (int x = 0; x < w; ++x) {
        mixLine([&](int y) { return reinterpret_cast<const QRgb*>(source.constScanLine(y))[x]; }, h,
                [&](int y, QRgb v) { reinterpret_cast<QRgb*>(out.scanLine(y))[x] = v; });
    }
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

QImage greyed(const QImage& image) {
    QImage grey = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // A weighted mean of the channels cannot exceed the largest of them, so the grey stays
            // within alpha, as the premultiplied format requires.
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    grey.setDevicePixelRatio(image.devicePixelRatio());
    return grey;
}

QImage softEllipse(QSizeF size, const QBrush& fill, double blur, double ratio) {
    // Room on every side for the blur to fade out, so the picture is larger than the ellipse by
    // twice this margin.
    const double margin = std::ceil(blur * kBlurReach);
    QImage image = transparentImage(size + QSizeF(2 * margin, 2 * margin), ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The origin moves to the ellipse's centre, so a gradient in the fill is placed relative to
    // that centre.
    painter.translate(margin + size.width() / 2, margin + size.height() / 2);
    painter.setBrush(fill);
    painter.drawEllipse(QPointF(0, 0), size.width() / 2, size.height() / 2);
    painter.end();
    return blurredAt(image, blur, ratio);
}

void drawCentred(QPainter& painter, const QImage& image, double scale) {
    // Centred on the painter's origin, which the caller places. An image 200 pixels wide at ratio
    // 2 and scale 0.5 runs from -25 to 25.
    const QSizeF size = logicalSize(image) * scale;
    painter.drawImage(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()),
                      image);
}

QPointF pivot(const QImage& image) {
    // Halved in whole pixels before the ratio applies: a width of 101 at ratio 2 gives 25, not
    // 25.25.
    return QPointF(image.width() / 2, image.height() / 2) / image.devicePixelRatio();
}

// Compares the pictures in strips of six rows and adds at most one rectangle per strip, which
// follows the change loosely but keeps the region simple. Pictures of different sizes count as
// changed throughout.
QRegion pictureChange(const QImage& before, const QImage& after, double scale, const QRect& area) {
    if (before.size() != after.size()) {
        return area;
    }
    constexpr int kRows = 6;
    QRegion changed;
    for (int top = 0; top < after.height(); top += kRows) {
        int left = after.width();
        int right = -1;
        for (int y = top; y < std::min(top + kRows, after.height()); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
            int x = 0;
            while (x < after.width() && a[x] == b[x]) {
                ++x;
            }
            if (x == after.width()) {
                continue;
            }
            int last = after.width() - 1;
            // Needs no bounds check, because the pixel at x is known to differ.
            while (a[last] == b[last]) {
                --last;
            }
            left = std::min(left, x);
            right = std::max(right, last);
        }
        if (right >= 0) {
            const int bottom = std::min(top + kRows, after.height());
            // Pixels are divided by scale to reach the units of area, widened by one pixel and
            // rounded outwards. At scale 2, changed columns 10 to 13 give 4 to 8, both included.
            changed += QRect(QPoint(static_cast<int>(std::floor((left - 1) / scale)),
                                    static_cast<int>(std::floor((top - 1) / scale))),
                             QPoint(static_cast<int>(std::ceil((right + 2) / scale)),
                                    static_cast<int>(std::ceil((bottom + 1) / scale)))) &
                       area;
        }
    }
    return changed;
}

// The smallest rectangle, in pixels, around everything with an alpha above zero, faint pixels
// included. A fully transparent image gives an empty one.
QRect opaqueArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int left = 0;
        while (left < image.width() && qAlpha(line[left]) == 0) {
            ++left;
        }
        if (left == image.width()) {
            continue;
        }
        int right = image.width() - 1;
        while (qAlpha(line[right]) == 0) {
            --right;
        }
        area |= QRect(left, y, right - left + 1, 1);
    }
    return area;
}

}  // namespace brivane::kit
