/*
 * Checks how a single image file becomes an item with two fingerprints, or is turned away with a
 * reason. Pictures are drawn or saved into a temporary folder and given to `makeItem`, which reads
 * them through the installed image decoder. The tests compare the fingerprints of files that
 * should look alike and check the outcome for files that are too small, unreadable or too plain.
 * The last test works out the bits of the difference hash by hand on a tiny raster.
 */
#include <gtest/gtest.h>

#include <QImageReader>
#include <QTransform>

#include "clutter/clutter_test_files.h"
#include "clutter/images/similar_images_scan_task.h"
#include "clutter/images/test_images.h"
#include "platform/qt/qt_image_decoder.h"
#include "platform_qt/jpeg_orientation.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using Kind = SimilarImagesScanTask::MakeItemOutcome::Kind;
using testing::TempDir;

// The decoder is set globally, not per task, so it must be installed before `makeItem` runs and is
// removed after each test to leave nothing behind for the next.
class ImageFingerprints : public ::testing::Test {
  protected:
    void SetUp() override { platform::qt::installQtImageDecoder(); }
    void TearDown() override { platform::setImageDecoder(nullptr); }
    TempDir dir;
};

TEST_F(ImageFingerprints, TheSamePixelsInTwoFormatsGiveTheSameFingerprints) {
    const QImage picture = testing::photo(200, 150, 1);
    // PNG and TIFF both keep the pixels unchanged here, so the two fingerprints can be compared
    // for equality.
    const auto png =
        SimilarImagesScanTask::makeItem(FileURL(testing::saveImage(picture, dir / "a.png", "png")));
    const auto tiff = SimilarImagesScanTask::makeItem(
        FileURL(testing::saveImage(picture, dir / "a.tiff", "tiff")));
    ASSERT_EQ(png.kind, Kind::accepted);
    ASSERT_EQ(tiff.kind, Kind::accepted);
    EXPECT_EQ(png.item->hash, tiff.item->hash);
    EXPECT_EQ(png.item->contentHash, tiff.item->contentHash);
    EXPECT_EQ(png.item->pixelWidth, 200);
    EXPECT_EQ(png.item->pixelHeight, 150);
    EXPECT_GE(png.popcount, SimilarImagesScanTask::minimumPopcount);
    EXPECT_EQ(png.item->url.path(), dir / "a.png");
    EXPECT_TRUE(png.item->modifiedAt);
}

TEST_F(ImageFingerprints, ARotatedJpegIsFingerprintedUpright) {
    const std::string sideways =
        testing::saveImage(testing::photo(240, 180, 2), dir / "sideways.jpg", "jpeg", 100);
    // Orientation 6 means that the stored picture must be turned 90 degrees clockwise to be shown
    // upright. Just the tag changes, not the pixels.
    ASSERT_TRUE(testing::setJpegOrientation(sideways, 6));
    QImageReader raw(QString::fromStdString(sideways));
    // Switched off to get the pixels as stored. The twin is built from these and not from the
    // first picture, because JPEG is lossy and the content hashes would differ.
    raw.setAutoTransform(false);
    const QImage stored = raw.read();
    const QImage upright = stored.transformed(QTransform().rotate(90));
    const std::string twin = testing::saveImage(upright, dir / "upright.png", "png");

    const auto a = SimilarImagesScanTask::makeItem(FileURL(sideways));
    const auto b = SimilarImagesScanTask::makeItem(FileURL(twin));
    ASSERT_EQ(a.kind, Kind::accepted);
    ASSERT_EQ(b.kind, Kind::accepted);
    EXPECT_EQ(a.item->hash, b.item->hash);
    EXPECT_EQ(a.item->contentHash, b.item->contentHash);
    // Without the orientation the same pixels hash differently.
    const std::string unrotated = testing::saveImage(stored, dir / "stored.png", "png");
    EXPECT_NE(SimilarImagesScanTask::makeItem(FileURL(unrotated)).item->hash, a.item->hash);
}

TEST_F(ImageFingerprints, FlatGradientSmallAndBrokenFilesAreLeftOut) {
    // No pixel is brighter than its neighbour, so no bit is set. BMP keeps the file large; a flat
    // picture packed as PNG could fall below the size minimum and be refused for that reason
    // instead.
    QImage flat(200, 150, QImage::Format_RGB32);
    flat.fill(qRgb(90, 120, 200));
    const auto flatOutcome =
        SimilarImagesScanTask::makeItem(FileURL(testing::saveImage(flat, dir / "flat.bmp", "bmp")));
    EXPECT_EQ(flatOutcome.kind, Kind::lowEntropy);
    EXPECT_EQ(flatOutcome.popcount, 0);

    // Each pixel is one step darker than the one to its left, from 255 down to 56, so all 64
    // comparisons give 1. A full hash says as little as an empty one.
    QImage darkening(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            darkening.setPixel(x, y, qRgb(255 - x, 255 - x, 255 - x));
    const auto darkOutcome = SimilarImagesScanTask::makeItem(
        FileURL(testing::saveImage(darkening, dir / "dark.bmp", "bmp")));
    EXPECT_EQ(darkOutcome.kind, Kind::lowEntropy);
    EXPECT_EQ(darkOutcome.popcount, 64);

    // One block of 4096 bytes is below the 8192-byte minimum: never opened.
    testing::writePattern(dir / "tiny.jpg", 4000, 1);
    EXPECT_EQ(SimilarImagesScanTask::makeItem(FileURL(dir / "tiny.jpg")).kind, Kind::tooSmall);
    // Large enough to pass the size check, so it gets as far as the decoder and fails there.
    testing::writePattern(dir / "noise.jpg", 20'000, 1);
    EXPECT_EQ(SimilarImagesScanTask::makeItem(FileURL(dir / "noise.jpg")).kind, Kind::unreadable);
    EXPECT_EQ(SimilarImagesScanTask::makeItem(FileURL(dir.mkdir("folder.png"))).kind,
              Kind::tooSmall);
}

TEST_F(ImageFingerprints, DifferenceHashBits) {
    // A bright left column over a dark rest: only the first comparison of each row is 1.
    platform::RasterImage image{9, 8, std::vector<std::uint8_t>(9 * 8 * 4, 0)};
    // Fills the four bytes of the first pixel in each row: 250 for the colours, 255 for alpha.
    // Nine columns give eight comparisons a row.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 4; ++c)
            image.pixels[static_cast<std::size_t>(r * 9 * 4 + c)] = c == 3 ? 255 : 250;
    // Each row makes one byte, and its first comparison is the lowest bit, hence 0x01 eight times.
    EXPECT_EQ(SimilarImagesScanTask::differenceHash(image), 0x0101010101010101ULL);
}

}  // namespace
}  // namespace brivane
