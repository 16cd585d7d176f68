/*
 * Pins the exact text of byte counts and of the messages built around them. Byte counts must read
 * the same whatever the C locale, while the message that joins several counts follows ICU's
 * default locale, so its test uses a fixture that sets and restores it. Both settings are
 * process-wide, so each change is undone before the next test.
 */
#include "scan/byte_count_format.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

namespace brivane {
namespace {

TEST(ByteCountFormat, PicksTheUnitBeforeRoundingAsPrintfRounds) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // The unit comes from the unrounded count: 999'999 is below a million, so it stays in KB, and
    // 999.999 then rounds up to "1000 KB". KB and MB show no decimals, GB and TB show one.
    // Negative counts stay in plain bytes.
    const Case cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1'000, "1 KB"},
        {1'500, "2 KB"},
        {2'500, "2 KB"},  // an exact tie rounds to even, as printf does
        {999'999, "1000 KB"},
        {1'000'000, "1 MB"},
        {999'950'000, "1000 MB"},
        {1'000'000'000, "1.0 GB"},
        {1'250'000'000, "1.2 GB"},
        {999'999'999'999, "1000.0 GB"},
        {1'234'567'890'123, "1.2 TB"},
        {std::numeric_limits<std::int64_t>::max(), "9223372.0 TB"},
        {-5, "-5 B"},
        {-2'000'000, "-2000000 B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatByteCount(c.bytes), c.text) << c.bytes;
}

TEST(ByteCountFormat, IgnoresTheProcessLocale) {
    // Copied at once, because a later setlocale call may overwrite the string returned here.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
        // A successful call also switches the locale, so the loop stops with the comma in force; a
        // failed one changes nothing, so the skip below has nothing to restore.
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string text = formatByteCount(1'234'567'890'123);
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(text, "1.2 TB");
}

// Pins ICU's list formatting to English for the test's life.
class EnglishLists : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved before anything can fail: TearDown runs even when the assertion below ends SetUp.
        previous_ = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        ASSERT_TRUE(U_SUCCESS(status));
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

  private:
    icu::Locale previous_;
};

TEST_F(EnglishLists, FoundCandidatesListsEveryChannelIncludingEmptyOnes) {
    // A zero count keeps its place in the list, and the noun stays plural even for 1.
    EXPECT_EQ(localizedFoundUpdateCandidatesProgress(3, 0, 1, 2),
              "Found 3 Sparkle apps, 0 App Store apps, 1 GitHub apps, and 2 Vendor Channel apps "
              "to check...");
}

TEST(LocalizedMessages, FillTheirPlaceholders) {
    EXPECT_EQ(localizedSharedGroupContainerDetail("com.a.one, com.a.two"),
              "Group Container is still shared by: com.a.one, com.a.two");
    EXPECT_EQ(localizedCheckingSourceCountProgress(12, "Sparkle"),
              "Checking 12 Sparkle apps for updates...");
    EXPECT_EQ(localizedCheckingLatestVersionProgress("GitHub"),
              "GitHub: Checking latest version...");
    EXPECT_EQ(localizedChannelCountPhrase(0, "App Store"), "0 App Store apps");
    EXPECT_EQ(localizedBrowserCacheCategory("Firefox"), "Firefox Cache");
    EXPECT_EQ(localizedJunkSizeSummary(formatByteCount(1'500'000'000)), "1.5 GB of junk");
    // A placeholder text is never read as a format itself.
    EXPECT_EQ(localizedBrowserCacheCategory("100%@ %lld"), "100%@ %lld Cache");
}

}  // namespace
}  // namespace brivane
