// Decoded pixels and the small drawings made from them: a thumbnail scaled to fit a
// size, and an image stretched into a grey or RGB bitmap. The drawing is our own, in
// plain arithmetic, so the same pixels always give the same bytes on every machine.
#pragma once

#include <cstdint>
#include <vector>

namespace brivane::platform {

// 4 bytes a pixel (red, green, blue, alpha), colour premultiplied by alpha, rows from
// the top with no padding.
struct RasterImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool isValid() const {
        return width > 0 && height > 0 &&
               pixels.size() ==
                   static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    }
    bool operator==(const RasterImage&) const = default;
};

// The image scaled down, aspect kept, so its longer side is at most `maxPixelSize`
// (each new pixel the average of the area it covers); a smaller image comes back as it
// is. An invalid image or size gives an invalid image.
RasterImage scaleImageToFit(const RasterImage& image, int maxPixelSize);

// The image stretched over a width x height bitmap of one grey byte a pixel, drawn over
// black (so transparency counts as black). Empty for an invalid image or size.
std::vector<std::uint8_t> drawGrey(const RasterImage& image, int width, int height);

// The same as red, green, blue and one skipped byte (always 0) a pixel.
std::vector<std::uint8_t> drawRGBX(const RasterImage& image, int width, int height);

}  // namespace brivane::platform
