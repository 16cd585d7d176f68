/*
 * Checks two locale-dependent formatters: joining names into a list and grouping the digits of a
 * whole number. The list test avoids exact separators, while the number test switches ICU's
 * default locale for each row and compares exact text.
 */
#include "platform/text/list_format.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace brivane::platform {
namespace {

TEST(ListFormat, JoinsEveryItemInOrderAndNothingForNoItems) {
    EXPECT_EQ(localizedList({}), "");
    EXPECT_EQ(localizedList({"Mail"}), "Mail");
    const std::string joined = localizedList({"Mail", "Notes", "Safari"});
    const auto mail = joined.find("Mail");
    const auto notes = joined.find("Notes");
    const auto safari = joined.find("Safari");
    // A name that is not found gives npos, the largest position, which would pass the second order
    // check below. Stopping here rules that out.
    ASSERT_NE(safari, std::string::npos) << joined;
    EXPECT_LT(mail, notes);
    EXPECT_LT(notes, safari);
    EXPECT_GT(joined.size(), std::string("MailNotesSafari").size());
}

// Sets ICU's default locale for one scope.
class DefaultLocaleForDecimals {
  public:
    // The old default is copied before it is replaced, so the destructor can put it back.
    explicit DefaultLocaleForDecimals(const char* name) : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~DefaultLocaleForDecimals() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

  private:
    icu::Locale previous_;
};

TEST(ListFormat, DecimalsGroupAsTheLocaleDoesAndAlwaysGroupWithoutALanguage) {
    const struct {
        const char* locale;
        std::int64_t value;
        const char* text;
    } cases[] = {
        {"en_US", 0, "0"},          {"en_US", 3, "3"},
        {"en_US", 999, "999"},      {"en_US", 1000, "1,000"},
        {"en_US", 1204, "1,204"},   {"en_US", 1234, "1,234"},
        {"en_US", -4500, "-4,500"}, {"en_US", 1234567, "1,234,567"},
        {"de_DE", 1234, "1.234"},   {"en_US_POSIX", 1234, "1,234"},
        {"c", 1234, "1,234"},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so the previous default is back before the next row sets its
        // own.
        const DefaultLocaleForDecimals scope(c.locale);
        EXPECT_EQ(localizedDecimal(c.value), c.text) << c.locale << " " << c.value;
    }
}

}  // namespace
}  // namespace brivane::platform
