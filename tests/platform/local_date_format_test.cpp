/*
 * Checks that dates are written in a given locale and time zone, from either a skeleton or a fixed
 * pattern. A skeleton names the wanted fields and lets the locale choose order, punctuation and
 * hour style, while a pattern is taken literally. Inputs are UTC texts turned into times by one
 * helper, with moments chosen close to year ends, clock changes and 1970. The remaining tests
 * cover rejected zones and patterns, and one formatter shared between threads.
 */
#include "platform/text/local_date_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "platform/text/iso8601.h"

namespace brivane::platform {
namespace {

// A text that does not parse records a failure and yields the epoch, so the test goes on instead
// of reading an empty optional.
WallTime at(const char* iso) {
    const std::optional<WallTime> time = parseISO8601(iso);
    EXPECT_TRUE(time) << iso;
    return time.value_or(WallTime{});
}

// The narrow no-break space this ICU puts before the day period in English.
#define NNBSP "\u202F"

TEST(LocalDateFormat, ASkeletonTakesTheLocalesLayoutAcrossTheYearEnd) {
    struct Case {
        const char* locale;
        const char* pattern;
        const char* lastMinute;  // 2023-12-31 23:59 in Berlin
        const char* firstMinute;
    };
    const Case cases[] = {
        {"en_US", "MMM d, h:mm" NNBSP "a", "Dec 31, 11:59" NNBSP "PM", "Jan 1, 12:00" NNBSP "AM"},
        {"de_DE", "d. MMM, HH:mm", "31. Dez., 23:59", "1. Jan., 00:00"},
        {"de-DE", "d. MMM, HH:mm", "31. Dez., 23:59", "1. Jan., 00:00"},
        {"en_GB", "d MMM, HH:mm", "31 Dec, 23:59", "1 Jan, 00:00"},
    };
    for (const Case& c : cases) {
        // In a skeleton, j asks for the hour style the locale prefers: it becomes h with a day
        // period in en_US and HH in de_DE.
        const auto formatter =
            LocalDateFormatter::fromSkeleton("MMMd jmm", {c.locale, "Europe/Berlin"});
        EXPECT_EQ(formatter.pattern(), c.pattern) << c.locale;
        // Berlin is one hour ahead in winter, so this is 23:59:30 there. The seconds are dropped
        // and not rounded up into the new year.
        EXPECT_EQ(formatter.format(at("2023-12-31T22:59:30Z")), c.lastMinute) << c.locale;
        EXPECT_EQ(formatter.format(at("2023-12-31T23:00:00Z")), c.firstMinute) << c.locale;
    }
    // New York is five hours behind in January, so the date and the year are still the old ones.
    EXPECT_EQ(formatLocalDate(at("2024-01-01T04:59:00Z"), "yMMMd", {"en_US", "America/New_York"}),
              "Dec 31, 2023");
}

TEST(LocalDateFormat, AFixedPatternFollowsTheZoneThroughDaylightSavingChanges) {
    struct Case {
        const char* zone;
        const char* utc;
        const char* local;
    };
    const Case cases[] = {
        // Berlin springs forward at 02:00: 01:59 standard time is followed by 03:00 summer time.
        {"Europe/Berlin", "2024-03-31T00:59:00Z", "2024-03-31 01:59 +01:00"},
        {"Europe/Berlin", "2024-03-31T01:00:00Z", "2024-03-31 03:00 +02:00"},
        // New York falls back at 02:00: the hour from 01:00 comes twice.
        {"America/New_York", "2024-11-03T05:30:00Z", "2024-11-03 01:30 -04:00"},
        {"America/New_York", "2024-11-03T06:30:00Z", "2024-11-03 01:30 -05:00"},
        // The year ends later in New York than in Berlin.
        {"America/New_York", "2024-01-01T04:59:00Z", "2023-12-31 23:59 -05:00"},
        {"Europe/Berlin", "2024-01-01T04:59:00Z", "2024-01-01 05:59 +01:00"},
        // Before 1970 a fraction rounds to the earlier second, as everywhere else.
        {"UTC", "1969-12-31T23:59:59.500Z", "1969-12-31 23:59 +00:00"},
    };
    for (const Case& c : cases) {
        // The offset in xxx is what tells the two 01:30 rows in New York apart. It writes UTC as
        // +00:00 and not as Z.
        const auto formatter =
            LocalDateFormatter::fromPattern("yyyy-MM-dd HH:mm xxx", {"en_US", c.zone});
        EXPECT_EQ(formatter.format(at(c.utc)), c.local) << c.zone << " " << c.utc;
    }
    // The time is half a second before the epoch. Rounding down gives 23:59:59, while dropping the
    // fraction towards zero would give 00.
    EXPECT_EQ(LocalDateFormatter::fromPattern("ss", {"en_US", "UTC"})
                  .format(at("1969-12-31T23:59:59.500Z")),
              "59");
}

TEST(LocalDateFormat, UnknownZonesAndMalformedPatternsAreErrors) {
    EXPECT_THROW(LocalDateFormatter::fromPattern("HH:mm", {"en_US", "Mars/Olympus_Mons"}), Error);
    EXPECT_THROW(LocalDateFormatter::fromSkeleton("jmm", {"en_US", "Nowhere"}), Error);
    EXPECT_THROW(LocalDateFormatter::fromPattern("HH:mm I", {"en_US", "UTC"}), Error);
    EXPECT_THROW(LocalDateFormatter::fromPattern("jmm", {"en_US", "UTC"}), Error);  // a skeleton
    // Quotes mark literal text, and a doubled quote inside them stands for one apostrophe.
    EXPECT_EQ(LocalDateFormatter::fromPattern("HH 'o''clock'", {"en_US", "UTC"})
                  .format(at("2024-01-01T09:00:00Z")),
              "09 o'clock");
    // No failure is needed for the case where nothing is thrown, because the first check above
    // already demands an Error for the same arguments.
    try {
        LocalDateFormatter::fromPattern("HH:mm", {"en_US", "Mars/Olympus_Mons"});
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "Unknown time zone \"Mars/Olympus_Mons\"");
    }
    // The process's own locale and zone serve when none is given.
    EXPECT_FALSE(
        LocalDateFormatter::fromSkeleton("yMd").format(at("2024-06-01T12:00:00Z")).empty());
}

TEST(LocalDateFormat, OneFormatterServesManyThreads) {
    const auto formatter = LocalDateFormatter::fromPattern("yyyy-MM-dd HH:mm", {"en_US", "UTC"});
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Threads with neighbouring numbers format different dates in the same round, so
                // state leaking between calls would show as a wrong text.
                const bool even = (i + t) % 2 == 0;
                const std::string text =
                    formatter.format(at(even ? "2024-02-29T10:15:00Z" : "1999-12-31T23:59:00Z"));
                mismatches[t] += text != (even ? "2024-02-29 10:15" : "1999-12-31 23:59");
            }
        });
    }
    // The counts may be read only after all threads have ended.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace brivane::platform
