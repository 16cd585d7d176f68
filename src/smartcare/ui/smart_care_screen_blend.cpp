#include "smartcare/ui/smart_care_screen_blend.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace brivane::smartcare::ui {

namespace {

// Qt's division by 255, rounded as it rounds.
inline unsigned div255(unsigned x) {
    return (x + (x >> 8) + 0x80) >> 8;
}

// One byte screened as Qt screens it: at sixteen bits a channel, a + b - ab worked out as
// (65535 (a + b) - ab) / 65535 and taken back to eight bits. The alpha's 1 - (1 - a)(1 - b)
// comes out the same. With a and b at 257 times their bytes, 65535 (a + b) - ab is 257² times
// 255 (a + b) - ab, within 32 bits.
inline std::uint8_t screenedByte(unsigned a, unsigned b) {
    const std::uint32_t wide = 66049u * (255 * (a + b) - a * b);
    const std::uint32_t sixteen = (wide + (wide >> 16) + 0x8000) >> 16;
    return static_cast<std::uint8_t>((sixteen - (sixteen >> 8) + 0x80) >> 8);
}

}  // namespace

// A loop over bytes, built for AVX2 as well where the processor has it: the compiler takes
// eight of them to an instruction, where Qt takes one channel at a time.
__attribute__((target_clones("avx2", "default"))) void screenPixels(std::uint32_t* under,
                                                                    const std::uint32_t* light,
                                                                    std::size_t count,
                                                                    unsigned coverage) {
    auto* __restrict to = reinterpret_cast<std::uint8_t*>(under);
    const auto* __restrict from = reinterpret_cast<const std::uint8_t*>(light);
    const std::size_t bytes = count * 4;
    if (coverage >= 255) {
        for (std::size_t i = 0; i < bytes; ++i) {
            to[i] = screenedByte(to[i], from[i]);
        }
        return;
    }
    // Below full coverage Qt mixes the screened bytes with what was there, at eight bits.
    const unsigned rest = 255 - coverage;
    for (std::size_t i = 0; i < bytes; ++i) {
        to[i] = static_cast<std::uint8_t>(
            div255(screenedByte(to[i], from[i]) * coverage + to[i] * rest));
    }
}

bool screenOntoImage(QPainter& painter, const QImage& light, const QPointF& at,
                     const QRectF& area) {
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster ||
        light.format() != QImage::Format_ARGB32_Premultiplied) {
        return false;
    }
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return false;
    }
    auto& image = *static_cast<QImage*>(device);
    if (image.format() != QImage::Format_ARGB32_Premultiplied &&
        image.format() != QImage::Format_RGB32) {
        return false;
    }
    // One pixel of the picture on one of the image.
    const QTransform transform = painter.deviceTransform();
    const double scale = light.devicePixelRatio();
    if (transform.type() > QTransform::TxScale || std::abs(transform.m11() - scale) > 1e-9 ||
        std::abs(transform.m22() - scale) > 1e-9) {
        return false;
    }
    const QPointF origin = transform.map(at);
    const QRectF pixels = transform.mapRect(area);
    for (const double v :
         {origin.x(), origin.y(), pixels.left(), pixels.top(), pixels.right(), pixels.bottom()}) {
        if (std::abs(v - std::round(v)) > 1e-6) {
            return false;
        }
    }
    const QPoint corner(static_cast<int>(std::lround(origin.x())),
                        static_cast<int>(std::lround(origin.y())));
    const QRect target = pixels.toRect() & image.rect() & QRect(corner, light.size());
    // The coverage Qt gives a picture at the painter's opacity, cut as it cuts it.
    const auto coverage =
        (255u * static_cast<unsigned>(std::clamp(painter.opacity(), 0.0, 1.0) * 256)) >> 8;
    if (target.isEmpty() || coverage == 0) {
        return true;
    }
    // A widget painting into the window's image may own only part of it: the system clip
    // keeps out what lies past its parents and under opaque widgets above it.
    const QRegion system = engine->systemClip();
    const QRegion allowed = system.isEmpty() ? QRegion(target) : system & target;
    // The painter's own pixels, written where it writes them: the image is not detached.
    auto* bits = const_cast<uchar*>(image.constBits());
    for (const QRect& part : allowed) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(bits + y * image.bytesPerLine()) + part.left();
            const auto* source =
                reinterpret_cast<const std::uint32_t*>(light.constScanLine(y - corner.y())) +
                (part.left() - corner.x());
            screenPixels(row, source, static_cast<std::size_t>(part.width()), coverage);
        }
    }
    return true;
}

}  // namespace brivane::smartcare::ui
