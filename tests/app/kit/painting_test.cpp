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
    EXPECT_EQ(testing::colorAt(image, QPointF(100, 5)).lightness(), 255);  // far above: untouched
    EXPECT_LT(testing::colorAt(image, QPointF(100, 116)).lightness(),
              220);  // below the card: shadow
    EXPECT_LT(testing::colorAt(image, QPointF(100, 116)).lightness(),
              testing::colorAt(image, QPointF(100, 46)).lightness());
    card->move(20, 20);
    const QImage moved = testing::picture(parent);
    EXPECT_EQ(testing::colorAt(moved, QPointF(100, 116)).lightness(),
              255);  // the old shadow is gone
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

// A panel that paints a material over its whole rectangle.
class MaterialPanel final : public QWidget {
  public:
    MaterialPanel(Material material, double opacity, MaterialUse use, QWidget* parent = nullptr)
        : QWidget(parent), material_(material), opacity_(opacity), use_(use) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPainterPath all;
        all.addRect(QRectF(rect()));
        paintMaterial(painter, all, material_, opacity_, use_);
    }

  private:
    Material material_;
    double opacity_;
    MaterialUse use_;
};

// How far the picture at `point` (in logical pixels) has gone from white towards the
// tint, 0 to 1.
double darkness(const QImage& image, QPointF point) {
    return 1 - QColor(image.pixel((point * image.devicePixelRatio()).toPoint())).redF();
}

TEST(Material, AFloorUnderTextOnlyAndOncePerStack) {
    struct Case {
        Material material;
        double opacity;
        MaterialUse use;
        bool floorBelow;
        double tint;
    };
    const Case cases[] = {
        // Chrome and panes without text keep the material's strength times its opacity.
        {Material::ultraThin, 1, MaterialUse::chrome, false, 0.35},
        {Material::ultraThin, 0.3, MaterialUse::chrome, false, 0.105},
        {Material::thick, 1, MaterialUse::chrome, false, 0.8},
        // Under text the floor, with the material's strength over it, but only once.
        {Material::ultraThin, 0.3, MaterialUse::text, false, 0.821},
        {Material::ultraThin, 0.3, MaterialUse::text, true, 0.105},
        {Material::thick, 1, MaterialUse::text, false, 0.96},
        {Material::ultraThin, 0, MaterialUse::text, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(materialTint(c.material, c.opacity, c.use, c.floorBelow), c.tint, 1e-9)
            << static_cast<int>(c.material) << " " << c.opacity << " " << c.floorBelow;
    }

    // Painted: a card with text on a pane with text darkens the white below once, not
    // twice; chrome stays thin.
    testing::application();
    QWidget stage;
    stage.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    stage.setPalette(palette);
    stage.resize(300, 100);
    auto* chrome = new MaterialPanel(Material::ultraThin, 1, MaterialUse::chrome, &stage);
    chrome->setGeometry(0, 0, 100, 100);
    auto* pane = new MaterialPanel(Material::ultraThin, 0.3, MaterialUse::text, &stage);
    pane->setGeometry(100, 0, 200, 100);
    auto* card = new MaterialPanel(Material::ultraThin, 0.4, MaterialUse::text, pane);
    card->setGeometry(100, 20, 80, 60);
    (void)testing::picture(stage);
    // Rendered at a ratio of 1 whatever the screen's, so points are pixels.
    QImage image(stage.size(), QImage::Format_RGB32);
    stage.render(&image);
    testing::saveArtifact(image, "kit_material_stack");
    // The tint is (0.11, 0.11, 0.13): darkness is the tint's alpha times 0.89.
    EXPECT_NEAR(darkness(image, {50, 50}), 0.35 * 0.89, 0.03);
    EXPECT_NEAR(darkness(image, {150, 50}), 0.821 * 0.89, 0.03);
    const double once = 1 - (1 - 0.821 * 0.89) * (1 - 0.14 * 0.89);
    EXPECT_NEAR(darkness(image, {240, 50}), once, 0.03);
}

}  // namespace
}  // namespace brivane::kit
