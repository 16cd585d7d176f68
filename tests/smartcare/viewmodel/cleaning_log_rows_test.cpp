/*
 * Covers the cleaning log's rows and the small texts and keys beside them. The row test gives
 * modules ready-made logs and checks that they are joined in module order, with each row keeping
 * the id of its module. The other tests call plain functions that pick a label, an icon key or a
 * size text.
 */
#include <gtest/gtest.h>

#include "card_module_fixture.h"
#include "smartcare/viewmodel/smart_care_cleaning_log.h"

namespace brivane {
namespace {

using testing::CardModules;
using testing::logEntry;

TEST(SmartCareCleaningLog, RowsAreEveryModulesLogInOrder) {
    CardModules modules;
    auto withLog = [&](const std::string& id, std::vector<std::string> names) {
        testing::CardModuleState state;
        for (auto& name : names) {
            state.log.push_back(logEntry(name));
        }
        return modules.make(id, std::move(state));
    };
    // The module in the middle has an empty log, so it must add no row and must not disturb the
    // order of its neighbours.
    const std::vector<AnyScannerModulePtr> all = {withLog("junk", {"a", "b"}),
                                                  withLog("performance", {}),
                                                  withLog("clutter", {"c", "d", "e"})};
    const auto rows = cleaningLogRows(all);
    ASSERT_EQ(rows.size(), 5u);
    // Names and module ids go into one string, so a single comparison covers order and origin.
    std::string order;
    for (const auto& row : rows) {
        order += row.entry.name + ":" + row.moduleID + " ";
    }
    EXPECT_EQ(order, "a:junk b:junk c:clutter d:clutter e:clutter ");
    EXPECT_TRUE(cleaningLogRows({}).empty());
}

TEST(SmartCareCleaningLog, ProtectedLabel) {
    EXPECT_EQ(protectedLabel(std::nullopt), "Protected");
    EXPECT_EQ(protectedLabel(std::string()), "Protected");
    // Only a missing or empty reason falls back; spaces around a given one are kept.
    EXPECT_EQ(protectedLabel(std::string(" In use ")), " In use ");
}

TEST(SmartCareCleaningLog, IconKeysShareByExtensionAndFolderless) {
    struct Row {
        std::string path;
        std::string key;
    };
    // The key is the last extension in lower case, so both PDF files share an icon and "a.tar.GZ"
    // gives "gz". A name without an extension takes the folder key, even a file such as Makefile.
    const std::vector<Row> rows = {
        {"/h/Report.PDF", "pdf"},
        {"/h/old.pdf", "pdf"},
        {"/h/src/Makefile", folderIconKey()},
        {"/h/Library/Caches", folderIconKey()},
        {"/h/a.tar.GZ", "gz"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(fileTypeIconKey(platform::FileURL(row.path)), row.key) << row.path;
    }
    // The key starts with a zero byte, which no file name can hold, so it cannot clash with an
    // extension. The length check shows the key was not cut off at that byte.
    EXPECT_EQ(folderIconKey().size(), 15u);
    EXPECT_EQ(folderIconKey()[0], '\0');
}

TEST(SmartCareCleaningLog, MiniCardSizeText) {
    // Units are decimal: 1,500,000,000 / 1,000,000,000 = 1.5. Zero and negative sizes give no text
    // at all.
    EXPECT_EQ(cleaningItemSizeText(1'500'000'000), "1.5 GB");
    EXPECT_EQ(cleaningItemSizeText(999), "999 B");
    EXPECT_EQ(cleaningItemSizeText(0), std::nullopt);
    EXPECT_EQ(cleaningItemSizeText(-5), std::nullopt);
}

}  // namespace
}  // namespace brivane
