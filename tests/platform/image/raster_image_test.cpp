/*
 * Checks scaling and drawing of images held as four bytes a pixel. Most images have one flat
 * colour, which averaging must give back unchanged, so their expected pixels need no arithmetic;
 * one uneven image tests the averaging itself.
 */
#include "platform/image/raster_image.h"

#include <gtest/gtest.h>

namespace brivane::platform {
namespace {

RasterImage filled(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                   std::uint8_t a = 255) {
    RasterImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        image.pixels.insert(image.pixels.end(), {r, g, b, a});
    return image;
}

TEST(RasterImage, ScalesToFitKeepingTheAspectAndTheAverage) {
    const RasterImage image = filled(4000, 3000, 10, 200, 30);
    const RasterImage scaled = scaleImageToFit(image, 32);
    EXPECT_EQ(scaled.width, 32);
    // 3000 * 32 / 4000 = 24.
    EXPECT_EQ(scaled.height, 24);
    EXPECT_EQ(scaled, filled(32, 24, 10, 200, 30));
    // 1 * 32 / 500 is below one pixel, so the width is held at 1.
    EXPECT_EQ(scaleImageToFit(filled(1, 500, 1, 2, 3), 32).width, 1);
    // An image that already fits is not enlarged.
    EXPECT_EQ(scaleImageToFit(filled(20, 10, 1, 2, 3), 32), filled(20, 10, 1, 2, 3));
    EXPECT_FALSE(scaleImageToFit(RasterImage{}, 32).isValid());

    // Two halves average to the middle.
    RasterImage halves = filled(2, 1, 0, 0, 0);
    // Index 4 is the first byte of the second pixel, so the average is (0 + 200) / 2 = 100.
    halves.pixels[4] = 200;
    EXPECT_EQ(scaleImageToFit(halves, 1).pixels[0], 100);
}

TEST(RasterImage, DrawsStretchedGreyAndRGBXOverBlack) {
    const auto grey = drawGrey(filled(5, 3, 255, 255, 255), 9, 8);
    ASSERT_EQ(grey.size(), 72u);
    for (const auto value : grey)
        EXPECT_EQ(value, 255);
    // Fully transparent pixels are black.
    for (const auto value : drawGrey(filled(4, 4, 0, 0, 0, 0), 9, 8))
        EXPECT_EQ(value, 0);
    const auto rgbx = drawRGBX(filled(3, 7, 10, 20, 30), 32, 32);
    // 32 * 32 pixels of four bytes; the fourth is 0, not the source's alpha of 255.
    ASSERT_EQ(rgbx.size(), 4096u);
    EXPECT_EQ((std::vector<std::uint8_t>(rgbx.begin(), rgbx.begin() + 8)),
              (std::vector<std::uint8_t>{10, 20, 30, 0, 10, 20, 30, 0}));
    EXPECT_TRUE(drawGrey(RasterImage{}, 9, 8).empty());
}

}  // namespace
}  // namespace brivane::platform
