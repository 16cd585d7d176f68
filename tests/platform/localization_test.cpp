/*
 * Checks the path from a translation table to finished text, and the bundle that locates the
 * table. A lookup finds its key in the main bundle's Localizable.json, falls back to the English
 * text passed in, and then fills the conversions with the arguments. Plural lookups first choose a
 * form by the count. ScopedMainBundle puts a temporary folder in place of the real resources. The
 * table is kept after it is read, so tests write it before the first lookup or reload it
 * explicitly.
 */
#include "platform/text/localization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/bundle.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

TEST(FormatString, FillsAppleStyleConversions) {
    struct Case {
        std::string format;
        std::vector<FormatArg> args;
        std::string expected;
    };
    // A number before the dollar sign picks an argument by position, counted from 1, so "%2$@
    // %1$@" with world and hello gives "hello world". A doubled percent sign uses up no argument.
    // The smallest Int64 is written as a subtraction because its digits alone do not fit a signed
    // literal.
    const std::vector<Case> cases = {
        {"Moved %@ to the Trash.", {"Notes.app"}, "Moved Notes.app to the Trash."},
        {"%d of %d", {3, 10}, "3 of 10"},
        {"%i|%ld|%lld|%u|%lu|%llu", {-1, 2L, 3LL, 4u, 5UL, 6ULL}, "-1|2|3|4|5|6"},
        {"%lld", {std::int64_t{-9223372036854775807LL - 1}}, "-9223372036854775808"},
        {"%llu", {std::uint64_t{18446744073709551615ULL}}, "18446744073709551615"},
        {"%2$@ %1$@", {"world", "hello"}, "hello world"},
        {"%2$lld files in %1$@", {"Downloads", 42}, "42 files in Downloads"},
        {"%.1f GB", {1.25}, "1.2 GB"},  // round half to even, as printf does
        {"%.1f GB", {1.26}, "1.3 GB"},
        {"%.3fs", {0.5}, "0.500s"},
        {"%f", {2.0}, "2.000000"},
        {"%.0f%%", {99.6}, "100%"},
        {"%% done", {}, "% done"},
        {"%5d|%-4d|%03d", {42, 7, 5}, "   42|7   |005"},
        {"%x", {255}, "ff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatStringWith(c.format, c.args), c.expected) << c.format;
    }
    EXPECT_EQ(formatString("%@: %lld", std::string("Items"), 12), "Items: 12");
}

TEST(FormatString, MismatchesAndMissingArgumentsNeverCrashAndWriteNothing) {
    // The second conversion finds no argument and writes nothing, while the text around it stays.
    EXPECT_EQ(formatString("Deleted %lld of %lld", 1), "Deleted 1 of ");
    // A text cannot fill a whole-number conversion. The reverse works: a number given to %@ is
    // written as text, and an integer given to %.2f becomes 3.00.
    EXPECT_EQ(formatString("%d items", "many"), " items");
    EXPECT_EQ(formatString("%@ items", 3), "3 items");
    EXPECT_EQ(formatString("%.2f", 3), "3.00");
    EXPECT_EQ(formatString("%3$@", "a"), "");
    EXPECT_EQ(formatString("100%"), "100%");
    EXPECT_EQ(formatString("50%% off %q", 1), "50% off %q");  // an unknown type stays as written
    // Positions start at 1, so 0 is not a valid one and the conversion stays as written. A valid
    // position with no argument, as in the %3$@ case above, writes nothing instead.
    EXPECT_EQ(formatString("%0$@", "a"), "%0$@");
    // The width has eleven digits, more than a 32-bit integer can hold, so it must be limited
    // before it is used to pad.
    EXPECT_EQ(formatString("%99999999999d", 1).size(), 4096u);  // width capped
}

class LocalizationTest : public ::testing::Test {
  protected:
    // The fixture is built anew for each test, so each one starts with an empty folder and no
    // table.
    testing::TempDir resources;
};

TEST_F(LocalizationTest, LooksKeysUpInTheBundleTableAndFallsBackToEnglish) {
    resources.write("Localizable.json",
                    R"({"junk.title": "Nettoyage", "count": "%lld \u00e9l\u00e9ments",)"
                    R"( "swap": "%2$@ avant %1$@", "notText": 3})");
    ScopedMainBundle bundle{Bundle(resources.path())};

    EXPECT_EQ(L("junk.title", "Cleanup"), "Nettoyage");
    EXPECT_EQ(L("junk.missing", "Missing"), "Missing");
    // An entry that is not text counts as missing, and the English text is used.
    EXPECT_EQ(L("notText", "Three"), "Three");
    EXPECT_EQ(Lf("count", "%lld items", 4), "4 éléments");
    // Arguments are passed in the English order. The translation names position 2 first, so A and
    // B come out as "B avant A".
    EXPECT_EQ(Lf("swap", "%1$@ before %2$@", "A", "B"), "B avant A");
    EXPECT_EQ(Lf("other", "%1$@ before %2$@", "A", "B"), "A before B");
}

TEST_F(LocalizationTest, PluralFormsAreChosenByTheCount) {
    // Of the counts tried, only 1 takes the "one" form; 0, 2 and -1 take "other". An unusable
    // "one" falls back to "other", but an entry without "other" is ignored as a whole and English
    // is used. A plain text serves for whatever count is given.
    resources.write("Localizable.json",
                    R"({"files": {"one": "%lld fichier", "other": "%lld fichiers"},)"
                    R"( "flat": "%lld \u00e9l\u00e9ments", "onlyOther": {"other": "%lld apps"},)"
                    R"( "noOther": {"one": "%lld x"}, "badOne": {"one": 1, "other": "%lld y"}})");
    ScopedMainBundle bundle{Bundle(resources.path())};
    struct Case {
        const char* key;
        std::int64_t count;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"files", 1, "1 fichier"},       {"files", 0, "0 fichiers"},
        {"files", 2, "2 fichiers"},      {"files", -1, "-1 fichiers"},
        {"flat", 1, "1 éléments"},       {"onlyOther", 1, "1 apps"},
        {"noOther", 1, "1 item"},        {"badOne", 1, "1 y"},
        {"missing", 1, "1 item"},        {"missing", 0, "0 items"},
        {"missing", 1204, "1204 items"},
    };
    for (const auto& c : cases) {
        // The count is passed twice: the first chooses the form, the last fills %lld.
        EXPECT_EQ(Lpf(c.key, c.count, "%lld item", "%lld items", c.count), c.expected)
            << c.key << " " << c.count;
    }
    // A text with forms read without a count is its "other" form.
    EXPECT_EQ(L("files", "Files"), "%lld fichiers");
}

TEST_F(LocalizationTest, MissingOrBrokenTableGivesEnglishAndAReplacedBundleReloads) {
    {
        ScopedMainBundle bundle{Bundle(resources.path())};  // no table at all
        EXPECT_EQ(L("junk.title", "Cleanup"), "Cleanup");
    }
    testing::TempDir broken;
    // The JSON breaks off inside a string, so the table cannot be parsed at all.
    broken.write("Localizable.json", R"({"junk.title": "Netto)");
    {
        ScopedMainBundle bundle{Bundle(broken.path())};
        EXPECT_EQ(L("junk.title", "Cleanup"), "Cleanup");
    }
    resources.write("Localizable.json", R"({"junk.title": "Nettoyage"})");
    // The first block looked in this same folder and found no table. Finding the text now shows
    // that installing a bundle makes the table load again, even for an equal path.
    ScopedMainBundle bundle{Bundle(resources.path())};
    EXPECT_EQ(L("junk.title", "Cleanup"), "Nettoyage");
    resources.write("Localizable.json", R"({"junk.title": "Limpieza"})");
    EXPECT_EQ(L("junk.title", "Cleanup"), "Nettoyage");  // read once
    reloadLocalizedStrings();
    EXPECT_EQ(L("junk.title", "Cleanup"), "Limpieza");
}

TEST(Bundle, FindsResourcesAndRefusesNamesThatLeaveTheFolder) {
    testing::TempDir dir;
    dir.write("Localizable.json", "{}");
    dir.write("icons/trash.svg", "<svg/>");
    dir.write("README", "x");
    const Bundle bundle(dir.path());
    EXPECT_EQ(bundle.resourcePath("Localizable", "json"), dir / "Localizable.json");
    // The extension may be given with or without its leading dot.
    EXPECT_EQ(bundle.resourcePath("Localizable", ".json"), dir / "Localizable.json");
    EXPECT_EQ(bundle.resourcePath("README", ""), dir / "README");
    EXPECT_EQ(bundle.resourcePath("icons/trash", "svg"), dir / "icons/trash.svg");
    EXPECT_FALSE(bundle.resourcePath("Missing", "json"));
    EXPECT_FALSE(bundle.resourcePath("", "json"));
    // This path climbs out of the folder and straight back in, so it names a file that exists. The
    // refusal must therefore come from the ".." itself.
    EXPECT_FALSE(
        bundle.resourcePath("../" + dir.path().substr(dir.path().rfind('/') + 1) + "/README", ""));
    EXPECT_FALSE(bundle.resourcePath(dir / "README", ""));
}

TEST(Bundle, MainBundleSitsBesideTheExecutableUnlessATestReplacesIt) {
    // Taken before a replacement is installed, so the last check can compare against it.
    const Bundle found = Bundle::main();
    // The test executable lives in <build>/bin, its resources in <build>/share/brivane.
    EXPECT_EQ(found.resourcesPath(),
              found.executableFolderPath().substr(0, found.executableFolderPath().rfind('/')) +
                  "/share/brivane");
    EXPECT_TRUE(found.resourcePath("Localizable", "json").has_value());

    testing::TempDir fixture;
    {
        ScopedMainBundle scoped{Bundle(fixture.path())};
        EXPECT_EQ(Bundle::main().resourcesPath(), fixture.path());
        {
            // The folder is not created: the bundle reports the path it was given without
            // requiring it to exist.
            ScopedMainBundle inner{Bundle(fixture / "inner")};
            EXPECT_EQ(Bundle::main().resourcesPath(), fixture / "inner");
        }
        // Leaving the inner scope brings back the outer replacement, not the real bundle, so
        // scopes nest.
        EXPECT_EQ(Bundle::main().resourcesPath(), fixture.path());
    }
    EXPECT_EQ(Bundle::main().resourcesPath(), found.resourcesPath());
}

}  // namespace
}  // namespace brivane::platform
