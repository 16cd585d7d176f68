// A resting card's halo screened straight onto the image being painted comes out as Qt's own
// screen composition would leave it, to the bit, over opaque and translucent pixels and at
// any opacity; where it cannot be done (a turned painter, half a pixel, another scale)
// nothing is touched and the caller draws it as usual.
#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <cstdint>
#include <vector>

#include "smartcare/ui/smart_care_screen_blend.h"

namespace brivane::smartcare::ui {
namespace {

// Premultiplied pixels of every kind: clear, faint, bright and opaque, in a fixed sequence.
QImage speckled(QSize size, std::uint32_t seed, QImage::Format format, double ratio = 1) {
    QImage image(size, format);
    image.setDevicePixelRatio(ratio);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int a = format == QImage::Format_RGB32 ? 255 : static_cast<int>(seed >> 24);
            const auto part = [&](int shift) {
                return static_cast<int>((seed >> shift) & 0xff) * a / 255;
            };
            line[x] = qRgba(part(16), part(8), part(0), a);
        }
    }
    return image;
}

// The light screened onto `under` within `area`: by Qt, or straight onto the pixels.
QImage screenedBy(bool direct, QImage under, const QImage& light, QPointF at, QRectF area,
                  double opacity, bool& taken) {
    QPainter painter(&under);
    painter.setOpacity(opacity);
    painter.setClipRect(area);
    taken = direct && screenOntoImage(painter, light, at, area);
    if (!direct) {
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        painter.drawImage(at, light);
    }
    painter.end();
    return under;
}

TEST(SmartCareScreenBlend, ScreeningStraightOntoThePixelsLeavesWhatQtsScreenLeaves) {
    struct Row {
        QImage::Format format;
        double opacity;
        QPointF at;
        QRectF area;
    };
    const std::vector<Row> rows = {
        {QImage::Format_ARGB32_Premultiplied, 1, QPointF(7, 5), QRectF(0, 0, 80, 60)},
        {QImage::Format_ARGB32_Premultiplied, 0.62, QPointF(7, 5), QRectF(10, 12, 41, 23)},
        // The light reaching past the image and the area on every side.
        {QImage::Format_RGB32, 1, QPointF(-9, -4), QRectF(3, 2, 70, 50)},
        {QImage::Format_RGB32, 0.3, QPointF(40, 30), QRectF(0, 0, 80, 60)},
        {QImage::Format_RGB32, 0.999, QPointF(0, 0), QRectF(25, 0, 1, 60)},
    };
    const QImage light = speckled(QSize(57, 43), 7, QImage::Format_ARGB32_Premultiplied);
    for (const Row& row : rows) {
        const QImage under = speckled(QSize(80, 60), 11, row.format);
        bool taken = false;
        bool unused = false;
        const QImage direct = screenedBy(true, under, light, row.at, row.area, row.opacity, taken);
        EXPECT_TRUE(taken) << row.opacity;
        EXPECT_EQ(direct, screenedBy(false, under, light, row.at, row.area, row.opacity, unused))
            << row.format << " at " << row.opacity;
        EXPECT_NE(direct, under);
    }
}

// A widget painting into the window's image owns only its system clip: what lies past its
// parents or under an opaque widget above it stays as it was.
TEST(SmartCareScreenBlend, PixelsOutsideTheSystemClipAreLeftAlone) {
    const QImage light = speckled(QSize(57, 43), 7, QImage::Format_ARGB32_Premultiplied);
    const QImage under = speckled(QSize(80, 60), 11, QImage::Format_ARGB32_Premultiplied);
    const QRegion owned = QRegion(0, 0, 30, 60) + QRegion(30, 40, 50, 20);
    const QRectF area(0, 0, 80, 60);
    const auto screened = [&](bool direct) {
        QImage image = under;
        image.paintEngine()->setSystemClip(owned);
        QPainter painter(&image);
        painter.setClipRect(area);
        const bool taken = direct && screenOntoImage(painter, light, QPointF(7, 5), area);
        EXPECT_EQ(taken, direct);
        if (!direct) {
            painter.setCompositionMode(QPainter::CompositionMode_Screen);
            painter.drawImage(QPointF(7, 5), light);
        }
        painter.end();
        return image;
    };
    const QImage direct = screened(true);
    EXPECT_EQ(direct, screened(false));
    EXPECT_EQ(direct.copy(40, 10, 30, 20), under.copy(40, 10, 30, 20));
    EXPECT_NE(direct.copy(7, 5, 20, 20), under.copy(7, 5, 20, 20));
}

TEST(SmartCareScreenBlend, AtTwiceThePixelsEachPixelOfTheLightLandsOnOneOfTheImage) {
    const QImage light = speckled(QSize(60, 40), 3, QImage::Format_ARGB32_Premultiplied, 2);
    const QImage under = speckled(QSize(120, 90), 5, QImage::Format_ARGB32_Premultiplied, 2);
    bool taken = false;
    bool unused = false;
    const QRectF area(4, 6, 30, 25);
    const QImage direct = screenedBy(true, under, light, QPointF(2.5, 3), area, 0.8, taken);
    EXPECT_TRUE(taken);
    EXPECT_EQ(direct, screenedBy(false, under, light, QPointF(2.5, 3), area, 0.8, unused));
}

TEST(SmartCareScreenBlend, WhereThePictureWouldNotLandOnWholePixelsNothingIsTouched) {
    const QImage light = speckled(QSize(30, 30), 3, QImage::Format_ARGB32_Premultiplied);
    const QImage under = speckled(QSize(64, 64), 5, QImage::Format_RGB32);
    struct Row {
        const char* what;
        QTransform transform;
        QPointF at;
        QImage light;
    };
    QImage finer = light;
    finer.setDevicePixelRatio(2);
    const std::vector<Row> rows = {
        {"turned", QTransform().rotate(3), QPointF(10, 10), light},
        {"scaled", QTransform().scale(1.5, 1.5), QPointF(10, 10), light},
        {"half a pixel", QTransform(), QPointF(10.5, 10), light},
        {"another scale", QTransform(), QPointF(10, 10), finer},
    };
    for (const Row& row : rows) {
        QImage image = under;
        QPainter painter(&image);
        painter.setTransform(row.transform);
        EXPECT_FALSE(screenOntoImage(painter, row.light, row.at, QRectF(0, 0, 64, 64))) << row.what;
        painter.end();
        EXPECT_EQ(image, under) << row.what;
    }
}

}  // namespace
}  // namespace brivane::smartcare::ui
