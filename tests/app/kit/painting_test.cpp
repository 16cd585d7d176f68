#include "app/kit/painting.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "app/kit/shadow_caster.h"
#include "kit_test_support.h"

namespace brivane::kit {
namespace {

TEST(ContinuousRoundedRect, EasesIntoTheSidesAndFitsTheRectangle) {
    const QRectF rect(0, 0, 200, 100);
    const QPainterPath path = continuousRoundedRect(rect, 16);
    EXPECT_EQ(path.boundingRect(), rect);
    EXPECT_TRUE(path.contains(QPointF(100, 50)));
    EXPECT_FALSE(path.contains(QPointF(1, 1)));  // the corner is cut
    // It leaves the side further along than a circular arc, and crosses the diagonal about
    // where one would.
    QPainterPath circular;
    circular.addRoundedRect(rect, 16, 16);
    for (const QPointF nearSide : {QPointF(0.2, 17), QPointF(0.7, 12.5)}) {
        EXPECT_FALSE(path.contains(nearSide));
        EXPECT_TRUE(circular.contains(nearSide));
    }
    const double d = 16 * (1 - 1 / std::sqrt(2.0));
    EXPECT_TRUE(path.contains(QPointF(d + 1, d + 1)));
    EXPECT_FALSE(path.contains(QPointF(d - 1, d - 1)));
    // Too small a side for the corner: a capsule.
    EXPECT_EQ(continuousRoundedRect(QRectF(0, 0, 100, 20), 30).boundingRect(),
              QRectF(0, 0, 100, 20));
}

TEST(Blur, SpreadsAPointAndKeepsItsWeight) {
    QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 15; y <= 25; ++y) {
        for (int x = 15; x <= 25; ++x) {
            image.setPixel(x, y, qRgba(0, 0, 0, 255));
        }
    }
    const QImage soft = blurred(image, 10);
    EXPECT_GT(qAlpha(soft.pixel(20, 20)), qAlpha(soft.pixel(12, 20)));
    EXPECT_GT(qAlpha(soft.pixel(12, 20)), 0);  // spread past the square
    EXPECT_LT(qAlpha(soft.pixel(20, 20)), 255);
    EXPECT_EQ(qAlpha(soft.pixel(0, 0)), 0);
}

TEST(ShadowCaster, DrawsBelowTheWidgetOnItsParentWithoutTakingRoom) {
    testing::application();
    QWidget parent;
    parent.resize(200, 200);
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    auto* card = new QWidget(&parent);
    card->setGeometry(50, 50, 100, 60);
    new ShadowCaster(
        card, [](const QRectF& r) { return continuousRoundedRect(r, 12); }, QColor(0, 0, 0, 200),
        10, QPointF(0, 8));
    const QImage image = testing::picture(parent);
    testing::saveArtifact(image, "kit_shadow_caster");
    EXPECT_EQ(QColor(image.pixel(100, 5)).lightness(), 255);    // far above: untouched
    EXPECT_LT(QColor(image.pixel(100, 116)).lightness(), 220);  // below the card: shadow
    EXPECT_LT(QColor(image.pixel(100, 116)).lightness(), QColor(image.pixel(100, 46)).lightness());
    card->move(20, 20);
    const QImage moved = testing::picture(parent);
    EXPECT_EQ(QColor(moved.pixel(100, 116)).lightness(), 255);  // the old shadow is gone
}

// A card on its spring takes a new size every frame; the shadows blurred for sizes gone by
// must not pile up for as long as the process runs.
TEST(ShadowCaster, ShadowsOfAShapeOnItsSpringKeepABoundedCache) {
    testing::application();
    QImage target(1000, 800, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter painter(&target);
    // A radius of a pixel: cached as any other, and no time spent blurring.
    const auto paintAt = [&](int step) {
        paintShadow(painter, continuousRoundedRect(QRectF(20, 20, 900 + step, 700 + step), 10),
                    QColor(0, 0, 0, 56), 1, QPointF(0, 8));
    };
    for (int step = 0; step < 30; ++step) {
        paintAt(step);
    }
    EXPECT_LE(shadowCacheBytes(), 16 << 20);
    // A shape at rest is drawn once and reused.
    paintAt(0);
    const qsizetype held = shadowCacheBytes();
    paintAt(0);
    EXPECT_EQ(shadowCacheBytes(), held);
    EXPECT_LT(QColor(target.pixel(400, 400)).lightness(), 255);
}

TEST(Gradients, ConicTurnsClockwiseFromItsStartAngle) {
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        // Red at the start (the right), blue a quarter turn clockwise: at the bottom.
        painter.fillRect(
            image.rect(),
            conicGradient(QPointF(50, 50), 0,
                          {{0.0, Qt::red}, {0.25, Qt::blue}, {0.5, Qt::green}, {1.0, Qt::red}}));
    }
    EXPECT_GT(QColor(image.pixel(95, 50)).red(), 200);
    EXPECT_GT(QColor(image.pixel(50, 95)).blue(), 200);
    EXPECT_GT(QColor(image.pixel(5, 50)).green(), 200);

    QImage screen(10, 10, QImage::Format_ARGB32);
    screen.fill(QColor(100, 100, 100));
    {
        QPainter painter(&screen);
        paintScreenBlended(painter,
                           [](QPainter& p) { p.fillRect(0, 0, 10, 10, QColor(100, 100, 100)); });
    }
    EXPECT_GT(QColor(screen.pixel(5, 5)).red(), 100);  // screen lightens
}

}  // namespace
}  // namespace brivane::kit
