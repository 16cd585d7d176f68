// A running card's compositor without a card: it makes its band and glows once for a size,
// says which rows a move of the band changed and nothing when nothing moved, and composing
// only what changed leaves the same picture as composing the whole card afresh.
#include "smartcare/ui/smart_care_running_compositor.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include "app/kit/layer_images.h"
#include "smart_care_ui_test_support.h"
#include "smartcare/ui/smart_care_card_pictures.h"

namespace brivane::smartcare::ui {
namespace {

const QSize kCard(400, 200);
const QColor kTheme(60, 200, 120);

QImage glass() {
    QImage surface = kit::transparentImage(QSizeF(kCard), 1);
    surface.fill(QColor(40, 30, 60));
    return surface;
}

QImage roundedShape() {
    QImage shape = kit::transparentImage(QSizeF(kCard), 1);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(), QSizeF(kCard)), kTaskCardRadius, kTaskCardRadius);
    painter.fillPath(path, Qt::black);
    return shape;
}

// A compositor with its light and band at `offset`, composed whole.
struct Rig {
    SmartCareRunningCompositor compositor;
    QImage surface = glass();
    QImage cover = kit::transparentImage(QSizeF(kCard), 1);
    QRegion coverArea;
    const SmartCareRunningCompositor::Draw picture = [](QPainter& painter, const QRect&) {
        painter.fillRect(QRect(250, 60, 60, 60), QColor(255, 40, 40));
    };

    explicit Rig(double offset, QImage texts = {}) {
        if (!texts.isNull()) {
            cover = std::move(texts);
            coverArea = coveredArea(cover, 1);
        }
        compositor.prepare(kCard, false, kTheme);
        compositor.setShape(roundedShape());
        compositor.renderLight(2.0, QRect(QPoint(), compositor.lightSize()), {});
        compositor.renderLit(surface, QRegion(QRect(QPoint(), kCard)));
        compositor.renderBandLight(offset);
        compose(QRegion(QRect(QPoint(), kCard)));
    }
    void compose(const QRegion& region) {
        compositor.compose(region, surface, cover, coverArea, picture, {});
    }
};

TEST(SmartCareRunningCompositor, MakesItsPicturesOnceForASize) {
    SmartCareRunningCompositor compositor;
    EXPECT_FALSE(compositor.prepared());
    EXPECT_TRUE(compositor.prepare(kCard, false, kTheme));
    EXPECT_TRUE(compositor.prepared());
    EXPECT_FALSE(compositor.prepare(kCard, false, kTheme));
    EXPECT_FALSE(compositor.prepare(kCard - QSize(3, 3), false, kTheme)) << "within a step";
    EXPECT_TRUE(compositor.prepare(kCard, true, kTheme)) << "a hero's band is taller";
    EXPECT_EQ(compositor.lightSize(), QSize(100, 50));
}

TEST(SmartCareRunningCompositor, ABandThatMovesChangesOnlyItsRowsAndOneThatStaysNothing) {
    Rig rig(-0.3);
    EXPECT_TRUE(rig.compositor.renderBandLight(-0.3).isEmpty());
    const QRegion moved = rig.compositor.renderBandLight(-0.25);
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_TRUE(QRegion(QRect(QPoint(), kCard)).contains(moved.boundingRect()));
    EXPECT_LT(moved.boundingRect().height(), kCard.height());
    EXPECT_TRUE(rig.compositor.bandArea().intersects(moved.boundingRect()));
}

TEST(SmartCareRunningCompositor, ComposingWhatChangedGivesWhatComposingAllGives) {
    Rig stepped(-0.3);
    const QRegion moved = stepped.compositor.renderBandLight(-0.2);
    stepped.compose(moved);
    const Rig fresh(-0.2);
    EXPECT_EQ(stepped.compositor.frame(), fresh.compositor.frame());
    // The picture lies over the glass, and the corners are cut round.
    const QImage& frame = fresh.compositor.frame();
    EXPECT_GT(qRed(frame.pixel(280, 90)), 200);
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(200, 100)), 255);
}

// A halo stepping on its own between two steps of the glows: its patch of the light is
// drawn as drawing all of it at once gives, without drawing the glows again.
TEST(SmartCareRunningCompositor, AHaloStepDrawsItsPatchAsAWholeLightWithoutTheGlowsAgain) {
    const auto halo = [](double x) {
        return [x](QPainter& painter) {
            painter.fillRect(QRectF(x, 60, 80, 60), QColor(90, 40, 120, 140));
        };
    };
    SmartCareRunningCompositor stepped;
    stepped.prepare(kCard, false, kTheme);
    const QRect whole(QPoint(), stepped.lightSize());
    stepped.renderLight(2.0, whole, halo(120));
    EXPECT_EQ(stepped.glowsDrawn(), 1);
    const QImage before = stepped.light();
    const QRect patch(25, 10, 40, 25);  // the halo at 120 and at 140, on the small light
    stepped.renderLight(2.0, patch, halo(140));
    EXPECT_EQ(stepped.glowsDrawn(), 1) << "the glows stand where they were";

    SmartCareRunningCompositor fresh;
    fresh.prepare(kCard, false, kTheme);
    fresh.renderLight(2.0, whole, halo(140));
    const QImage& light = stepped.light();
    for (int y = 0; y < light.height(); ++y) {
        for (int x = 0; x < light.width(); ++x) {
            const QRgb expected =
                patch.contains(x, y) ? fresh.light().pixel(x, y) : before.pixel(x, y);
            ASSERT_EQ(light.pixel(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_NE(fresh.light(), before) << "the halo moved";
    // The glows' own step draws them again.
    stepped.renderLight(2.5, whole, halo(140));
    EXPECT_EQ(stepped.glowsDrawn(), 2);
}

// A title at the top, a path line at the bottom and the outline round the edge, as a running
// card's settled texts are.
QImage textsAndOutline() {
    QImage cover = kit::transparentImage(QSizeF(kCard), 1);
    QPainter painter(&cover);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(120, 20, 160, 24), QColor(255, 255, 255, 230));
    painter.fillRect(QRect(60, 170, 280, 12), QColor(200, 255, 220, 190));
    painter.setPen(QPen(QColor(60, 200, 120, 87), 1));
    painter.drawRoundedRect(QRectF(0.5, 0.5, kCard.width() - 1, kCard.height() - 1),
                            kTaskCardRadius, kTaskCardRadius);
    return cover;
}

TEST(SmartCareRunningCompositor, TheCoverIsLaidOnlyWhereItIsNotClearAndTheFrameIsTheSame) {
    // A step of the band composes its rows, which lie mostly between the texts: the clear
    // middle of the cover is not laid down there, and the frame is the one a cover laid
    // down all over gives.
    Rig stepped(-0.3, textsAndOutline());
    const QRegion moved = stepped.compositor.renderBandLight(-0.2);
    ASSERT_FALSE(moved.isEmpty());
    stepped.compose(moved);
    const QRegion laid = stepped.compositor.lastCoverArea();
    EXPECT_TRUE((laid - stepped.coverArea).isEmpty()) << "laid only where the cover is";
    EXPECT_TRUE((laid - moved).isEmpty());
    long long laidPixels = 0;
    for (const QRect& r : laid) {
        laidPixels += static_cast<long long>(r.width()) * r.height();
    }
    long long movedPixels = 0;
    for (const QRect& r : moved) {
        movedPixels += static_cast<long long>(r.width()) * r.height();
    }
    EXPECT_LT(laidPixels * 4, movedPixels) << "the band's rows are mostly clear of the texts";

    Rig everywhere(-0.2, textsAndOutline());
    everywhere.coverArea = QRegion(QRect(QPoint(), kCard));
    everywhere.compose(QRegion(QRect(QPoint(), kCard)));
    EXPECT_EQ(stepped.compositor.frame(), everywhere.compositor.frame());
    // The texts and the edge are there.
    const QImage& frame = everywhere.compositor.frame();
    EXPECT_GT(qGreen(frame.pixel(200, 30)), 200);
    EXPECT_GT(qGreen(frame.pixel(200, 175)), 190);
}

}  // namespace
}  // namespace brivane::smartcare::ui
