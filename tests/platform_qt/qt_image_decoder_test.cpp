/*
 * Writes small images to disk with Qt's own writer and checks what QtImageDecoder reads back from
 * them. The expected value comes from the same QImage, turned into a RasterImage by rasterOf, so
 * pixels are compared exactly wherever the format keeps them. One test plants an orientation tag
 * after saving, and the last one swaps the process-wide decoder and has to clear it again at its
 * end.
 */
#include "platform/qt/qt_image_decoder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include "platform_qt/jpeg_orientation.h"
#include "support/temp_dir.h"

namespace brivane::platform::qt {
namespace {

using testing::TempDir;

// Four quadrants of distinct colours, so any rotation or mirroring shows.
QImage quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            // The third channel sets the diagonals apart: top left is (20, 40, 180), top right
            // (230, 40, 60), bottom left (20, 200, 60) and bottom right (230, 200, 180).
            image.setPixel(x, y,
                           qRgb(right ? 230 : 20, bottom ? 200 : 40, right == bottom ? 180 : 60));
        }
    }
    return image;
}

std::string save(const QImage& image, const std::string& path, const char* format,
                 QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone,
                 int quality = -1) {
    QImageWriter writer(QString::fromStdString(path), format);
    writer.setTransformation(transform);
    writer.setQuality(quality);
    // EXPECT and not ASSERT, since GoogleTest's ASSERT macros need a function that returns void. A
    // failed write is reported and the path is still returned.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

RasterImage rasterOf(const QImage& image) {
    const QImage converted = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    RasterImage raster{converted.width(), converted.height(), {}};
    for (int y = 0; y < converted.height(); ++y) {
        // Copies width * 4 bytes of each row, so padding at the end of a scan line would not get
        // into the tightly packed raster.
        const auto* row = converted.constScanLine(y);
        raster.pixels.insert(raster.pixels.end(), row, row + converted.width() * 4);
    }
    return raster;
}

TEST(QtImageDecoder, ReadsTheCommonFormats) {
    const auto formats = QImageReader::supportedImageFormats();
    for (const char* format : {"jpeg", "png", "tiff", "webp", "gif", "bmp"})
        EXPECT_TRUE(formats.contains(format)) << format;

    TempDir dir;
    const QImage image = quadrants(40, 30);
    const QtImageDecoder decoder;
    for (const char* format : {"png", "tiff", "bmp"}) {
        const std::string path = save(image, dir / (std::string("image.") + format), format);
        const auto decoded = decoder.decode(path);
        ASSERT_TRUE(decoded) << format;
        EXPECT_EQ(*decoded, rasterOf(image)) << format;
        EXPECT_EQ(decoder.pixelSize(path), (ImagePixelSize{40, 30})) << format;
    }
    // Lossy formats decode to an image of the right size.
    for (const char* format : {"jpeg", "webp"}) {
        const std::string path = save(image, dir / (std::string("lossy.") + format), format);
        const auto decoded = decoder.decode(path);
        ASSERT_TRUE(decoded) << format;
        EXPECT_EQ(decoded->width, 40);
        EXPECT_EQ(decoded->height, 30);
    }
    EXPECT_FALSE(decoder.decode(dir.write("fake.jpg", "not an image")));
    // Uses the file written by the check above, so the two must keep their order.
    EXPECT_FALSE(decoder.pixelSize(dir / "fake.jpg"));
    EXPECT_FALSE(decoder.decode(dir / "missing.png"));
    EXPECT_FALSE(decoder.decode(dir.write("fake.heic", "not an image")));
}

TEST(QtImageDecoder, AppliesTheRecordedOrientation) {
    TempDir dir;
    const std::string path = save(quadrants(64, 32), dir / "rotated.jpg", "jpeg",
                                  QImageIOHandler::TransformationNone, 100);
    ASSERT_TRUE(testing::setJpegOrientation(path, 6));  // displayed turned a quarter clockwise
    QImageReader raw(QString::fromStdString(path));
    // The stored pixels are read without the tag's turn and rotated here. Both sides then come
    // from the same lossy JPEG data, which is why they can be compared exactly.
    raw.setAutoTransform(false);
    const QImage stored = raw.read();
    ASSERT_EQ(stored.width(), 64);
    const QImage upright = stored.transformed(QTransform().rotate(90));

    const QtImageDecoder decoder;
    const auto decoded = decoder.decode(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 32);
    EXPECT_EQ(decoded->height, 64);
    EXPECT_EQ(*decoded, rasterOf(upright));

    const auto thumbnail = decoder.thumbnail(path, 16);
    ASSERT_TRUE(thumbnail);
    // The bound of 16 applies to the longer side of the upright image: 32 by 64 shrinks by four to
    // 8 by 16.
    EXPECT_EQ(thumbnail->width, 8);
    EXPECT_EQ(thumbnail->height, 16);
}

TEST(QtImageDecoder, InstallsItselfAsTheDecoderEveryCallerUses) {
    TempDir dir;
    const std::string path = save(quadrants(8, 8), dir / "x.png", "png");
    setImageDecoder(nullptr);
    // After a null decoder is set, imageDecoder() must still return something that can be called
    // and that decodes nothing.
    EXPECT_FALSE(imageDecoder()->decode(path));
    installQtImageDecoder();
    EXPECT_TRUE(imageDecoder()->decode(path));
    setImageDecoder(nullptr);
}

}  // namespace
}  // namespace brivane::platform::qt
