#include "app/core/theme_color.h"

#include <gtest/gtest.h>

#include <string>

namespace brivane {
namespace {

Color rgb(int red, int green, int blue) {
    return {red / 255.0, green / 255.0, blue / 255.0, 1};
}

TEST(ColorFromHex, ReadsTheLowTwentyFourBitsOfTheLeadingHexDigits) {
    const struct {
        std::string text;
        Color expected;
    } cases[] = {
        {"#FFFFFF", rgb(255, 255, 255)},
        {"  FFFFFF  ", rgb(255, 255, 255)},
        {" ffffff ", rgb(255, 255, 255)},
        {"E244E7", rgb(0xE2, 0x44, 0xE7)},
        {"", rgb(0, 0, 0)},
        {"#", rgb(0, 0, 0)},
        {"12zz", rgb(0, 0, 0x12)},      // the scan stops at the first non-hex digit
        {"#80FF0000", rgb(255, 0, 0)},  // no alpha: the leading two digits are lost
        {"zz12", rgb(0, 0, 0)},         // nothing scans
        {"# 12", rgb(0, 0, 0x12)},      // trimmed up to the first digit
        {"12 34", rgb(0, 0, 0x12)},     // inner spaces stay and stop the scan
        {"(#0000FF)", rgb(0, 0, 255)},  // punctuation at both ends goes
        {"\xC2\xA0"
         "00FF00\xC2\xA0",
         rgb(0, 255, 0)},                                     // so does non-breaking space
        {"FFFFFFFFFFFFFFFFFF123456", rgb(0x12, 0x34, 0x56)},  // past 64 bits, still the low 24
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(colorFromHex(c.text), c.expected);
    }
}

TEST(ThemeGradientColors, GivesFourStopsForEveryTheme) {
    for (auto theme :
         {ThemeColor::smartCare, ThemeColor::systemJunk, ThemeColor::performance,
          ThemeColor::archive, ThemeColor::applications, ThemeColor::clutter, ThemeColor::radar}) {
        EXPECT_EQ(themeGradientColors(theme).size(), 4u);
    }
    // Smart Care's stops are the shared palette colours.
    EXPECT_EQ(&nightPurpleColor(), &nightPurpleColor());
    EXPECT_EQ(themeGradientColors(ThemeColor::smartCare),
              (std::array<Color, 4>{nightPurpleColor(), deepPurpleColor(), accentMagentaColor(),
                                    vividPurpleColor()}));
    EXPECT_EQ(accentMagentaColor(), colorFromHex("#E244E7"));
    // The one theme no sidebar item selects still has its gradient.
    EXPECT_EQ(themeGradientColors(ThemeColor::archive),
              (std::array<Color, 4>{rgb(0x00, 0x19, 0x33), rgb(0x00, 0x66, 0xCC),
                                    rgb(0x66, 0x33, 0xE6), rgb(0x00, 0xCC, 0xFF)}));
    EXPECT_EQ(themeGradientColors(ThemeColor::radar)[3], colorFromHex("2DD4BF"));
}

TEST(Palette, WhitesCarryTheirOpacity) {
    EXPECT_EQ(glassFillColor(), paletteWhite(0.08));
    EXPECT_EQ(glassStrokeColor(), paletteWhite(0.12));
    EXPECT_EQ(primaryTextColor(), paletteWhite(0.96));
    EXPECT_EQ(secondaryTextColor(), paletteWhite(0.68));
    // Lighter than the design, so that text in it can be read on the dark glass.
    EXPECT_EQ(tertiaryTextColor(), paletteWhite(0.6));
    EXPECT_EQ(royalPurpleColor(), colorFromHex("4B007E"));
    EXPECT_EQ(vividPurpleColor().opacity, 1);
}

}  // namespace
}  // namespace brivane
