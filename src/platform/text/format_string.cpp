/*
 * Formats printf-style text with typed arguments by translating each conversion into an fmt
 * replacement field. formatStringWith scans the format once, fills a Conversion and passes it with
 * its argument to convert, which picks text, integer or floating output. The argument's own stored
 * type decides how it is read, so a mismatched conversion is converted or yields empty text
 * instead of misreading memory.
 */
#include "platform/text/format_string.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>

namespace brivane::platform {

namespace {

struct Conversion {
    std::size_t position = 0;  // 1-based; 0 takes the next argument in turn
    std::string flags;
    std::optional<int> width;
    std::optional<int> precision;
    char type = '\0';
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits as a number, capped so a silly width cannot ask for gigabytes of padding.
int readNumber(std::string_view text, std::size_t& i) {
    constexpr int kCap = 4096;
    int value = 0;
    while (i < text.size() && isDigit(text[i])) {
        // The cap is applied at each digit, so the largest intermediate is 4096 * 10 + 9 and
        // cannot overflow. The remaining digits are still consumed: "99999" reads as 4096 and
        // leaves the index after the last 9.
        value = std::min(kCap, value * 10 + (text[i] - '0'));
        ++i;
    }
    return value;
}

bool has(const std::string& flags, char flag) {
    return flags.find(flag) != std::string::npos;
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes of "é"
        // count as one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// The fmt replacement field for a printf conversion, without its type.
std::string fieldFormat(const Conversion& c, bool withPrecision) {
    // The field is left open for the caller to add the type and closing brace: "%-+8.2f" becomes
    // "{:<+8.2" here and "{:<+8.2f}" there.
    std::string field = "{:";
    const bool left = has(c.flags, '-');
    if (left)
        field += '<';
    if (has(c.flags, '+')) {
        // A plus sign wins over a space when both flags are given, as in C.
        field += '+';
    } else if (has(c.flags, ' ')) {
        field += ' ';
    }
    if (has(c.flags, '#'))
        field += '#';
    // Left alignment cancels zero padding, as in C.
    if (has(c.flags, '0') && !left)
        field += '0';
    if (c.width)
        field += std::to_string(*c.width);
    if (withPrecision && c.precision)
        field += "." + std::to_string(*c.precision);
    return field;
}

std::optional<std::int64_t> asSigned(const FormatArg::Value& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return *n;
    if (const auto* n = std::get_if<std::uint64_t>(&value))
        return static_cast<std::int64_t>(*n);
    if (const auto* d = std::get_if<double>(&value)) {
        // The limit lies just under 2^63, about 9.22e18, beyond which the cast would be undefined.
        // NaN and infinities have no integer either.
        if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18)
            return std::nullopt;
        return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

std::string formattedText(const Conversion& c, const FormatArg::Value& value) {
    std::string out;
    if (const auto* s = std::get_if<std::string>(&value)) {
        out = *s;
    } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
        out = std::to_string(*n);
    } else if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        out = std::to_string(*u);
    } else {
        out = fmt::format("{}", std::get<double>(value));
    }
    const std::size_t length = codePointCount(out);
    // Padding is done by hand because the width counts code points: "é" at width 5 gets four
    // spaces. A longer text is not cut.
    if (c.width && static_cast<std::size_t>(*c.width) > length) {
        const std::string padding(static_cast<std::size_t>(*c.width) - length, ' ');
        out = has(c.flags, '-') ? out + padding : padding + out;
    }
    return out;
}

std::string integer(const Conversion& c, const FormatArg::Value& value) {
    // Precision is left out because fmt refuses one for integers.
    const std::string field = fieldFormat(c, false);
    if (c.type == 'x' || c.type == 'X' || c.type == 'o') {
        const auto n = asSigned(value);
        // Only text and doubles outside the signed range end here; they print as nothing.
        if (!n && !std::holds_alternative<std::uint64_t>(value))
            return {};
        // Hex and octal show the bits, as C does for a negative number.
        const auto bits = std::holds_alternative<std::uint64_t>(value)
                              ? std::get<std::uint64_t>(value)
                              : static_cast<std::uint64_t>(*n);
        // The value is 64 bits wide whatever length modifier was written, so -1 with %x gives
        // sixteen f digits.
        return fmt::format(fmt::runtime(field + c.type + "}"), bits);
    }
    // Decimal writes the argument's own value, signed or not.
    if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        // Unsigned values are taken before asSigned, which would turn those above the signed
        // maximum negative.
        return fmt::format(fmt::runtime(field + "d}"), *u);
    }
    const auto n = asSigned(value);
    if (!n)
        return {};
    return fmt::format(fmt::runtime(field + "d}"), *n);
}

std::string floating(const Conversion& c, const FormatArg::Value& value) {
    double number = 0;
    if (const auto* d = std::get_if<double>(&value)) {
        number = *d;
    } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
        number = static_cast<double>(*n);
    } else if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        number = static_cast<double>(*u);
    } else {
        return {};
    }
    // printf's default precision is 6 for every floating conversion.
    Conversion withDefault = c;
    // The default goes into a copy, so 1.5 with a bare %f gives "1.500000" while an explicit
    // precision of 0 is kept.
    if (!withDefault.precision)
        withDefault.precision = 6;
    return fmt::format(fmt::runtime(fieldFormat(withDefault, true) + c.type + "}"), number);
}

std::string convert(const Conversion& c, const FormatArg::Value& value) {
    switch (c.type) {
        case '@':
        case 's':
            return formattedText(c, value);
        case 'd':
        case 'i':
        case 'D':
        case 'u':
        case 'U':
        case 'x':
        case 'X':
        case 'o':
            return integer(c, value);
        // isKnownType has already refused other letters, so only f, F, e, E, g and G arrive here.
        // A letter added there needs a case here unless it is a floating one.
        default:
            return floating(c, value);
    }
}

bool isKnownType(char c) {
    return std::string_view("@sdiDuUxXofFeEgG").find(c) != std::string_view::npos;
}

}  // namespace

std::string formatStringWith(std::string_view format, const std::vector<FormatArg>& args) {
    std::string out;
    out.reserve(format.size());
    std::size_t nextArgument = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        const std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }

        Conversion c;
        std::size_t j = i;
        // Digits are read ahead with j because they may be a position or a width. In "%2$s" the
        // '$' confirms a position; in "%05d" it is missing, so i stays put and the 0 is read again
        // as a flag.
        const int position = readNumber(format, j);
        if (j > i && j < format.size() && format[j] == '$') {
            // Positions start at 1, so "%0$" names no argument and is copied as written; scanning
            // resumes after the '$'.
            if (position == 0) {
                out += format.substr(start, j + 1 - start);
                i = j + 1;
                continue;
            }
            c.position = static_cast<std::size_t>(position);
            i = j + 1;
        }
        while (i < format.size() &&
               std::string_view("-+ 0#").find(format[i]) != std::string_view::npos) {
            c.flags += format[i++];
        }
        if (i < format.size() && isDigit(format[i]))
            c.width = readNumber(format, i);
        if (i < format.size() && format[i] == '.') {
            ++i;
            // A dot without digits reads as precision 0, as in C.
            c.precision = readNumber(format, i);
        }
        // Length modifiers are skipped, since each argument carries its own type.
        while (i < format.size() &&
               std::string_view("hlqLzjt").find(format[i]) != std::string_view::npos) {
            ++i;
        }
        if (i >= format.size() || !isKnownType(format[i])) {
            // Unknown or cut short: the text stays as written.
            const std::size_t end = std::min(format.size(), i + 1);
            // "%5y" is copied whole, and a lone '%' at the end of the format stays a '%'.
            out += format.substr(start, end - start);
            i = end;
            continue;
        }
        c.type = format[i++];

        // A positional conversion does not advance the running index: in "%2$s %s" the second
        // conversion takes the first argument.
        const std::size_t index = c.position > 0 ? c.position - 1 : nextArgument++;
        // A conversion without an argument writes nothing, and the text around it is kept.
        if (index >= args.size())
            continue;
        try {
            out += convert(c, args[index].value());
        } catch (const fmt::format_error&) {
            // When fmt rejects the built field, the conversion appears as written and formatting
            // goes on.
            out += format.substr(start, i - start);
        }
    }
    return out;
}

}  // namespace brivane::platform
