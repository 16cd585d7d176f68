/*
 * Layers a card through a chain of cached images, each step reading what the step before left in a
 * member. prepare draws the soft sprites at quarter scale, renderLight places them into the small
 * light, and renderLit scales that light up and screens it onto the glass. renderBandLight tints
 * the sweeping band with the same small light, and compose stacks the results into the frame. The
 * order matters: the light has to be current before the lit glass or the band is made, and both
 * before compose. Images persist between calls, so a caller redraws only the areas that changed.
 */
#include "smartcare/ui/smart_care_running_compositor.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/kit/kit_color.h"
#include "app/kit/layer_images.h"
#include "app/kit/painting.h"
#include "smartcare/ui/smart_care_running_frames.h"
#include "smartcare/viewmodel/smart_care_card_backdrop.h"

namespace brivane::smartcare::ui {

namespace {

using kit::drawCentred;
using kit::kBlurReach;
using kit::logicalSize;
using kit::softEllipse;
using kit::transparentImage;
using kit::white;

// The band and the glows are drawn for sizes in steps of this many points.
constexpr double kSpriteStep = 8;

QColor clear() {
    return QColor(0, 0, 0, 0);
}

// Replaces the alpha the colour came with instead of multiplying it, so a translucent theme gives
// the same stops as an opaque one.
QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

}  // namespace

// The exact size is stored before the early return, because placement later uses it even when the
// sprites are kept. Sprites are made for the size rounded up to the step: widths 297 to 304 all
// give 304, so growing within that range redraws nothing. An empty size returns false and leaves
// the earlier key and sprites in place.
bool SmartCareRunningCompositor::prepare(QSize size, bool hero, const QColor& theme) {
    size_ = size;
    const double W = std::ceil(size.width() / kSpriteStep) * kSpriteStep;
    const double H = std::ceil(size.height() / kSpriteStep) * kSpriteStep;
    const std::vector<double> key{W, H, hero ? 1.0 : 0.0, static_cast<double>(theme.rgba())};
    if (W <= 0 || H <= 0 || key == key_) {
        return false;
    }
    key_ = key;
    const double k = kGlowScale;
    // The band, at the glows' resolution: it is as soft as they are.
    {
        const double bandHeight = hero ? 128 : 96;
        const double blur = hero ? 18 : 14;
        const QSizeF band(W * 1.35 * k, bandHeight * k);
        // The margin leaves clear pixels around the shape for the blur to spread into; without it
        // the soft edge would be cut off at the image's border.
        const double margin = std::ceil(blur * k * kBlurReach);
        QImage image = transparentImage(band + QSizeF(2 * margin, 2 * margin), 1);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient across(margin, 0, margin + band.width(), 0);
        across.setStops({{0, clear()},
                         {0.25, withAlpha(theme, 0.16)},
                         {0.5, white(0.16)},
                         {0.75, withAlpha(theme, 0.24)},
                         {1, clear()}});
        painter.fillPath(kit::continuousRoundedRect(QRectF(QPointF(margin, margin), band), 80 * k),
                         across);
        // Painting has to end before the image is handed on to be blurred.
        painter.end();
        band_ = kit::blurred(image, blur * k);
    }
    // Sizes come in as card points and are multiplied by the scale here, the blur too: 28 points
    // become 7 small pixels.
    const auto glow = [&](double w, double h, const QGradientStops& stops) {
        const double radius = 0.58 * std::max(w, h) * k;
        return softEllipse(QSizeF(w * k, h * k),
                           kit::radialGradient(QPointF(0, 0), 0, radius, stops), 28 * k, 1);
    };
    glowA_ = glow(W * 0.92, H * 0.62,
                  {{0, white(0.1764)},
                   {1.0 / 3, withAlpha(theme, 0.42)},
                   {2.0 / 3, withAlpha(theme, 0.231)},
                   {1, clear()}});
    // Same proportions as the first glow at a lower strength: the white centre is 0.42 of the
    // second stop's alpha and the third stop 0.55 of it, so 0.34 gives 0.1428 and 0.187. Change
    // the stops together to keep the falloff alike.
    glowB_ = glow(W * 0.74, H * 0.5,
                  {{0, white(0.1428)},
                   {1.0 / 3, withAlpha(theme, 0.34)},
                   {2.0 / 3, withAlpha(theme, 0.187)},
                   {1, clear()}});
    {
        const double streakHeight = std::max(52.0, H * 0.18) * k;
        const QSizeF streak(W * 0.92 * k, streakHeight);
        const double margin = std::ceil(22 * k * kBlurReach);
        QImage image = transparentImage(streak + QSizeF(2 * margin, 2 * margin), 1);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient across(margin, 0, margin + streak.width(), 0);
        across.setStops({{0, clear()},
                         {0.25, white(0.12)},
                         {0.5, withAlpha(theme, 0.38)},
                         {0.75, white(0.1)},
                         {1, clear()}});
        painter.fillPath(
            kit::continuousRoundedRect(QRectF(QPointF(margin, margin), streak), streakHeight / 2),
            across);
        painter.end();
        streak_ = kit::blurred(image, 22 * k);
    }
    {
        const double baseHeight = H * 0.46 * k;
        const double margin = std::ceil(20 * k * kBlurReach);
        QImage image = transparentImage(QSizeF(W * k + 2 * margin, baseHeight + 2 * margin), 1);
        QPainter painter(&image);
        QLinearGradient down(0, margin, 0, margin + baseHeight);
        down.setStops({{0, clear()},
                       {1.0 / 3, withAlpha(theme, 0.16)},
                       {2.0 / 3, withAlpha(theme, 0.34)},
                       {1, white(0.1)}});
        // The fill runs through the side margins as well, so the blur finds colour beyond the
        // card's left and right edges and does not fade there. Only the top and bottom margins
        // stay clear.
        painter.fillRect(QRectF(0, margin, W * k + 2 * margin, baseHeight), down);
        painter.end();
        base_ = kit::blurred(image, 20 * k);
    }
    return true;
}

// Rounded up so that the small pixels reach the card's far edge, 301 points giving 76 pixels, and
// at least 1 each way so the images made from it are never empty.
QSize SmartCareRunningCompositor::lightSize() const {
    return {std::max(1, static_cast<int>(std::ceil(size_.width() * kGlowScale))),
            std::max(1, static_cast<int>(std::ceil(size_.height() * kGlowScale)))};
}

// `area` is in small pixels, while `halo` paints in card points. Outside `area` the light keeps
// its old pixels, so a new size or a new glow moment needs an `area` covering the whole light.
void SmartCareRunningCompositor::renderLight(double glowMoment, const QRect& area,
                                             const std::function<void(QPainter&)>& halo) {
    const double W = size_.width();
    const double H = size_.height();
    const double k = kGlowScale;
    const QSize small = lightSize();
    std::vector<double> glowsKey = key_;
    // The exact size joins the key because cards of 301 and 304 points share sprites and a light
    // size of 76, yet the glows sit at different places on them. The moment is compared exactly,
    // so a caller has to pass the identical value to reuse the glows.
    glowsKey.insert(glowsKey.end(), {W, H, glowMoment});
    if (glows_.size() != small || glowsKey != glowsKey_) {
        // The glows alone, kept whole for their moment: a step of the halo alone lays its
        // patch of them down again and screens the halo over it.
        if (glows_.size() != small) {
            glows_ = QImage(small, QImage::Format_ARGB32_Premultiplied);
        }
        glows_.fill(Qt::transparent);
        QPainter layer(&glows_);
        layer.setRenderHint(QPainter::SmoothPixmapTransform);
        layer.scale(k, k);
        const QSizeF base = logicalSize(base_) / k;
        // Centres the blurred base on the card's bottom 46 percent, its margins spilling over
        // evenly. With H at 200 the strip runs from 108 to 200; a base 132 points high starts at
        // 108 - 20 = 88 and ends at 220.
        layer.drawImage(
            QRectF(W / 2 - base.width() / 2, H - H * 0.46 - (base.height() - H * 0.46) / 2,
                   base.width(), base.height()),
            base_);
        const auto placed = glowPlacements(glowMoment, W, H);
        const QImage* pictures[] = {&glowA_, &glowB_, &streak_};
        // Placements pair with pictures by position: first glow, second glow, streak. There can be
        // no more placements than the three pictures listed.
        for (std::size_t i = 0; i < placed.size(); ++i) {
            layer.save();
            layer.translate(placed[i].x, placed[i].y);
            layer.rotate(placed[i].degrees);
            // Dividing by the scale cancels the painter's own, since the sprites are already
            // small: a placement scale of 1 lays them down pixel for pixel.
            drawCentred(layer, *pictures[i], placed[i].scale / k);
            layer.restore();
        }
        // The mask is measured in small pixels, so the scale to card points has to go first.
        layer.resetTransform();
        QLinearGradient mask(0, 0, 0, small.height());
        for (const GlowMaskStop& stop : scanGlowMask()) {
            mask.setColorAt(stop.at,
                            QColor(0, 0, 0, static_cast<int>(std::lround(stop.opacity * 255))));
        }
        // Keeps what is drawn and multiplies it by the mask's alpha; the mask's black never shows.
        // It must follow all the sprites, or later ones would escape the fade.
        layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layer.fillRect(QRect(QPoint(), small), mask);
        glowsKey_ = std::move(glowsKey);
        ++glowsDrawn_;
    }
    QImage& light = light_;
    if (light.size() != small) {
        light = QImage(small, QImage::Format_ARGB32_Premultiplied);
    }
    QPainter layer(&light);
    layer.setClipRect(area);
    // Source mode overwrites the previous halo with the plain glows. Blending here would let halos
    // pile up from step to step.
    layer.setCompositionMode(QPainter::CompositionMode_Source);
    layer.drawImage(QPointF(0, 0), glows_);
    if (halo) {
        layer.setRenderHint(QPainter::SmoothPixmapTransform);
        layer.setCompositionMode(QPainter::CompositionMode_Screen);
        layer.scale(k, k);
        halo(layer);
    }
}

// Needs the light to be current, and `surface` to hold 4 bytes a pixel, as the rows are copied
// raw. Pixels outside `region` stay as they were, so after a change of size `region` has to cover
// the whole card.
void SmartCareRunningCompositor::renderLit(const QImage& surface, const QRegion& region) {
    // The light at the card's resolution, screened onto the glass once per step where it
    // changed.
    const double ratio = surface.devicePixelRatio();
    QImage& up = lightUp_;
    if (up.size() != surface.size()) {
        up = QImage(surface.size(), QImage::Format_ARGB32_Premultiplied);
    }
    up.setDevicePixelRatio(ratio);
    {
        QPainter painter(&up);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double k = kGlowScale;
        // Sized from the light's own pixels, not the card, so each one spans exactly 4 points. For
        // a width of 301 that is 76 pixels or 304 points, the excess falling outside the image.
        const QRectF whole(0, 0, light_.width() / k, light_.height() / k);
        for (const QRect& area : region) {
            painter.save();
            painter.setClipRect(area);
            kit::drawInBands(painter, QRectF(area), [&] { painter.drawImage(whole, light_); });
            painter.restore();
        }
    }
    QImage& lit = lit_;
    if (lit.size() != surface.size()) {
        lit = QImage(surface.size(), QImage::Format_ARGB32_Premultiplied);
    }
    lit.setDevicePixelRatio(ratio);
    // Rounds outwards so partly covered device pixels are included, with +1 and -1 because QRect's
    // right and bottom are inclusive. At a ratio of 1.5, points 3 to 5 become pixels 4 to 8.
    for (const QRect& area : region) {
        // In device pixels.
        const QRect pixels =
            QRect(QPoint(static_cast<int>(std::floor(area.left() * ratio)),
                         static_cast<int>(std::floor(area.top() * ratio))),
                  QPoint(static_cast<int>(std::ceil((area.right() + 1) * ratio)) - 1,
                         static_cast<int>(std::ceil((area.bottom() + 1) * ratio)) - 1)) &
            lit.rect();
        const auto bytes = static_cast<std::size_t>(pixels.width()) * 4;
        const auto offset = static_cast<std::size_t>(pixels.left()) * 4;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            // Starts again from the untouched glass each time; screening onto the last result
            // would brighten it with every step.
            std::memcpy(lit.scanLine(y) + offset, surface.constScanLine(y) + offset, bytes);
            screenOnto(lit.scanLine(y) + offset, up.constScanLine(y) + offset, bytes);
        }
    }
}

// Each call replaces the image that the next one compares with, so the returned rows must be
// composed or gathered by the caller, or their change is lost.
QRegion SmartCareRunningCompositor::renderBandLight(double offset) {
    // The band where it is now, on the light's small pixels (between two of its rows as it
    // slides), each pixel's colour taken through the light above it.
    const QImage& light = light_;
    const QImage& band = band_;
    QImage next(light.size(), QImage::Format_ARGB32_Premultiplied);
    next.fill(Qt::transparent);
    const double k = kGlowScale;
    const double H = size_.height();
    // With H at 200 and an offset of 0.25 the centre is at 150 points, or 37.5 small pixels; a
    // band image 60 rows high then starts at 7.5.
    const double top = (H / 2 + offset * H) * k - band.height() / 2.0;
    const int left = static_cast<int>(std::lround(size_.width() * k / 2 - band.width() / 2.0));
    // The band is usually wider than the card, so `left` is negative and the row is read from
    // further in. With `left` at -23, output pixel 0 takes band pixel 23.
    const int from = std::max(0, left);
    const int to = std::min(next.width(), band.width() + left);
    for (int y = 0; y < next.height() && !band.isNull(); ++y) {
        const double at = y - top;
        const int row = static_cast<int>(std::floor(at));
        // Row -1 is let through because the band's first row already shows partly there, blended
        // with nothing above it.
        if (row < -1 || row >= band.height()) {
            continue;
        }
        // The lower row's weight out of 256. With the top at 7.5, output row 8 lies at 0.5, giving
        // row 0 and a weight of 128. A fraction just under 1 rounds to the full 256.
        const auto lower = static_cast<unsigned>(std::lround((at - row) * 256));
        const auto* a = row >= 0 ? reinterpret_cast<const QRgb*>(band.constScanLine(row)) : nullptr;
        const auto* b = row + 1 < band.height()
                            ? reinterpret_cast<const QRgb*>(band.constScanLine(row + 1))
                            : nullptr;
        const auto* over = reinterpret_cast<const QRgb*>(light.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(next.scanLine(y));
        if (to > from) {
            bandRowThroughLight(a != nullptr ? a + (from - left) : nullptr,
                                b != nullptr ? b + (from - left) : nullptr, lower, over + from,
                                out + from, static_cast<std::size_t>(to - from));
        }
    }
    // The rows it covers on the card, and one more small row each side for the smoothing
    // of its scaling.
    const int covered = std::max(0, static_cast<int>(std::floor(top)) - 1);
    const int coveredEnd = static_cast<int>(std::ceil(top)) + band.height() + 1;
    bandArea_ = QRect(0, static_cast<int>(std::floor(covered / k)), size_.width(),
                      static_cast<int>(std::ceil((coveredEnd - covered) / k))) &
                QRect(QPoint(), size_);
    // The rows that changed, in runs: the middle of the band is alike all down, so as it
    // slides only its soft edges change. On the card, each run takes a small row more each
    // side for the smoothing of the scaling.
    QRegion changed;
    const QImage& shown = bandLight_;
    const auto bytes = static_cast<std::size_t>(next.width()) * 4;
    int run = -1;
    // Runs one step past the last row so that a run reaching the bottom is closed too. Comparing
    // the tinted pixels also catches rows where only the light beneath the band changed.
    for (int y = 0; y <= next.height(); ++y) {
        const bool differs = y < next.height() && (shown.size() != next.size() ||
                                                   std::memcmp(shown.constScanLine(y),
                                                               next.constScanLine(y), bytes) != 0);
        if (differs && run < 0) {
            run = y;
        } else if (!differs && run >= 0) {
            // If small rows 10 to 12 differ, the run closes at y = 13 and gives card rows 36 to
            // 55, one small row wider than the 40 to 51 they cover.
            const int from = static_cast<int>(std::floor((run - 1) / k));
            const int to = static_cast<int>(std::ceil((y + 1) / k));
            changed += QRect(0, from, size_.width(), to - from) & QRect(QPoint(), size_);
            run = -1;
        }
    }
    bandLight_ = std::move(next);
    return changed;
}

// Works on the kept frame, so everything outside `region` stays from earlier calls. A frame made
// anew starts transparent, and `region` must then span the whole card. The shape has to be set
// beforehand for the corners to be cut.
void SmartCareRunningCompositor::compose(const QRegion& region, const QImage& surface,
                                         const QImage& cover, const QRegion& coverArea,
                                         const Draw& picture,
                                         const std::function<void(QPainter&)>& texts) {
    QImage& frame = frame_;
    if (frame.size() != surface.size() || frame.devicePixelRatio() != surface.devicePixelRatio()) {
        frame = transparentImage(QSizeF(size_), surface.devicePixelRatio());
    }
    const double k = kGlowScale;
    const QRectF small(0, 0, bandLight_.width() / k, bandLight_.height() / k);
    const int corner = static_cast<int>(kTaskCardRadius) + 1;
    const QRect card(QPoint(), size_);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    lastCoverArea_ = QRegion();
    for (const QRect& area : region& card) {
        painter.save();
        painter.setClipRect(area);
        // The lit glass replaces the old pixels outright, which clears the last band, picture and
        // texts before the new ones are blended on.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        kit::drawInBands(painter, QRectF(area), [&] { painter.drawImage(QPointF(0, 0), lit_); });
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        kit::drawInBands(painter, QRectF(area & bandArea_),
                         [&] { painter.drawImage(small, bandLight_); });
        if (picture) {
            picture(painter, area);
        }
        if (texts) {
            kit::drawInBands(painter, QRectF(area), [&] { texts(painter); });
        }
        // The light, the band and the picture stay within the rounded corners, as the glass
        // does.
        for (const QRect& strip : {QRect(0, 0, size_.width(), corner),
                                   QRect(0, size_.height() - corner, size_.width(), corner)}) {
            const QRect piece = strip & area;
            if (!piece.isEmpty()) {
                painter.save();
                painter.setClipRect(piece);
                painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                painter.drawImage(QPointF(0, 0), shape_);
                painter.restore();
            }
        }
        // The cover goes on after the corners are cut, so the shape does not trim it a second time
        // along its edge.
        for (const QRect& part : coverArea& area) {
            painter.setClipRect(part);
            kit::drawInBands(painter, QRectF(part),
                             [&] { painter.drawImage(QPointF(0, 0), cover); });
            lastCoverArea_ += part;
        }
        painter.restore();
    }
}

// Pictures not made yet are null and add zero.
std::size_t SmartCareRunningCompositor::bytes() const {
    std::size_t bytes = 0;
    for (const QImage* image : {&band_, &glowA_, &glowB_, &streak_, &base_, &glows_, &light_,
                                &lightUp_, &lit_, &bandLight_, &frame_, &shape_}) {
        bytes += static_cast<std::size_t>(image->sizeInBytes());
    }
    return bytes;
}

}  // namespace brivane::smartcare::ui
