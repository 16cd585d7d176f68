/*
 * Turns hex text and opacities into colours, and hands out the palette and the four gradient stops
 * of a page theme. Parsing trims the text at both ends by Unicode category, then folds the leading
 * hex digits into a number whose low 24 bits become the channels. Palette colours are
 * function-local statics returned by reference, so a reference stays valid while the program runs;
 * gradients are put together on every call and returned by value.
 */
#include "app/core/theme_color.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace brivane {

namespace {

// Letters, marks and numbers, as the platform's alphanumeric set counts them.
bool isAlphanumeric(UChar32 c) {
    constexpr std::uint32_t mask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    // ICU's U8_NEXT and U8_PREV give a negative code point for ill-formed UTF-8. Testing that
    // first keeps it out of the category lookup, so broken bytes are trimmed like punctuation.
    return c >= 0 && (U_GET_GC_MASK(c) & mask) != 0;
}

// The result is a view into the caller's text and lives no longer than that text. "#E244E7" gives
// start 1 and end 7, a view of six bytes. When no letter or digit is found, start reaches the
// length, the backward scan does not run and the view is empty.
std::string_view trimmedToAlphanumerics(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (isAlphanumeric(c)) {
            break;
        }
        // Moves on only after a rejected character, so start stays at the first byte of the
        // accepted one, not past it.
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (isAlphanumeric(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Failure is -1 because 0 is a valid digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

Color colorFromHex(std::string_view text) {
    std::uint64_t value = 0;
    // Trimming works on the ends alone, so a non-hex letter can remain: "E2G4" stops at the G with
    // 0xE2, which gives red 0, green 0 and blue 226.
    for (char c : trimmedToAlphanumerics(text)) {
        const int digit = hexValue(c);
        if (digit < 0) {
            break;
        }
        // Wraps past 64 bits as an unsigned scan does; only the low 24 bits are read.
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    // For 0xE244E7 the shifts give 226, 68 and 231, so about 0.886, 0.267 and 0.906.
    return {static_cast<double>((value >> 16) & 0xFF) / 255.0,
            static_cast<double>((value >> 8) & 0xFF) / 255.0,
            static_cast<double>(value & 0xFF) / 255.0, 1.0};
}

Color paletteWhite(double opacity) {
    return {1, 1, 1, opacity};
}

const Color& nightPurpleColor() {
    static const Color color = colorFromHex("12002F");
    return color;
}
const Color& deepPurpleColor() {
    static const Color color = colorFromHex("4B087C");
    return color;
}
const Color& accentMagentaColor() {
    static const Color color = colorFromHex("E244E7");
    return color;
}
const Color& vividPurpleColor() {
    static const Color color = colorFromHex("9A00D5");
    return color;
}
const Color& royalPurpleColor() {
    static const Color color = colorFromHex("4B007E");
    return color;
}
const Color& glassFillColor() {
    static const Color color = paletteWhite(0.08);
    return color;
}
const Color& glassStrokeColor() {
    static const Color color = paletteWhite(0.12);
    return color;
}
const Color& primaryTextColor() {
    static const Color color = paletteWhite(0.96);
    return color;
}
const Color& secondaryTextColor() {
    static const Color color = paletteWhite(0.68);
    return color;
}
const Color& tertiaryTextColor() {
    // Not the 0.45 of the design: on the dark glass that is 3.5:1, below what body text
    // needs to be read (4.5:1).
    static const Color color = paletteWhite(0.6);
    return color;
}

std::array<Color, 4> themeGradientColors(ThemeColor theme) {
    const auto parse = [](std::string_view a, std::string_view b, std::string_view c,
                          std::string_view d) {
        return std::array<Color, 4>{colorFromHex(a), colorFromHex(b), colorFromHex(c),
                                    colorFromHex(d)};
    };
    switch (theme) {
        case ThemeColor::smartCare:
            // Takes its stops from the palette, so a change to one of those colours also changes
            // this gradient.
            return {nightPurpleColor(), deepPurpleColor(), accentMagentaColor(),
                    vividPurpleColor()};
        case ThemeColor::systemJunk:
            return parse("#001F0E", "#00802E", "#33CC5C", "#99FF00");
        case ThemeColor::performance:
            return parse("#250700", "#8A1C00", "#D84B00", "#FF8A12");
        case ThemeColor::archive:
            return parse("#001933", "#0066CC", "#6633E6", "#00CCFF");
        case ThemeColor::applications:
            return parse("#0F1B66", "#1F40A8", "#5BB6FF", "#6B5BFF");
        case ThemeColor::clutter:
            return parse("#0F0024", "#3A0E7A", "#9D5BFF", "#D17BFF");
        case ThemeColor::radar:
            return parse("#02161E", "#0B4E63", "#0F6F7D", "#2DD4BF");
    }
    // Reached only by a value outside the enumerators: four default colours, which are opaque
    // black.
    return {};
}

}  // namespace brivane
