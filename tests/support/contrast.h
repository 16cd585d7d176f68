// How readable a text is on what is painted behind it, as the WCAG contrast ratio, measured
// on a grabbed picture of the text's rectangle: the background is the colour most of the
// rectangle has, the text the pixel farthest from it in luminance (the core of a glyph,
// whatever the antialiasing around it).
#pragma once

#include <cstdint>
#include <vector>

namespace brivane::testing {

// 0xAARRGGBB, as an opaque grab holds it (alpha is ignored).
using Rgb = std::uint32_t;

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double relativeLuminance(Rgb colour);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double contrastRatio(Rgb a, Rgb b);

struct TextContrast {
    double ratio = 1;
    Rgb background = 0;
    Rgb text = 0;
};

// The pixels of a text's rectangle, row after row. Colours that differ by less than a
// small step count as one when the background is chosen, so a gradient or a faint sheen
// still has one background colour.
TextContrast measureTextContrast(const std::vector<Rgb>& pixels);

// The minimum a text needs: 3 for large text (18 points, or 14 bold), 4.5 for the rest.
double requiredContrast(double pointSize, bool bold);

}  // namespace brivane::testing
