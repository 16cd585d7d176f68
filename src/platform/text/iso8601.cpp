/*
 * Turns clock times into ISO-8601 UTC text and back. Both writers share one formatter, which cuts
 * the time to milliseconds and splits it into a date and a time of day; they differ in separators
 * and in who picks the precision. Parsing moves a cursor over the text once, left to right, and
 * never steps back. The date and clock ranges are checked only after the whole shape has matched,
 * and the offset is then applied to reach UTC.
 */
#include "platform/text/iso8601.h"

#include <cstdio>

namespace brivane::platform {

namespace {

using namespace std::chrono;

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return position_ == text_.size(); }
    // The end reads as '\0', which matches no digit, sign or separator used here, so the other
    // methods need no bounds check of their own.
    char peek() const { return atEnd() ? '\0' : text_[position_]; }

    // Moves on only when the character matches, so a call that returns false also serves as the
    // test for an optional part, such as the '.' before a fraction.
    bool literal(char c) {
        if (peek() != c)
            return false;
        ++position_;
        return true;
    }

    // Exactly `count` ASCII digits.
    std::optional<int> digits(int count) {
        // On failure the digits already read stay consumed, so a caller must give up rather than
        // try another reading.
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = peek();
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
            ++position_;
        }
        return value;
    }

    // One or more digits read as a fraction of a second; digits past nanoseconds are cut.
    std::optional<nanoseconds> fraction() {
        long long value = 0;
        int used = 0;
        const std::size_t start = position_;
        while (peek() >= '0' && peek() <= '9') {
            // ".042" gives 42 after three digits, and the loop below multiplies by ten six more
            // times to reach 42,000,000 ns. Digits past the ninth are consumed without being
            // added, so a long fraction cannot overflow the value.
            if (used < 9) {
                value = value * 10 + (peek() - '0');
                ++used;
            }
            ++position_;
        }
        if (position_ == start)
            return std::nullopt;
        for (; used < 9; ++used)
            value *= 10;
        return nanoseconds(value);
    }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

std::string formatWith(system_clock::time_point time, Iso8601Precision precision,
                       char timeSeparator, char fractionSeparator) {
    // floor goes toward the past where a plain cast goes toward zero: 1.5 ms before 1970 becomes
    // -2 ms, which is day -1 at 23:59:59.998. Flooring to the day as well keeps the time of day
    // from going negative.
    const auto ms = floor<milliseconds>(time);
    const auto midnight = floor<days>(ms);
    const year_month_day date{midnight};
    const hh_mm_ss<milliseconds> clock{ms - midnight};

    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d%c%02d%c%02d",
                               static_cast<int>(date.year()), unsigned(date.month()),
                               unsigned(date.day()), static_cast<int>(clock.hours().count()),
                               timeSeparator, static_cast<int>(clock.minutes().count()),
                               timeSeparator, static_cast<int>(clock.seconds().count()));
    if (precision == Iso8601Precision::milliseconds) {
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length),
                                "%c%03d", fractionSeparator,
                                static_cast<int>(clock.subseconds().count()));
    }
    return std::string(buffer, static_cast<std::size_t>(length)) + "Z";
}

}  // namespace

std::string formatISO8601(system_clock::time_point time, Iso8601Precision precision) {
    return formatWith(time, precision, ':', '.');
}

std::string formatISO8601ForFileName(system_clock::time_point time) {
    return formatWith(time, Iso8601Precision::milliseconds, '-', '-');
}

std::optional<system_clock::time_point> parseISO8601(std::string_view text) {
    Reader in(text);
    const auto y = in.digits(4);
    if (!y || !in.literal('-'))
        return std::nullopt;
    const auto mo = in.digits(2);
    if (!mo || !in.literal('-'))
        return std::nullopt;
    const auto d = in.digits(2);
    if (!d || !in.literal('T'))
        return std::nullopt;
    const auto h = in.digits(2);
    if (!h || !in.literal(':'))
        return std::nullopt;
    const auto mi = in.digits(2);
    if (!mi || !in.literal(':'))
        return std::nullopt;
    const auto s = in.digits(2);
    if (!s)
        return std::nullopt;

    nanoseconds fraction{0};
    if (in.literal('.')) {
        const auto f = in.fraction();
        if (!f)
            return std::nullopt;
        fraction = *f;
    }

    minutes offset{0};
    if (!in.literal('Z')) {
        const char sign = in.peek();
        if (sign != '+' && sign != '-')
            return std::nullopt;
        in.literal(sign);
        const auto oh = in.digits(2);
        if (!oh)
            return std::nullopt;
        // The result is ignored because the colon is optional: "+0530" and "+05:30" both give 330
        // minutes.
        in.literal(':');
        const auto om = in.digits(2);
        if (!om || *oh > 23 || *om > 59)
            return std::nullopt;
        offset = hours(*oh) + minutes(*om);
        if (sign == '-')
            offset = -offset;
    }
    if (!in.atEnd())
        return std::nullopt;

    const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)),
                              day(static_cast<unsigned>(*d))};
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;

    const auto local = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) + fraction;
    // The fields are local to the offset, so it is subtracted: 14:07 at +02:00 is 12:07 UTC, and a
    // negative offset moves the time later.
    return time_point_cast<system_clock::duration>(local - offset);
}

}  // namespace brivane::platform
