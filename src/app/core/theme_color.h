// The colours every screen paints with: the hex parser screens call wherever they name a
// colour literally, the shared palette, and the seven page themes with their gradients.
#pragma once

#include <array>
#include <string_view>

namespace brivane {

// An sRGB colour, channels and opacity from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    Color withOpacity(double value) const { return {red, green, blue, value}; }
    bool operator==(const Color&) const = default;
};

// "#E244E7", "E244E7" or " e244e7 ": every character that is not a letter or digit is
// trimmed from both ends, the rest is read as a hexadecimal number for as long as hex
// digits follow (0 when none does), and its low 24 bits are red, green and blue. Always
// opaque: an eight-digit text is read by its last six digits.
Color colorFromHex(std::string_view text);

enum class ThemeColor {
    smartCare,
    systemJunk,
    performance,
    archive,
    applications,
    clutter,
    radar,
};

// The theme's four gradient stops, the first one first.
std::array<Color, 4> themeGradientColors(ThemeColor theme);

// The shared palette, each colour made once on first use.
const Color& nightPurpleColor();
const Color& deepPurpleColor();
const Color& accentMagentaColor();
const Color& vividPurpleColor();
const Color& royalPurpleColor();
const Color& glassFillColor();
const Color& glassStrokeColor();
const Color& primaryTextColor();
const Color& secondaryTextColor();
const Color& tertiaryTextColor();

// White at the given opacity.
Color paletteWhite(double opacity);

}  // namespace brivane
