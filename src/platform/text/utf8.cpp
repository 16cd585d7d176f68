/*
 * Walks UTF-8 text byte by byte to cut it to a size, check it, repair it or make it fit to show,
 * with no state kept between calls. The lead byte's announced length drives all of this. The
 * validity check adds the ranges of the following bytes, and utf8CharacterLength applies that
 * check to one character. The repairing, escaping and display functions step by that length, or by
 * a single byte where it is 0. The prefix cut looks at lead bytes alone and does not validate what
 * it keeps.
 */
#include "platform/text/utf8.h"

#include <cstdint>

namespace brivane::platform {

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length a lead byte announces, or 0 for a byte that cannot start a character.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms of ASCII, and F5 and above would exceed U+10FFFF,
    // so they get 0 like a stray continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

}  // namespace

// The result is a view into the caller's bytes, so it lives only as long as they do. "aé" is 61 C3
// A9: with maxBytes 2 the byte after the cut is A9, its lead is at 1, and 1 + 2 > 2 leaves "a".
std::string_view utf8PrefixWithin(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (!isContinuation(byteAt(maxBytes)))
        return text.substr(0, maxBytes);
    // The byte after the cut continues a character: find that character's lead byte
    // (at most three bytes back) and drop the character if it would be cut.
    std::size_t lead = maxBytes;
    while (lead > 0 && maxBytes - lead < 3 && isContinuation(byteAt(lead)))
        --lead;
    const std::size_t length = sequenceLength(byteAt(lead));
    // In malformed text the byte found may be no lead, or its character may end before the cut;
    // then no character is split and the cut stays at maxBytes.
    if (length > 1 && lead + length > maxBytes)
        return text.substr(0, lead);
    return text.substr(0, maxBytes);
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = sequenceLength(lead);
        // This bound must come before the reads below: it guarantees that text[i + 1] and the
        // later bytes exist.
        if (length == 0 || i + length > text.size())
            return false;
        if (length == 1) {
            ++i;
            continue;
        }
        // The second byte's range depends on the lead: this excludes overlong forms,
        // surrogates (ED A0..BF) and code points above U+10FFFF.
        const auto second = static_cast<unsigned char>(text[i + 1]);
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
        if (second < low || second > high)
            return false;
        // From the third byte on, the range no longer depends on the lead.
        for (std::size_t k = 2; k < length; ++k) {
            if (!isContinuation(static_cast<unsigned char>(text[i + k])))
                return false;
        }
        i += length;
    }
    return true;
}

std::size_t utf8CharacterLength(std::string_view text, std::size_t offset) {
    if (offset >= text.size())
        return 0;
    const std::size_t length = sequenceLength(static_cast<unsigned char>(text[offset]));
    // Subtracting is sound because offset is below the size here. The slice checked next is
    // exactly as long as its lead announces, so a valid one holds a single character.
    if (length == 0 || length > text.size() - offset)
        return 0;
    return isValidUtf8(text.substr(offset, length)) ? length : 0;
}

namespace {

// The text with each byte that is not part of a well-formed character replaced.
template <typename Replace>
std::string replacingInvalidBytes(std::string_view text, Replace replace) {
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t length = utf8CharacterLength(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only one byte is consumed, so a good character right after a broken one survives: E2
            // 82 41 gives two replacements and then "A".
            replace(out, static_cast<unsigned char>(text[i++]));
        }
    }
    return out;
}

}  // namespace

std::string escapingInvalidUtf8(std::string_view text) {
    return replacingInvalidBytes(text, [](std::string& out, unsigned char byte) {
        constexpr std::string_view kHex = "0123456789ABCDEF";
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    });
}

std::string repairingInvalidUtf8(std::string_view text) {
    return replacingInvalidBytes(text,
                                 [](std::string& out, unsigned char) { out += "\xEF\xBF\xBD"; });
}

namespace {

// The length must be a nonzero result of utf8CharacterLength at this offset, as nothing is checked
// here.
std::uint32_t decodeCodePoint(std::string_view text, std::size_t offset, std::size_t length) {
    const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[offset + k]); };
    if (length == 1)
        return byteAt(0);
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82
    // AC gives 2, then 0x82, then 0x20AC.
    std::uint32_t value = byteAt(0) & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        value = (value << 6) | (byteAt(k) & 0x3F);
    return value;
}

// Characters that change the order or visibility of what follows them.
bool hidesOrReorders(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// Writes two or three bytes, so c must lie in 0x80..0xFFFF outside the surrogates; visibleName
// passes 0x2400 to 0x2421.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace

std::string visibleName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8CharacterLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const std::uint32_t c = decodeCodePoint(text, i, length);
        if (c < 0x20) {
            // The control pictures follow the order of the control codes, so a line feed (0x0A)
            // becomes U+240A. Delete is outside that run and has its own branch.
            appendUtf8(out, 0x2400 + c);
        } else if (c == 0x7F) {
            appendUtf8(out, 0x2421);
        } else if (hidesOrReorders(c)) {
            constexpr std::string_view kHex = "0123456789ABCDEF";
            out += "<U+";
            // Four digits suffice, since hidesOrReorders accepts nothing above 0xFEFF; U+202E
            // comes out as <U+202E>.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(c >> shift) & 0xF];
            out += '>';
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace brivane::platform
