/*
 * Turns a picture of a text into a background, a text colour and their contrast ratio. Pixels are
 * counted in coarse colour buckets, the fullest bucket names the background, and the pixel
 * farthest from it in luminance is the text.
 */
#include "support/contrast.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace brivane::testing {

namespace {

// Reads the lowest byte only, so a caller shifts the channel it wants down to there.
double channel(std::uint32_t value) {
    const double c = static_cast<double>(value & 0xFFu) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The colour with each channel cut to its top five bits.
Rgb bucket(Rgb colour) {
    return colour & 0x00F8F8F8u;
}

}  // namespace

double relativeLuminance(Rgb colour) {
    return 0.2126 * channel(colour >> 16) + 0.7152 * channel(colour >> 8) +
           0.0722 * channel(colour);
}

double contrastRatio(Rgb a, Rgb b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TextContrast measureTextContrast(const std::vector<Rgb>& pixels) {
    TextContrast result;
    if (pixels.empty()) {
        return result;
    }
    std::map<Rgb, int> counts;
    for (const Rgb pixel : pixels) {
        ++counts[bucket(pixel)];
    }
    // Of two equally full buckets the one with the lower value wins, as max_element keeps the
    // first it meets in the sorted map.
    const Rgb common =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    // The background as painted: the first pixel of the common bucket, not the bucket's
    // cut-down colour.
    result.background = *std::find_if(pixels.begin(), pixels.end(),
                                      [common](Rgb pixel) { return bucket(pixel) == common; });
    const double background = relativeLuminance(result.background);
    // Below any real distance, so the first pixel is taken even when all are alike; text then
    // equals background and the ratio is 1.
    double farthest = -1;
    for (const Rgb pixel : pixels) {
        const double distance = std::abs(relativeLuminance(pixel) - background);
        if (distance > farthest) {
            farthest = distance;
            result.text = pixel;
        }
    }
    result.ratio = contrastRatio(result.text, result.background);
    return result;
}

double requiredContrast(double pointSize, bool bold) {
    return pointSize >= 18 || (bold && pointSize >= 14) ? 3.0 : 4.5;
}

}  // namespace brivane::testing
