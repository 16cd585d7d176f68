/*
 * Renders the illustration of a card into images and keeps them, so that an animation frame only
 * has to place finished pictures. illustrationKey reduces the card's state to a comparable value;
 * prepare rebuilds halo, picture and shadow when that value changes and empties the caches of
 * turned copies. Those copies are made on demand from the prepared pictures, so prepare has to run
 * first. The still layers follow a separate path: stale tells whether one needs drawing, redraw
 * hands out a clear image to paint on, and covered reports where it holds paint.
 */
#include "smartcare/ui/smart_care_card_pictures.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/kit/kit_color.h"
#include "app/kit/layer_images.h"
#include "app/kit/painting.h"

namespace brivane::smartcare::ui {

namespace {

using kit::drawCentred;
using kit::kBlurReach;
using kit::logicalSize;
using kit::pivot;
using kit::transparentImage;

// Replaces the alpha instead of scaling it: a half-clear colour given 0.2 comes out at 0.2.
QColor atOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The pixels of a layer of `points` at `ratio`, as transparentImage makes it: asked at
// every paint, so worked out without making one.
QSize pixelsOf(QSize points, double ratio) {
    // Rounded up, and at least one pixel: 33 points at a ratio of 1.25 are 41.25, so 42 pixels.
    // stale compares image sizes with this, so a result that differs from transparentImage would
    // have the layer redrawn at every paint.
    return {std::max(1, static_cast<int>(std::ceil(points.width() * ratio))),
            std::max(1, static_cast<int>(std::ceil(points.height() * ratio)))};
}

}  // namespace

// Marks, for each band of 8 pixel rows, the columns that hold paint, and turns runs of marked
// columns into rectangles in points. With a margin of 0 or more the region may exceed the paint
// but does not miss any. A null image gives an empty region, and one that is not 32 bits deep,
// which can't be read as QRgb, gives its whole area.
QRegion coveredArea(const QImage& image, int margin) {
    if (image.isNull() || image.depth() != 32) {
        return image.isNull() ? QRegion() : QRegion(QRect(QPoint(), logicalSize(image).toSize()));
    }
    // Premultiplied, a clear pixel is all zero.
    constexpr int kBand = 8;
    // Clear gaps up to this many pixels are bridged, so that nearby marks such as letters share a
    // rectangle and the region stays simple.
    constexpr int kJoin = 24;
    const double ratio = image.devicePixelRatio();
    const int width = image.width();
    QRegion covered;
    std::vector<unsigned char> columns(static_cast<std::size_t>(width));
    for (int top = 0; top < image.height(); top += kBand) {
        std::fill(columns.begin(), columns.end(), 0);
        const int bottom = std::min(image.height(), top + kBand);
        for (int y = top; y < bottom; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                columns[static_cast<std::size_t>(x)] |= row[x] != 0 ? 1 : 0;
            }
        }
        // Converts to points and rounds outward: columns 10 to 31 at a ratio of 2 are 5 to 15.5,
        // which becomes 5 to 16, and 4 to 17 with a margin of 1.
        const auto add = [&](int from, int to) {  // device columns [from, to)
            covered +=
                QRectF(QPointF(from / ratio, top / ratio), QPointF(to / ratio, bottom / ratio))
                    .toAlignedRect()
                    .adjusted(-margin, -margin, margin, margin);
        };
        int run = -1;
        int end = -1;
        for (int x = 0; x < width; ++x) {
            if (columns[static_cast<std::size_t>(x)] == 0) {
                continue;
            }
            // end is one past the last marked column, so the difference is the number of clear
            // columns between. After an end of 40, a mark at 64 still joins the run and one at 65
            // starts a new one.
            if (run >= 0 && x - end > kJoin) {
                add(run, end);
                run = -1;
            }
            if (run < 0) {
                run = x;
            }
            end = x + 1;
        }
        // The last run of a band has no later mark to close it.
        if (run >= 0) {
            add(run, end);
        }
    }
    return covered;
}

// Gathers what the pictures depend on and leaves out what changes from frame to frame, so equal
// keys mean that the pictures can be reused.
SmartCareIllustrationKey illustrationKey(double size, double ratio, SmartCareCardPhase phase,
                                         bool selectedForClean, const QColor& theme,
                                         const std::string& icon) {
    SmartCareIllustrationKey key;
    // At the size drawn, so a frame only moves them: a scaled draw costs a smooth scaling
    // of the whole picture each time.
    key.size = std::max(1.0, std::round(size * 2) / 2);
    key.ratio = ratio;
    key.running = isRunningPhase(phase);
    // Held at 1 while running, and otherwise taken at a fixed moment, so the motion itself never
    // changes the key.
    key.pulse = key.running ? 1 : illustrationMotion(phase, 0, 0).pulse;
    key.grey = illustrationIsGrey(phase, selectedForClean);
    key.style = illustrationStyle(phase);
    key.iconBlur = illustrationIconBlur(phase);
    key.theme = theme.rgba();
    key.icon = icon;
    return key;
}

SmartCareCardPictures::SmartCareCardPictures(IconSource icons) : icons_(std::move(icons)) {}

// Besides the explicit flag, a layer counts as stale when it has no image or was drawn for another
// ratio, size or tag, so a move to a screen of another ratio needs no separate call.
bool SmartCareCardPictures::stale(Layer layer, QSize points, double ratio, QRgb tag) const {
    const Still& still = layers_[index(layer)];
    return still.stale || still.image.isNull() || still.image.devicePixelRatio() != ratio ||
           still.image.size() != pixelsOf(points, ratio) || still.tag != tag;
}

// The layer counts as current from here on, before anything is painted, so the caller must paint
// the returned image straight away.
QImage& SmartCareCardPictures::redraw(Layer layer, QSize points, double ratio, QRgb tag) {
    Still& still = layers_[index(layer)];
    still.image = transparentImage(QSizeF(points), ratio);
    still.stale = false;
    still.tag = tag;
    return still.image;
}

// Scans the image again only when its cacheKey has changed. Painting on a QImage changes that key,
// so ask once the painting is done, or the scan is repeated.
const QRegion& SmartCareCardPictures::covered(Layer layer) const {
    const Still& still = layers_[index(layer)];
    if (still.coveredOf != still.image.cacheKey()) {
        still.coveredOf = still.image.cacheKey();
        still.covered = coveredArea(still.image, 1);
    }
    return still.covered;
}

// Only raises flags; the old images stay in place until redraw replaces them.
void SmartCareCardPictures::restyle() {
    layers_[index(Layer::surface)].stale = true;
    layers_[index(Layer::content)].stale = true;
}

void SmartCareCardPictures::contentChanged() {
    layers_[index(Layer::content)].stale = true;
}

void SmartCareCardPictures::resized() {
    for (Still& still : layers_) {
        still.stale = true;
    }
}

// Accepts sizes within one percent of the prepared one: for 120, those between 118.8 and 121.2.
// made_ is tested first because key_ means nothing before the first prepare.
bool SmartCareCardPictures::fits(double size) const {
    return made_ && size > 0 && std::abs(size / key_.size - 1) < 0.01;
}

// Returns true when it rebuilt the pictures and false when they already match the key. The order
// of the steps counts: the shadow is cut from the finished picture, and the glow is put together
// from the finished halo and core.
bool SmartCareCardPictures::prepare(const SmartCareIllustrationKey& key) {
    if (made_ && key == key_) {
        return false;
    }
    made_ = true;
    key_ = key;
    const double S = key.size;
    const double ratio = key.ratio;
    const double pulse = key.pulse;
    const bool running = key.running;
    const IllustrationStyle& style = key.style;
    const QColor theme = QColor::fromRgba(key.theme);
    const QSizeF outer(S * 1.78 * pulse, S * 1.34 * pulse);
    halo_ = kit::softEllipse(outer,
                             kit::radialGradient(QPointF(0, 0), 0, S * 0.95 * pulse,
                                                 {{0, atOpacity(theme, style.g1)},
                                                  {0.5, atOpacity(theme, style.g2)},
                                                  {1, QColor(0, 0, 0, 0)}}),
                             running ? 20 : 15, ratio);
    // The two inner ellipses, each blurred by its own radius, in one picture centred on the
    // picture's centre.
    const double coreMargin = std::ceil(22 * kBlurReach);
    // Half extents that hold both ellipses. The lower one reaches 0.22 + 0.36 = 0.58 of the side
    // below the centre and 0.52 sideways; the upper one reaches 0.16 + 0.36 = 0.52 to the left.
    // The margin is for the larger blur of 22, whichever is used.
    const QSizeF core(2 * (S * 0.52 + coreMargin), 2 * (S * 0.58 + coreMargin));
    haloCore_ = transparentImage(core, ratio);
    {
        QPainter painter(&haloCore_);
        painter.translate(core.width() / 2, core.height() / 2);
        painter.save();
        painter.translate(0, S * 0.22);
        drawCentred(painter,
                    kit::softEllipse(QSizeF(S * 1.04, S * 0.72), atOpacity(theme, style.g3),
                                     running ? 22 : 16, ratio));
        // Back to the centre, from which the second offset is measured too.
        painter.restore();
        painter.translate(-S * 0.16, -S * 0.2);
        drawCentred(painter,
                    kit::softEllipse(QSizeF(S * 0.72, S * 0.28), kit::white(style.g4), 14, ratio));
    }
    const QSize pixels(static_cast<int>(std::ceil(S * ratio)),
                       static_cast<int>(std::ceil(S * ratio)));
    QImage picture = icons_ ? icons_(key.icon, pixels) : QImage();
    // With no source, or no picture from it, a clear square stands in, so the steps below need no
    // special case.
    if (picture.isNull()) {
        picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
    }
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    if (key.grey) {
        picture = kit::greyed(picture);
    }
    // The blur is given in points and scaled to pixels here: 3 points are 6 pixels at a ratio of
    // 2.
    picture_ = kit::softened(picture, key.iconBlur * ratio);
    // The shadow takes the picture's own outline.
    const double shadowMargin = std::ceil(style.shadowRadius * kBlurReach);
    QImage shape =
        transparentImage(QSizeF(S, S) + QSizeF(2 * shadowMargin, 2 * shadowMargin), ratio);
    {
        QPainter painter(&shape);
        painter.drawImage(QPointF(shadowMargin, shadowMargin), picture_);
        // SourceIn keeps the alpha already there and takes the colour of the fill, which turns the
        // picture into a flat silhouette in the theme colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(), logicalSize(shape)),
                         atOpacity(theme, style.shadowOpacity));
    }
    shadow_ = kit::blurredAt(shape, style.shadowRadius, ratio);
    // The turned copies were made from the previous picture and shadow, so they must go with them.
    turned_.clear();
    turnedShadows_.clear();
    glow_ = QImage();
    // Steps of the rock that move the picture's corners half a point.
    constexpr double kDegreesPerRadian = 57.29577951308232;
    // A corner lies half a diagonal, about 0.71 of the side, from the centre. For a side of 100
    // the step is 0.5 / 71 radians, about 0.4 degrees, and the shadow's is about 1.6.
    turnStep_ = 0.5 / (S * 0.71) * kDegreesPerRadian;
    // The shadow is blurred by many points: four times coarser steps of its turn show nowhere.
    shadowTurnStep_ = 4 * turnStep_;
    // Outside the running phases halo and core are merged into one picture with the style's
    // opacity already in it. While running, glow_ stays null.
    if (!running) {
        const QSizeF haloPoints = logicalSize(halo_);
        const QSizeF corePoints = logicalSize(haloCore_);
        glow_ = transparentImage(QSizeF(std::max(haloPoints.width(), corePoints.width()) + 2,
                                        std::max(haloPoints.height(), corePoints.height()) + 2),
                                 ratio);
        QPainter painter(&glow_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(style.opacity);
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        painter.translate(pivot(glow_));
        drawCentred(painter, halo_);
        drawCentred(painter, haloCore_);
    }
    return true;
}

// Returns the stored copy for a step or renders and stores it. A step counts in turnStep_ or, for
// the shadow alone, in shadowTurnStep_, so one number means different angles in the two maps. Map
// nodes do not move, so the reference holds until that entry is evicted or prepare clears the map.
const SmartCareCardPictures::Turned& SmartCareCardPictures::turnedEntry(
    std::map<int, Turned>& pictures, int step, bool shadowAlone) {
    const auto found = pictures.find(step);
    if (found != pictures.end()) {
        return found->second;
    }
    if (pictures.size() >= kMaxTurned) {
        // The step furthest from this one goes: the rock comes back to the near ones first.
        const auto furthest = std::max_element(
            pictures.begin(), pictures.end(), [step](const auto& a, const auto& b) {
                return std::abs(a.first - step) < std::abs(b.first - step);
            });
        // If steps -4 to 4 were held and 5 was asked for, -4 would go, being 9 away.
        pictures.erase(furthest);
    }
    const IllustrationStyle& style = key_.style;
    // The shadow lies 5 below the picture, and both turn about the picture's centre, unless
    // the shadow stays put under a bobbing picture and turns on its own (`shadowAlone`).
    constexpr double kShadowDrop = 5;
    const QSizeF shadow = logicalSize(shadow_);
    const QSizeF picture = logicalSize(picture_);
    const bool withShadow = !shadowAlone && !style.shadowFollowsBob;
    // Half the side of a square image, whose centre is the pivot. A turned rectangle reaches out
    // as far as half its diagonal, so a picture 100 by 100 on its own needs 70.7 + 2.
    const double half = shadowAlone ? std::hypot(shadow.width(), shadow.height()) / 2 + 2
                        : withShadow
                            ? std::max(shadow.width(), shadow.height()) / 2 + kShadowDrop + 4
                            : std::hypot(picture.width(), picture.height()) / 2 + 2;
    QImage image = transparentImage(QSizeF(2 * half, 2 * half), key_.ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(style.opacity);
    painter.translate(pivot(image));
    painter.rotate(step * (shadowAlone ? shadowTurnStep_ : turnStep_));
    if (withShadow) {
        painter.save();
        painter.translate(0, kShadowDrop);
        drawCentred(painter, shadow_);
        painter.restore();
    }
    drawCentred(painter, shadowAlone ? shadow_ : picture_);
    // The painter has to let go of the image before it is moved into the entry.
    painter.end();
    Turned entry{std::move(image), {}};
    entry.area = kit::opaqueArea(entry.image);
    return pictures.emplace(step, std::move(entry)).first->second;
}

const QImage& SmartCareCardPictures::turned(int step) {
    return turnedEntry(turned_, step, false).image;
}

// Shares its entry with turned, so asking for the area first renders the picture that the later
// draw then finds.
QRect SmartCareCardPictures::turnedArea(int step) {
    return turnedEntry(turned_, step, false).area;
}

// The step counts in shadowTurnStep_, four times coarser than the one for turned, so the two can't
// share a step number.
const QImage& SmartCareCardPictures::turnedShadow(int step) {
    return turnedEntry(turnedShadows_, step, true).image;
}

QRect SmartCareCardPictures::turnedShadowArea(int step) {
    return turnedEntry(turnedShadows_, step, true).area;
}

std::size_t SmartCareCardPictures::bytes() const {
    std::size_t bytes = 0;
    const auto add = [&](const QImage& image) {
        bytes += static_cast<std::size_t>(image.sizeInBytes());
    };
    for (const Still& still : layers_) {
        add(still.image);
    }
    for (const QImage* image : {&halo_, &haloCore_, &picture_, &shadow_, &glow_}) {
        add(*image);
    }
    for (const auto* pictures : {&turned_, &turnedShadows_}) {
        for (const auto& [step, entry] : *pictures) {
            add(entry.image);
        }
    }
    return bytes;
}

}  // namespace brivane::smartcare::ui
