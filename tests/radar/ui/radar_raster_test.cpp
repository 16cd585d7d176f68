/*
 * Tests the routines that blend pictures, rows and shapes straight into the pixels of a horizontal
 * band. Pictures and rows are held to what QPainter makes of the same input, pixel for pixel, and
 * repeated for each lane width the processor offers. Shapes are held to their geometric area
 * instead, and then drawn in bands that must add up to the whole drawing. Random input comes from
 * fixed seeds, so a failure can be repeated.
 */
#include "radar/ui/radar_raster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace brivane::radar::ui {
namespace {

QImage clearImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the ink sums below count from zero.
    image.fill(Qt::transparent);
    return image;
}

// The band points into the image's own memory, so the image must outlive it. The pointer is to row
// 0 whatever the band, the stride is in pixels rather than bytes, and bottom is one past the last
// row. Calling bits() also detaches the image from any copy that shares its pixels.
RasterBand bandOf(QImage& image, int top, int bottom) {
    return {reinterpret_cast<std::uint32_t*>(image.bits()), image.bytesPerLine() / 4, image.width(),
            top, bottom};
}

// Every kind of pixel a picture holds: clear, opaque and in between, premultiplied.
QImage randomPicture(int width, int height, unsigned seed) {
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int kind = static_cast<int>(random() % 4);
            // About a quarter of the pixels are clear, a quarter opaque, and the rest take any
            // alpha. Fully clear and fully opaque pixels would be rare if alpha were drawn evenly
            // from 256 values.
            const int alpha = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<int>(random() % 256);
            // Premultiplying keeps each colour channel at or below its alpha, as the image format
            // requires.
            row[x] = qPremultiply(qRgba(static_cast<int>(random() % 256),
                                        static_cast<int>(random() % 256),
                                        static_cast<int>(random() % 256), alpha));
        }
    }
    return picture;
}

// A lane width with the name that failure messages print.
struct Lanes {
    const char* name;
    RasterLanes lanes;
};

// Every lane width this processor can run, so the narrower ones are tested on a machine
// that would never use them.
std::vector<Lanes> everyLanes() {
    std::vector<Lanes> all;
    for (const Lanes& lanes :
         {Lanes{"widest", RasterLanes::widest}, Lanes{"sse2", RasterLanes::sse2},
          Lanes{"avx2", RasterLanes::avx2}, Lanes{"avx512", RasterLanes::avx512}}) {
        // Instructions the processor lacks would end the test program, so those widths are left
        // out.
        if (rasterLanesAvailable(lanes.lanes))
            all.push_back(lanes);
    }
    return all;
}

TEST(RadarRaster, APictureLandsAsThePainterWouldDrawIt) {
    struct Case {
        const char* name;
        QPoint at;
        int top, bottom;  // the band
    };
    // The background is 64 by 40 and the picture 23 by 17. At (-9, -4) its columns 9 to 22 and
    // rows 4 to 16 remain; at (50, 30) 14 columns and 10 rows fit; at (10, 8) the band 12 to 20
    // takes picture rows 4 to 11; at (10, 0) the picture ends at row 16, well short of the band at
    // 30.
    const Case cases[] = {
        {"inside", {7, 5}, 0, 40},
        {"past the left and top edges", {-9, -4}, 0, 40},
        {"past the right and bottom edges", {50, 30}, 0, 40},
        {"across a band's edges", {10, 8}, 12, 20},
        {"wholly outside the band", {10, 0}, 30, 40},
    };
    // 23 pixels wide: a run of sixteen, of eight and of four, and some left over.
    const QImage picture = randomPicture(23, 17, 7);
    for (const Lanes& lanes : everyLanes()) {
        for (const Case& c : cases) {
            // The same random background under both.
            const QImage background = randomPicture(64, 40, 11);
            QImage expected = background;
            {
                // The inner scope ends the painter before its image is compared.
                QPainter painter(&expected);
                // The clip stands in for the band, which is as wide as the image.
                painter.setClipRect(QRect(0, c.top, 64, c.bottom - c.top));
                painter.drawImage(c.at, picture);
            }
            QImage drawn = background;
            blendImage(bandOf(drawn, c.top, c.bottom), c.at.x(), c.at.y(),
                       reinterpret_cast<const std::uint32_t*>(picture.constBits()),
                       picture.bytesPerLine() / 4, picture.width(), picture.height(), lanes.lanes);
            // Equality is exact, so the blend has to round just as the painter does.
            EXPECT_TRUE(drawn == expected) << c.name << ", " << lanes.name;
        }
    }
}

// A row laid over its backdrop added to it: the same pixels in every lanes, and as the
// painter's plus then source over make them.
TEST(RadarRaster, ARowComposedOverItsBackdropIsTheSameInEveryLanes) {
    constexpr int kWidth = 61;  // runs of each width, and some left over
    const QImage row = randomPicture(kWidth, 1, 3);
    const QImage layer = randomPicture(kWidth, 1, 4);
    const QImage backdrop = randomPicture(kWidth, 1, 5);
    QImage expected = row;
    {
        QPainter painter(&expected);
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        // The order counts: the backdrop is added to the row first, then the layer covers the sum.
        // The other way round, the backdrop would brighten the layer too.
        painter.drawImage(0, 0, backdrop);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, layer);
    }
    for (const Lanes& lanes : everyLanes()) {
        // From each start, so every lane width meets a row that ends amid its run.
        for (const int count : {kWidth, 17, 9, 3}) {
            // Composing works in place, so each count starts from a fresh copy of the row.
            QImage composed = row;
            composeRow(reinterpret_cast<std::uint32_t*>(composed.bits()),
                       reinterpret_cast<const std::uint32_t*>(layer.constBits()),
                       reinterpret_cast<const std::uint32_t*>(backdrop.constBits()), count,
                       lanes.lanes);
            EXPECT_TRUE(composed.copy(0, 0, count, 1) == expected.copy(0, 0, count, 1))
                << lanes.name << ", " << count << " pixels";
            // Pixels past the count must stay as they were. With 17, 9 and 3 pixels, a run of
            // sixteen, eight or four that went one step too far would show here.
            EXPECT_TRUE(composed.copy(count, 0, kWidth - count, 1) ==
                        row.copy(count, 0, kWidth - count, 1))
                << lanes.name << ", past " << count << " pixels";
        }
    }
}

struct ShapeCase {
    const char* name;
    std::function<void(const RasterBand&)> draw;
    double ink;  // the shape's area in pixels, times its coverage
};

std::vector<ShapeCase> shapeCases() {
    // Full alpha, so the ink measured is coverage alone.
    constexpr std::uint32_t white = 0xffffffffu;
    const double pi = std::numbers::pi;
    // Lines reach half their width past each end: the level one is 100 long and 2 wide, so it
    // covers 102 * 2 = 204. The hairline is reckoned as one pixel wide at half strength, about
    // (120 + 1) * 0.5 = 60.5. A ring is its circumference times its width, here about 163.
    return {
        {"a level line two wide",
         [](const RasterBand& b) { blendLine(b, 20, 30.5, 120, 30.5, 2, white); }, 102 * 2},
        {"a steep line one wide",
         [](const RasterBand& b) { blendLine(b, 60.3, 5, 64.1, 75, 1, white); },
         (std::hypot(3.8, 70) + 1) * 1},
        {"a diagonal line 1.6 wide",
         [](const RasterBand& b) { blendLine(b, 10, 10, 110, 70, 1.6, white); },
         (std::hypot(100, 60) + 1.6) * 1.6},
        {"a hairline half a pixel wide, as faint",
         [](const RasterBand& b) { blendLine(b, 15, 60, 125, 12, 0.5, white); },
         (std::hypot(110, 48) + 1) * 0.5},
        {"a disc", [](const RasterBand& b) { blendDisc(b, 70.3, 40.6, 9.5, white); },
         pi * 9.5 * 9.5},
        {"a disc smaller than a pixel",
         [](const RasterBand& b) { blendDisc(b, 40, 40, 0.3, white); },
         pi * 0.3 * 0.3},  // drawn half a pixel wide and as much fainter
        {"a ring", [](const RasterBand& b) { blendRing(b, 70, 40, 20, 1.3, white); },
         2 * pi * 20 * 1.3},
    };
}

// Adds up coverage from alpha: an opaque pixel counts as 1 and a half covered one as about 0.5,
// whatever the colour.
double inkOf(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(row[x]) / 255.0;
    }
    return sum;
}

TEST(RadarRaster, ShapesCoverTheirAreaAndComeOutTheSameInBands) {
    for (const ShapeCase& c : shapeCases()) {
        QImage whole = clearImage(140, 80);
        c.draw(bandOf(whole, 0, 80));
        // Within a few percent of the shape's own area: no gaps, no doubled rows.
        EXPECT_NEAR(inkOf(whole), c.ink, std::max(0.06 * c.ink, 0.3)) << c.name;

        // Drawn band by band, on a background the band may not touch outside its rows.
        for (const int bands : {3, 7}) {
            QImage banded = clearImage(140, 80);
            // The whole shape is drawn each time and the band cuts it. Integer division makes each
            // bottom the next top: seven bands split at 0, 11, 22, 34, 45, 57, 68 and 80. A row
            // drawn by two bands would blend twice and differ from the whole.
            for (int b = 0; b < bands; ++b)
                c.draw(bandOf(banded, 80 * b / bands, 80 * (b + 1) / bands));
            EXPECT_TRUE(banded == whole) << c.name << ", " << bands << " bands";
        }
        QImage one = clearImage(140, 80);
        one.fill(QColor(10, 20, 30, 255));
        // Shares its pixels with the image until bandOf asks for them to write, so it keeps the
        // state from before the drawing.
        const QImage before = one;
        c.draw(bandOf(one, 30, 50));
        for (int y = 0; y < 80; ++y) {
            if (y >= 30 && y < 50)
                continue;
            // Compares raw bytes for the 60 rows outside the band, and stops at the first that
            // differs instead of reporting each one.
            ASSERT_EQ(std::memcmp(one.constScanLine(y), before.constScanLine(y),
                                  static_cast<std::size_t>(one.bytesPerLine())),
                      0)
                << c.name << ", row " << y;
        }
    }
}

TEST(RadarRaster, ShapesBeyondReasonDrawNothing) {
    // Every ordered comparison with NaN is false, so a plain check against a limit can let it
    // through; it needs cases of its own.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Covers coordinates that are not finite, a line of no width, a negative radius, a fully clear
    // colour, and places so far off that turning them into an int would overflow, which C++ leaves
    // undefined.
    const std::function<void(const RasterBand&)> cases[] = {
        [](const RasterBand& b) { blendLine(b, nan, 10, 50, 50, 1, 0xffffffffu); },
        [](const RasterBand& b) { blendLine(b, 10, 10, inf, 50, 1, 0xffffffffu); },
        [](const RasterBand& b) { blendLine(b, 10, 10, 50, 50, 0, 0xffffffffu); },
        [](const RasterBand& b) { blendLine(b, -1e12, -1e12, -1e12 + 5, -1e12, 1, 0xffffffffu); },
        [](const RasterBand& b) { blendDisc(b, 40, 40, -3, 0xffffffffu); },
        [](const RasterBand& b) { blendDisc(b, 1e15, 40, 4, 0xffffffffu); },
        [](const RasterBand& b) { blendRing(b, 40, nan, 4, 1, 0xffffffffu); },
        [](const RasterBand& b) { blendDisc(b, 40, 40, 4, 0); },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        QImage image = clearImage(80, 80);
        cases[i](bandOf(image, 0, 80));
        // The image began clear, so a single touched pixel would lift the sum above an exact zero.
        EXPECT_EQ(inkOf(image), 0) << "case " << i;
    }
}

}  // namespace
}  // namespace brivane::radar::ui
