/*
 * Pins down how version texts are read and ordered: compareVersions works piece by piece on
 * numbers, isNumericDottedVersion accepts or refuses a whole text, and parseDecimalInt64 reads one
 * signed integer.
 */
#include "applications/updates/version_comparison.h"

#include <gtest/gtest.h>

#include <string>

namespace brivane {
namespace {

TEST(VersionComparisonTest, ComparesDottedVersionsPieceByPieceAsNumbers) {
    struct Case {
        std::string first;
        std::string second;
        int result;
    };
    // A piece that does not parse counts as 0: "v2.1" is read as 0.1, below 1.0, and twenty nines
    // overflow to 0. Empty pieces drop out, so "1..2" is 1.2.
    const Case cases[] = {
        {"1.0", "1", 0},
        {"1.0.0", "1", 0},
        {"1.10", "1.9", 1},
        {"2.0.1", "2.0", 1},
        {"01.002", "1.2", 0},
        {"1..2", "1.2", 0},
        {".5", "5.", 0},
        {"1.2b", "1.2", -1},
        {"2.0b3", "2.0", 0},
        {"v2.1", "1.0", -1},
        {" 1.2", "1.2", -1},
        // A build in brackets is the version's build, no piece of it.
        {"6.1 (5)", "6.1", 0},
        {"5.2 (5200)", "5.0", 1},
        {"5.2 (5200)", "5.3", -1},
        {"5.2 (5200)", "5.2 (5199)", 1},
        {"5.2(5200)", "5.2 (5200)", 0},
        {"(5)", "0", 0},
        {"1.+2", "1.2", 0},
        {"1.-1", "1", -1},
        {"1." + std::string(20, '9'), "1", 0},
        {"", "0.0", 0},
        {"1.9", "1.10", -1},
        {"120.0.6099.71", "119.0.6045.199", 1},
        {"1.4", "1.4.0", 0},
        {"1.-9223372036854775808", "1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.first + "' vs '" + c.second + "'");
        EXPECT_EQ(compareVersions(c.first, c.second), c.result);
        // Swapping the sides must flip the sign, so a row with 0 demands 0 both ways.
        EXPECT_EQ(compareVersions(c.second, c.first), -c.result);
    }
}

TEST(VersionComparisonTest, NumericDottedVersionsAcceptOnlyDecimalPieces) {
    // Three dots pass though they hold no digit, while the empty text below is refused.
    for (const char* text : {"120.0.6099.71", "6.1.0.12345", "+1.2", "...", "007"})
        EXPECT_TRUE(isNumericDottedVersion(text)) << text;
    for (const char* text : {"", "1.2b", "v1", "1.2 ", "1.-", "1.99999999999999999999", "٣.1"})
        EXPECT_FALSE(isNumericDottedVersion(text)) << text;
}

TEST(VersionComparisonTest, DecimalIntegersHaveOneSignAndStayInRange) {
    EXPECT_EQ(parseDecimalInt64("+42"), 42);
    EXPECT_EQ(parseDecimalInt64("-42"), -42);
    EXPECT_EQ(parseDecimalInt64("9223372036854775807"), INT64_MAX);
    // The lowest value has no positive counterpart, so reading the digits as a positive number and
    // negating it would overflow.
    EXPECT_EQ(parseDecimalInt64("-9223372036854775808"), INT64_MIN);
    for (const char* text : {"", "+", "--1", "+-1", "9223372036854775808", "12a", " 1", "1 "})
        EXPECT_FALSE(parseDecimalInt64(text)) << text;
}

}  // namespace
}  // namespace brivane
