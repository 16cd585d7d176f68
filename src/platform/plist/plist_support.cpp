/*
 * Converts between the text forms found in property lists and the values they stand for: UTF-8 and
 * UTF-16, ISO dates, numbers and base64. Text conversion rests on two primitives, decodeUtf8() for
 * reading and appendUtf8() for writing, with the UTF-16 functions adding surrogate pairs on top.
 * Dates pass through a count of days since 1970 and are then shifted to the reference point that
 * PlistDate uses. The functions keep no state between calls, and input they cannot represent is
 * reported by PlistError or, in the low-level decoders, by a false result. DepthGuard is the
 * exception, as it changes a counter owned by its caller.
 */
#include "platform/plist/plist_support.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/hex_digit.h"

namespace brivane::platform::plist_detail {

namespace {

// Bytes of the form 10xxxxxx, which follow the lead byte of a longer UTF-8 sequence.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // The year is counted from March, so that a leap day falls at its very end and does not shift
    // the months after it.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too, since plain division would round toward zero. yearOfEra
    // then lies in 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March,
    // 31 for April, 306 for January.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the length of 400 Gregorian years, and 719468 moves day 0 from 0000-03-01 to
    // 1970-01-01. For 2000-03-01 the era is 5 and dayOfEra 0, giving 730485 - 719468 = 11017.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Inverse of daysFromCivil(), going through the same 400-year eras and years that begin in March.
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365. Day 1460 is the 29 February that ends year 3
    // of the era: 1460 - 1 = 1459 gives year 3, where a plain 1460 / 365 would give 4.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Turns the March-based index back into a calendar month: 0 to 9 are March to December, 10 and
    // 11 are January and February, which belong to the next calendar year.
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked.
unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Subtracted from Unix seconds to get absolute time, and added to go back.
constexpr std::int64_t kAbsoluteEpochOffset = PlistDate::kUnixSecondsAtReference;
// What the XML form can write: four-digit years.
constexpr std::int64_t kFirstXmlSecond = -62167219200 - kAbsoluteEpochOffset;  // 0000-01-01
constexpr std::int64_t kLastXmlSecond = 253402300799 - kAbsoluteEpochOffset;   // 9999-12-31 ...59

// Needs exactly `count` digits from `pos` on; text that is too short gives false. On a bad
// character `out` may already hold part of the number, so it counts only when the result is true.
bool parseDigits(std::string_view text, std::size_t pos, std::size_t count, unsigned& out) {
    if (pos + count > text.size())
        return false;
    out = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
}

// Gives -1 for `=` as well, so decodeBase64() has to deal with padding before it calls this.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

bool isAsciiWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result is a view into the caller's text, and is empty when the text is all blanks.
std::string_view trimAsciiWhitespace(std::string_view text) {
    while (!text.empty() && isAsciiWhitespace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiWhitespace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The lead byte fixes the length and the range allowed for the second byte. `pos` and `codePoint`
// are written once the whole sequence has passed.
bool decodeUtf8(std::string_view text, std::size_t& pos, char32_t& codePoint) {
    const std::size_t size = text.size();
    if (pos >= size)
        return false;
    const auto c0 = static_cast<unsigned char>(text[pos]);
    if (c0 < 0x80) {
        codePoint = c0;
        pos += 1;
        return true;
    }
    std::size_t length = 0;
    // Bounds for the second byte only; they are tightened below for the lead bytes that could
    // otherwise encode forbidden values. Further bytes need just be continuations.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        length = 2;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        length = 3;
        if (c0 == 0xE0)
            low = 0xA0;  // overlong
        if (c0 == 0xED)
            high = 0x9F;  // surrogates
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        length = 4;
        if (c0 == 0xF0)
            low = 0x90;  // overlong
        if (c0 == 0xF4)
            high = 0x8F;  // above U+10FFFF
    } else {
        return false;
    }
    // Written as a subtraction, which cannot wrap because pos < size was checked above.
    if (size - pos < length)
        return false;
    const auto c1 = static_cast<unsigned char>(text[pos + 1]);
    if (c1 < low || c1 > high)
        return false;
    // The mask strips the length marker from the lead byte. For E2 82 AC it leaves 0x2, the second
    // byte makes 0x82 and the third 0x20AC.
    char32_t value = c0 & (0xFF >> (length + 1));
    value = (value << 6) | (c1 & 0x3F);
    for (std::size_t i = 2; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if (!isContinuation(c))
            return false;
        value = (value << 6) | (c & 0x3F);
    }
    codePoint = value;
    pos += length;
    return true;
}

bool isValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    char32_t ignored = 0;
    while (pos < text.size()) {
        // Runs of ASCII are the common case.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (!decodeUtf8(text, pos, ignored))
            return false;
    }
    return true;
}

// Uses the shortest form, as decodeUtf8() demands: U+00E9 has the high part 3 and the low part
// 0x29, giving C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf16ToUtf8(const std::vector<char16_t>& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The length test comes first, so that a high surrogate at the end of the text is not
            // followed by a read past the vector.
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                throw PlistError("Text has an unpaired UTF-16 surrogate.");
            }
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(units[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            // The low half has been used up together with the high one.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            throw PlistError("Text has an unpaired UTF-16 surrogate.");
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// A byte order mark is not removed and would come out as U+FEFF, so a caller who does not want it
// must cut it off first.
std::string utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0)
        throw PlistError("UTF-16 text has an odd number of bytes.");
    std::vector<char16_t> units(bytes.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return utf16ToUtf8(units);
}

std::vector<char16_t> utf8ToUtf16(std::string_view text) {
    std::vector<char16_t> units;
    // Enough for any input: no UTF-8 character yields more units than it has bytes.
    units.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        if (!decodeUtf8(text, pos, cp))
            throw PlistError("Text is not valid UTF-8.");
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 make D83D
            // DE00.
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

PlistDate parseIsoDate(std::string_view text) {
    text = trimAsciiWhitespace(text);
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The fields sit at fixed columns, so `2024-1-2` fails. Each separator is read after its own
    // length check, which the short-circuit order makes hold.
    const bool shapeOk = parseDigits(text, 0, 4, year) && text.size() > 4 && text[4] == '-' &&
                         parseDigits(text, 5, 2, month) && text.size() > 7 && text[7] == '-' &&
                         parseDigits(text, 8, 2, day) && text.size() > 10 && text[10] == 'T' &&
                         parseDigits(text, 11, 2, hour) && text.size() > 13 && text[13] == ':' &&
                         parseDigits(text, 14, 2, minute) && text.size() > 16 && text[16] == ':' &&
                         parseDigits(text, 17, 2, second);
    if (!shapeOk)
        throw PlistError("Date \"" + std::string(text) + "\" is not in ISO 8601 form.");
    // Length of the fixed part up to the seconds.
    std::size_t pos = 19;
    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        double scale = 0.1;
        std::size_t digits = 0;
        // Each digit weighs a tenth of the one before: `.25` adds 0.2 and 0.05.
        for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
        }
        if (digits == 0)
            throw PlistError("Date \"" + std::string(text) + "\" has no fraction.");
    }
    // The length comparison comes first, so text[pos] is read only when exactly one character is
    // left. Time zone offsets are not accepted.
    if (pos + 1 != text.size() || text[pos] != 'Z') {
        throw PlistError("Date \"" + std::string(text) + "\" does not end in Z.");
    }
    // The month is tested before daysInMonth() uses it as an index. A leap second written as 60 is
    // rejected.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        throw PlistError("Date \"" + std::string(text) + "\" is out of range.");
    }
    const std::int64_t days = daysFromCivil(year, month, day);
    const std::int64_t unix = days * 86400 + hour * 3600 + minute * 60 + second;
    // The cap holds the fraction below 1 however many nines are given: .9999999 becomes .999999.
    return PlistDate::fromAbsoluteTime(static_cast<double>(unix - kAbsoluteEpochOffset) +
                                       std::min(fraction, 0.999999));
}

std::string formatIsoDate(PlistDate date) {
    // Rounds down rather than toward zero, so that -0.5 belongs to the second before the reference
    // and not to the one after it.
    const double seconds = std::floor(date.absoluteTime());
    // Tested before the conversion to an integer, which is undefined for a double out of range.
    // Written as a negation so that NaN would fail it too.
    if (!(seconds >= static_cast<double>(kFirstXmlSecond) &&
          seconds <= static_cast<double>(kLastXmlSecond))) {
        throw PlistError("XML cannot hold a date outside the years 0000 to 9999.");
    }
    const std::int64_t whole = static_cast<std::int64_t>(seconds) + kAbsoluteEpochOffset;
    std::int64_t days = whole / 86400;
    std::int64_t secondOfDay = whole % 86400;
    // Division rounds toward zero, so times before 1970 leave a negative remainder. One second
    // before 1970 gives day 0 and second -1, corrected to day -1 and second 86399.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        days -= 1;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char buffer[48];
    std::snprintf(
        buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
        static_cast<long long>(year), month, day, static_cast<long long>(secondOfDay / 3600),
        static_cast<long long>(secondOfDay / 60 % 60), static_cast<long long>(secondOfDay % 60));
    return buffer;
}

// Special values are spelled out so that parseReal() can read them back.
std::string formatReal(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars() writes no terminating null, so the end has to come from result.ptr.
    return std::string(buffer, result.ptr);
}

double parseReal(std::string_view text) {
    text = trimAsciiWhitespace(text);
    std::string_view digits = text;
    // from_chars() does not accept a leading `+`, so it is removed here. What follows must not be
    // a `-`, or `+-5` would pass as -5; emptying the view makes the check below throw.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-')
            digits = {};
    }
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // result.ptr must reach the end, which rejects `1.5x`. Values too large for a double, such as
    // `1e999`, fail through result.ec.
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
        throw PlistError("\"" + std::string(text) + "\" is not a real number.");
    }
    return value;
}

PlistInteger parseInteger(std::string_view text) {
    text = trimAsciiWhitespace(text);
    // Kept for the messages, since the sign and prefix are cut from `text` below.
    const std::string original(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    // A bare `0x` keeps its prefix and then fails on the `x`. The sign has already been removed,
    // so `-0x10` is -16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        throw PlistError("\"" + original + "\" is not an integer.");
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        const int value = hexDigitValue(c);
        // hexDigitValue() serves both bases, so in a decimal number the letters a to f must be
        // turned away here.
        if (value < 0 || static_cast<unsigned>(value) >= base)
            throw PlistError("\"" + original + "\" is not an integer.");
        const auto digit = static_cast<unsigned>(value);
        // Tests before multiplying, because unsigned overflow would wrap unnoticed. For
        // 18446744073709551615 the last step compares 1844674407370955161 with an equal limit and
        // passes; a final 6 lowers the limit by one and throws.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / base) {
            throw PlistError("Integer " + original + " is out of range.");
        }
        magnitude = magnitude * base + digit;
    }
    if (!negative)
        return PlistInteger::fromUnsigned(magnitude);
    // 2^63, one more than the largest positive signed value, so that the lowest signed integer can
    // be read.
    constexpr std::uint64_t kMinMagnitude = 0x8000000000000000ULL;
    if (magnitude > kMinMagnitude)
        throw PlistError("Integer " + original + " is out of range.");
    // Two's complement negation of the magnitude, done in unsigned arithmetic.
    return PlistInteger::fromSigned(static_cast<std::int64_t>(~magnitude + 1));
}

std::string encodeBase64(const PlistData& data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each group of three bytes, even a partial last one, takes four characters.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Three bytes form 24 bits, cut into four groups of six: "Man" is 0x4D616E, giving 19, 22,
        // 5, 46 and so `TWFu`.
        const std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    // One byte left over fills two characters, the second padded with zero bits: 0x4D becomes
    // `TQ==`. Two bytes fill three.
    if (data.size() - i == 1) {
        const std::uint32_t n = data[i] << 16;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out += "==";
    } else if (data.size() - i == 2) {
        const std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

PlistData decodeBase64(std::string_view text) {
    PlistData out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t accumulator = 0;
    int bits = 0;
    bool padding = false;
    for (const char c : text) {
        if (isAsciiWhitespace(c))
            continue;
        // Padding only marks the end of the digits: blanks and more `=` may follow, but another
        // digit throws. The bit count below decides whether the length is valid.
        if (c == '=') {
            padding = true;
            continue;
        }
        const int digit = base64Digit(c);
        if (digit < 0 || padding)
            throw PlistError("Data is not valid base64.");
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(digit);
        bits += 6;
        // A byte goes out as soon as eight bits are there, and the mask keeps the rest. For `TQ`,
        // 19 and 16 make 1232 in 12 bits; 1232 >> 4 is 0x4D and four bits stay behind.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
            accumulator &= (1u << bits) - 1;
        }
    }
    // Two or four bits left over are normal after a partial group. Six mean a lone last character,
    // too little for a byte.
    if (bits >= 6)
        throw PlistError("Data is not valid base64.");
    return out;
}

// Throws before counting up: the destructor does not run for an object whose constructor threw, so
// a raised counter would stay raised. With a limit of 2, the third nested level throws.
DepthGuard::DepthGuard(std::size_t& depth, std::size_t maxDepth) : depth_(depth) {
    if (depth_ >= maxDepth) {
        throw PlistError("Property list is nested more than " + std::to_string(maxDepth) +
                         " levels deep.");
    }
    ++depth_;
}

}  // namespace brivane::platform::plist_detail
