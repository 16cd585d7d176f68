// A card's still pictures without a card: each layer is drawn again when the card's size,
// pixel ratio, phase or texts change (and the outline when its colour does), and only
// then; the illustration's pictures are made again for any change of what they show, and
// not for a size within their half-point step; the turned pictures are made once a step
// and never more than the cap.
#include "smartcare/ui/smart_care_card_pictures.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
#include <string>
#include <vector>

#include "smart_care_ui_test_support.h"

namespace brivane::smartcare::ui {
namespace pictures_test {

using Layer = SmartCareCardPictures::Layer;

const QSize kCard(300, 150);
const QColor kTheme(60, 200, 120);

// Pictures whose icons are plain squares, counting how often one was drawn.
struct Rig {
    int iconsDrawn = 0;
    SmartCareCardPictures pictures{[this](const std::string& icon, QSize pixels) {
        ++iconsDrawn;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(icon == "other" ? QColor(200, 40, 40) : QColor(40, 40, 200));
        return image;
    }};

    void drawLayers(QSize size, double ratio, QRgb outline) {
        for (const Layer layer : {Layer::surface, Layer::content}) {
            pictures.redraw(layer, size, ratio);
        }
        pictures.redraw(Layer::outline, size, ratio, outline);
    }
};

struct LayerCase {
    const char* what;
    std::function<void(SmartCareCardPictures&)> change;
    QSize size = kCard;
    double ratio = 1;
    QRgb outline = 1;
    bool surface = false;
    bool content = false;
    bool outlineStale = false;
};

TEST(SmartCareCardPictures, EachLayerIsStaleExactlyWhenWhatItShowsChanged) {
    (void)testing::application();
    const auto none = [](SmartCareCardPictures&) {};
    const std::vector<LayerCase> cases = {
        {"nothing", none},
        {"another size", none, QSize(301, 150), 1, 1, true, true, true},
        {"another pixel ratio", none, kCard, 1.5, 1, true, true, true},
        {"a ratio below 1", none, kCard, 0.75, 1, true, true, true},
        {"a new phase or role", [](SmartCareCardPictures& p) { p.restyle(); }, kCard, 1, 1, true,
         true, false},
        {"new texts", [](SmartCareCardPictures& p) { p.contentChanged(); }, kCard, 1, 1, false,
         true, false},
        {"a resize", [](SmartCareCardPictures& p) { p.resized(); }, kCard, 1, 1, true, true, true},
        {"another outline colour", none, kCard, 1, 2, false, false, true},
    };
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.drawLayers(kCard, 1, 1);
        c.change(rig.pictures);
        EXPECT_EQ(rig.pictures.stale(Layer::surface, c.size, c.ratio), c.surface);
        EXPECT_EQ(rig.pictures.stale(Layer::content, c.size, c.ratio), c.content);
        EXPECT_EQ(rig.pictures.stale(Layer::outline, c.size, c.ratio, c.outline), c.outlineStale);
        // Drawn again, each is fresh until the next change.
        rig.drawLayers(c.size, c.ratio, c.outline);
        for (const Layer layer : {Layer::surface, Layer::content}) {
            EXPECT_FALSE(rig.pictures.stale(layer, c.size, c.ratio));
        }
        EXPECT_FALSE(rig.pictures.stale(Layer::outline, c.size, c.ratio, c.outline));
    }
}

TEST(SmartCareCardPictures, ANewLayerIsClearAndAtTheCardsPixels) {
    (void)testing::application();
    Rig rig;
    EXPECT_TRUE(rig.pictures.stale(Layer::surface, kCard, 1)) << "never drawn";
    QImage& surface = rig.pictures.redraw(Layer::surface, kCard, 1.5);
    EXPECT_EQ(surface.size(), QSize(450, 225));
    EXPECT_EQ(surface.devicePixelRatio(), 1.5);
    EXPECT_EQ(surface.pixelColor(10, 10).alpha(), 0);
}

TEST(SmartCareCardPictures, WhatALayerCoversFollowsItsPictureAsDrawnAgain) {
    (void)testing::application();
    Rig rig;
    const auto drawTextAt = [&](const QRect& at) {
        QImage& content = rig.pictures.redraw(Layer::content, kCard, 1);
        QPainter painter(&content);
        painter.fillRect(at, Qt::white);
    };
    const QRect first(20, 20, 60, 12);
    const QRect second(180, 110, 80, 14);
    drawTextAt(first);
    EXPECT_TRUE(rig.pictures.covered(Layer::content).contains(first));
    EXPECT_FALSE(rig.pictures.covered(Layer::content).intersects(second));
    // New texts where the old were not: what they cover is worked out again.
    rig.pictures.contentChanged();
    drawTextAt(second);
    EXPECT_TRUE(rig.pictures.covered(Layer::content).contains(second));
    EXPECT_FALSE(rig.pictures.covered(Layer::content).intersects(first));
    // At a pixel ratio of 2 it is still in points, and a point round what is drawn.
    QImage& sharp = rig.pictures.redraw(Layer::content, kCard, 2);
    QPainter(&sharp).fillRect(QRectF(50.5, 40.5, 10, 5), Qt::white);
    const QRegion covered = rig.pictures.covered(Layer::content);
    EXPECT_TRUE(covered.contains(QRect(50, 40, 11, 6)));
    EXPECT_TRUE(QRect(QPoint(), kCard).adjusted(-1, -1, 1, 1).contains(covered.boundingRect()));
    EXPECT_LT(covered.boundingRect().width(), 20);
}

SmartCareIllustrationKey reviewKey(double size = 100) {
    return illustrationKey(size, 1, SmartCareCardPhase::review, true, kTheme, "icon");
}

struct KeyCase {
    const char* what;
    SmartCareIllustrationKey key;
    bool remade;
};

TEST(SmartCareCardPictures, TheIllustrationIsMadeAgainForAnyChangeOfWhatItShows) {
    (void)testing::application();
    const std::vector<KeyCase> cases = {
        {"the same", reviewKey(), false},
        {"a size within its half-point step", reviewKey(100.2), false},
        {"a size half a point larger", reviewKey(100.5), true},
        {"another pixel ratio",
         illustrationKey(100, 2, SmartCareCardPhase::review, true, kTheme, "icon"), true},
        {"deselected, so grey",
         illustrationKey(100, 1, SmartCareCardPhase::review, false, kTheme, "icon"), true},
        {"running", illustrationKey(100, 1, SmartCareCardPhase::active, true, kTheme, "icon"),
         true},
        {"done, which draws it the same",
         illustrationKey(100, 1, SmartCareCardPhase::done, true, kTheme, "icon"), false},
        {"another colour",
         illustrationKey(100, 1, SmartCareCardPhase::review, true, QColor(200, 60, 60), "icon"),
         true},
        {"another icon", illustrationKey(100, 1, SmartCareCardPhase::review, true, kTheme, "other"),
         true},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        ASSERT_TRUE(rig.pictures.prepare(reviewKey()));
        EXPECT_EQ(rig.iconsDrawn, 1);
        rig.pictures.turned(0);
        EXPECT_EQ(rig.pictures.prepare(c.key), c.remade);
        EXPECT_EQ(rig.iconsDrawn, c.remade ? 2 : 1);
        EXPECT_EQ(rig.pictures.turnedCount(), c.remade ? 0u : 1u) << "turned pictures go with it";
    }
}

TEST(SmartCareCardPictures, AFadedPictureIsNotTheOneOfAnotherOpacity) {
    (void)testing::application();
    // A deselected review card and a skipped one share their halo, greying and softening;
    // only the picture's opacity tells them apart, and it is drawn into the pictures.
    Rig rig;
    rig.pictures.prepare(illustrationKey(100, 1, SmartCareCardPhase::review, false, kTheme, "i"));
    const QImage reviewed = rig.pictures.turned(0);
    EXPECT_TRUE(rig.pictures.prepare(
        illustrationKey(100, 1, SmartCareCardPhase::skipped, false, kTheme, "i")));
    EXPECT_NE(rig.pictures.turned(0), reviewed);
}

TEST(SmartCareCardPictures, FitsASideWithinAHundredthOfItsOwn) {
    (void)testing::application();
    Rig rig;
    EXPECT_FALSE(rig.pictures.fits(100)) << "nothing made";
    rig.pictures.prepare(reviewKey());
    EXPECT_TRUE(rig.pictures.fits(100));
    EXPECT_TRUE(rig.pictures.fits(100.9));
    EXPECT_FALSE(rig.pictures.fits(101.1));
    EXPECT_FALSE(rig.pictures.fits(0));
}

TEST(SmartCareCardPictures, TurnedPicturesAreMadeOnceAStepAndNeverPastTheCap) {
    (void)testing::application();
    Rig rig;
    rig.pictures.prepare(reviewKey());
    const std::size_t still = rig.pictures.bytes();
    const QImage first = rig.pictures.turned(3);
    const qint64 made = rig.pictures.turned(3).cacheKey();
    EXPECT_EQ(rig.pictures.turned(3).cacheKey(), made) << "made once";
    EXPECT_EQ(rig.pictures.turnedCount(), 1u);
    EXPECT_GT(rig.pictures.bytes(), still);
    EXPECT_FALSE(rig.pictures.turnedArea(3).isEmpty());
    EXPECT_TRUE(rig.pictures.turned(3).rect().contains(rig.pictures.turnedArea(3)));
    constexpr int kSteps = 3 * static_cast<int>(SmartCareCardPictures::kMaxTurned);
    for (int step = -kSteps / 2; step < kSteps / 2; ++step) {
        rig.pictures.turned(step);
        rig.pictures.turnedShadow(step);
        ASSERT_LE(rig.pictures.turnedCount(), SmartCareCardPictures::kMaxTurned);
    }
    EXPECT_EQ(rig.pictures.turnedCount(), SmartCareCardPictures::kMaxTurned);
    // One let go and asked for again is the same picture.
    EXPECT_EQ(rig.pictures.turned(3), first);
    EXPECT_EQ(rig.pictures.turnedCount(), SmartCareCardPictures::kMaxTurned);
    // A new key lets every turned picture go.
    rig.pictures.prepare(reviewKey(120));
    EXPECT_EQ(rig.pictures.turnedCount(), 0u);
}

}  // namespace pictures_test
}  // namespace brivane::smartcare::ui
