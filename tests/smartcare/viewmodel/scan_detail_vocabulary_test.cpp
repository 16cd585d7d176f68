/*
 * Pins down which keywords, icons, tints and descriptions a name leads to. The tests run names
 * through the vocabulary's functions, and names that fit two rules at once show which rule is
 * asked first. One test puts a bundle with its own translations in place of the main one, to see
 * translated terms beside the English ones.
 */
#include "app/core/scan_detail_vocabulary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/bundle.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

TEST(ScanDetailVocabulary, KeywordsMatchTheirTermsInAnyCaseAndSkipAnEmptyTranslation) {
    struct Case {
        const char* name;
        ScanDetailKeyword kind;
        bool matches;
    };
    // A term may stand anywhere in the name, in any case. The empty name at the end holds no term
    // and must match nothing.
    const std::vector<Case> cases = {
        {"User CACHE files", ScanDetailKeyword::cache, true},
        {"Mail Attachment", ScanDetailKeyword::mailAttachments, true},
        {"Universal Binaries", ScanDetailKeyword::universalBinary, true},
        {"Login Items", ScanDetailKeyword::log, true},  // "Login" holds "Log"
        {"Deleted Users", ScanDetailKeyword::deletedUsers, true},
        {"wechat files", ScanDetailKeyword::weChat, true},
        {"Downloads", ScanDetailKeyword::cache, false},
        {"", ScanDetailKeyword::trash, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(c.name, c.kind), c.matches) << c.name;

    // Declared before the bundle that reads from it, so it is destroyed after it.
    testing::TempDir resources;
    resources.write("Localizable.json",
                    R"({"scan.detail.keyword.cache": "", "scan.detail.keyword.log": "Journal"})");
    platform::ScopedMainBundle bundle{platform::Bundle(resources.path())};
    // The translation comes first and the English literal after it, and an empty translation stays
    // in the list. An empty string is found in any text, so unless matches passes over it,
    // Anything would count as a cache.
    EXPECT_EQ(terms(ScanDetailKeyword::cache), (std::vector<std::string>{"", "Cache"}));
    EXPECT_TRUE(matches("App Cache", ScanDetailKeyword::cache));  // the empty term is skipped
    EXPECT_FALSE(matches("Anything", ScanDetailKeyword::cache));
    EXPECT_TRUE(matches("journal système", ScanDetailKeyword::log));
    EXPECT_TRUE(matches("System Logs", ScanDetailKeyword::log));  // the English literal stays
}

TEST(ScanDetailVocabulary, CategoryIconAndTintFollowTheFirstRuleThatHolds) {
    struct Case {
        const char* name;
        const char* symbol;
        ScanDetailTint tint;
    };
    // The name xcode cache fails the case-sensitive Xcode test and goes on to the cache rule;
    // Login Items holds Log and gets the log icon. Green goes with several rules as well as with a
    // plain name such as Downloads, so there only the symbol tells which rule applied.
    const std::vector<Case> cases = {
        {"Xcode", "hammer.fill", ScanDetailTint::blue},
        {"Xcode Cache", "hammer.fill", ScanDetailTint::blue},  // Xcode comes first
        {"xcode", "folder.fill", ScanDetailTint::green},       // that test keeps case
        {"xcode cache", "person.crop.circle.badge.clock", ScanDetailTint::green},
        {"Login Items", "doc.text.fill", ScanDetailTint::orange},  // log before login
        {"iOS Backups", "iphone", ScanDetailTint::green},
        {"Device Support", "iphone", ScanDetailTint::green},
        {"Deleted Users", "person.crop.circle.badge.minus", ScanDetailTint::green},
        {"Universal Binaries", "circle.grid.cross.fill", ScanDetailTint::cyan},
        {"Language Files", "globe", ScanDetailTint::purple},
        {"Trash", "trash.fill", ScanDetailTint::gray},
        {"Document Versions", "doc.on.doc", ScanDetailTint::green},
        {"Broken Preferences", "gearshape.fill", ScanDetailTint::green},
        {"Downloads", "folder.fill", ScanDetailTint::green},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(categoryIconName(c.name), c.symbol) << c.name;
        EXPECT_EQ(categoryTint(c.name), c.tint) << c.name;
    }
}

TEST(ScanDetailVocabulary, FileRowIconsGoByTheLowerCasedName) {
    struct Case {
        const char* name;
        const char* symbol;
    };
    // DerivedData alone gives a folder, and with Xcode before it a hammer, so the Xcode rule comes
    // first. A cache has another symbol here than in the category table.
    const std::vector<Case> cases = {
        {"WeChat Files", "message.fill"}, {"Xcode DerivedData", "hammer.fill"},
        {"DerivedData", "folder.fill"},   {"CACHE", "archivebox.fill"},
        {"Warp", "terminal.fill"},        {"CoreSimulator", "iphone"},
        {"Report.pdf", "doc.fill"},       {"QQ Downloads", "figure.wave"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileRowIconName(c.name), c.symbol) << c.name;
}

TEST(ScanDetailVocabulary, DescriptionsFollowTheirOrder) {
    // Apart from the last check, descriptions are compared with one another and not with literal
    // text, so their wording can change without touching this test.
    const std::string defaultGroup = groupDescription("Applications");
    EXPECT_NE(groupDescription("System Junk"), defaultGroup);
    EXPECT_NE(groupDescription("Mail Attachments"), groupDescription("System Junk"));
    EXPECT_NE(groupDescription("Trash Bins"), defaultGroup);
    EXPECT_EQ(groupDescription("Downloads"), defaultGroup);

    const std::string thinning = categoryDescription("Universal Binaries");
    EXPECT_EQ(categoryDescription("Xcode Universal Binaries"), thinning);  // test 1 first
    EXPECT_NE(categoryDescription("Xcode Junk"), categoryDescription("xcode junk"));
    EXPECT_EQ(categoryDescription("xcode junk"), categoryDescription("Something"));
    EXPECT_EQ(categoryDescription("Xcode Cache"), categoryDescription("Xcode"));  // 2 before 3
    EXPECT_NE(categoryDescription("User Cache"), categoryDescription("User Logs"));
    EXPECT_NE(categoryDescription("Language Files"), categoryDescription("Trash"));
    // rfind from position 0 looks only at the start of the text, so this tests the prefix.
    EXPECT_EQ(categoryDescription("Downloads").rfind("These items were found", 0), 0u);
}

TEST(ScanDetailVocabulary, SortLabels) {
    EXPECT_EQ(localizedLabel(ScanDetailSortOrder::size), "Size");
    EXPECT_EQ(localizedLabel(ScanDetailSortOrder::name), "Name");
}

}  // namespace
}  // namespace brivane
