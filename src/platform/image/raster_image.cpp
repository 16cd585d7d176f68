/*
 * Resizes four-channel, 8-bit images in software and turns them into scaled images, grey bytes or
 * RGBX bytes. Each public function checks its input, then has resample work out the taps of both
 * axes and apply them, columns first and rows second. Samples stay doubles until toByte, so
 * rounding happens once, at the end. Nothing is shared between calls.
 */
#include "platform/image/raster_image.h"

#include <algorithm>
#include <cmath>

namespace brivane::platform {

namespace {

// One output sample of an axis: the source samples it reads and their weights.
struct Tap {
    // weights[k] belongs to source sample first + k, so a tap covers one unbroken run.
    int first = 0;
    std::vector<double> weights;
};

// Shrinking averages the covered source area; growing interpolates between the two
// nearest source samples. Both keep the weights summing to one.
std::vector<Tap> axisTaps(int sourceLength, int targetLength) {
    std::vector<Tap> taps(static_cast<std::size_t>(targetLength));
    const double scale = static_cast<double>(sourceLength) / targetLength;
    for (int i = 0; i < targetLength; ++i) {
        Tap& tap = taps[static_cast<std::size_t>(i)];
        if (scale >= 1.0) {
            const double start = i * scale;
            const double end = start + scale;
            tap.first = static_cast<int>(std::floor(start));
            // Shrinking 5 samples to 2 gives scale 2.5: output 0 covers 0 to 2.5 and reads samples
            // 0, 1 and 2 with weights 0.4, 0.4 and 0.2. The min keeps a rounded-up end from
            // reading past the last sample.
            const int last = std::min(sourceLength - 1, static_cast<int>(std::ceil(end)) - 1);
            for (int s = tap.first; s <= last; ++s) {
                const double covered =
                    std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
                tap.weights.push_back(std::max(0.0, covered) / scale);
            }
        } else {
            // Sample centres are lined up, not edges. Growing 2 samples to 4 puts output 1 at
            // 0.25, weights 0.75 and 0.25; output 0 falls at -0.25 and is clamped to the first
            // sample.
            const double center = (i + 0.5) * scale - 0.5;
            const double clamped = std::clamp(center, 0.0, static_cast<double>(sourceLength - 1));
            tap.first = static_cast<int>(std::floor(clamped));
            const double fraction = clamped - tap.first;
            tap.weights.push_back(1.0 - fraction);
            // At the last sample there is no right neighbour; clamping has made the fraction 0
            // there, so the single weight is already 1.
            if (tap.first + 1 < sourceLength && fraction > 0)
                tap.weights.push_back(fraction);
        }
    }
    return taps;
}

// The image resampled to width x height, four channels as doubles.
std::vector<double> resample(const RasterImage& image, int width, int height) {
    const std::vector<Tap> columns = axisTaps(image.width, width);
    const std::vector<Tap> rows = axisTaps(image.height, height);
    // The intermediate has the target width but still the source height. Widening to size_t first
    // keeps the product from overflowing int.
    std::vector<double> horizontal(static_cast<std::size_t>(width) * image.height * 4, 0.0);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* source =
            image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4;
        for (int x = 0; x < width; ++x) {
            const Tap& tap = columns[static_cast<std::size_t>(x)];
            double* out = horizontal.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const std::uint8_t* pixel =
                    source + static_cast<std::size_t>(tap.first + static_cast<int>(k)) * 4;
                for (int c = 0; c < 4; ++c)
                    out[c] += pixel[c] * tap.weights[k];
            }
        }
    }
    std::vector<double> result(static_cast<std::size_t>(width) * height * 4, 0.0);
    for (int y = 0; y < height; ++y) {
        const Tap& tap = rows[static_cast<std::size_t>(y)];
        for (std::size_t k = 0; k < tap.weights.size(); ++k) {
            const double* source =
                horizontal.data() +
                static_cast<std::size_t>(tap.first + static_cast<int>(k)) * width * 4;
            double* out = result.data() + static_cast<std::size_t>(y) * width * 4;
            // A row tap applies equally to every column and channel, so whole rows are added up at
            // once.
            for (int i = 0; i < width * 4; ++i)
                out[i] += source[i] * tap.weights[k];
        }
    }
    return result;
}

// Rounds to nearest and clamps before narrowing, since a value just outside 0 to 255 would
// otherwise wrap.
std::uint8_t toByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// axisTaps divides by the target length and sizes its vector from it, so both sides must be
// positive.
bool drawable(const RasterImage& image, int width, int height) {
    return image.isValid() && width > 0 && height > 0;
}

}  // namespace

RasterImage scaleImageToFit(const RasterImage& image, int maxPixelSize) {
    if (!image.isValid() || maxPixelSize <= 0)
        return {};
    const int longer = std::max(image.width, image.height);
    // Never enlarges: an image that already fits comes back as an unchanged copy.
    if (longer <= maxPixelSize)
        return image;
    // 4000 x 3000 fitted to 256 gives 3000 * 256 / 4000 = 192. The floor of 1 keeps a very thin
    // image from losing its shorter side.
    const auto fit = [&](int length) {
        return std::max(
            1, static_cast<int>(std::lround(static_cast<double>(length) * maxPixelSize / longer)));
    };
    const int width = image.width >= image.height ? maxPixelSize : fit(image.width);
    const int height = image.height > image.width ? maxPixelSize : fit(image.height);
    const std::vector<double> samples = resample(image, width, height);
    RasterImage result{width, height, std::vector<std::uint8_t>(samples.size())};
    for (std::size_t i = 0; i < samples.size(); ++i)
        result.pixels[i] = toByte(samples[i]);
    return result;
}

// Stretches to exactly width x height without keeping proportions; one byte per pixel, row by row,
// or empty when not drawable.
std::vector<std::uint8_t> drawGrey(const RasterImage& image, int width, int height) {
    if (!drawable(image, width, height))
        return {};
    const std::vector<double> samples = resample(image, width, height);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        const double* pixel = samples.data() + i * 4;
        // Premultiplied colour is already the colour over black.
        grey[i] = toByte(0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2]);
    }
    return grey;
}

std::vector<std::uint8_t> drawRGBX(const RasterImage& image, int width, int height) {
    if (!drawable(image, width, height))
        return {};
    const std::vector<double> samples = resample(image, width, height);
    std::vector<std::uint8_t> rgbx(samples.size());
    for (std::size_t i = 0; i < samples.size(); i += 4) {
        rgbx[i] = toByte(samples[i]);
        rgbx[i + 1] = toByte(samples[i + 1]);
        rgbx[i + 2] = toByte(samples[i + 2]);
        // The source's fourth channel is dropped and this byte is always 0, so it can't be read as
        // opacity.
        rgbx[i + 3] = 0;
    }
    return rgbx;
}

}  // namespace brivane::platform
