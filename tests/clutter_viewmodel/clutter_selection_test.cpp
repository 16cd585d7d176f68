/*
 * Checks how files are sorted into groups of copies, which of them a rule picks for removal, and
 * what a report says about the result. A group key is worked out from an item's kind, engine group
 * or file name; the selection rules take a list of items and return the URLs to remove. The bulk
 * test applies a rule through the view model and counts the change notices. The report tests cover
 * the other side: bytes that can be freed, lists after a removal, and groups that would lose their
 * last copy. The items are built in memory with made-up paths.
 */
#include "clutter/viewmodel/clutter_selection.h"

#include <gtest/gtest.h>

#include "clutter/viewmodel/clutter_report.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "clutter_viewmodel/clutter_test_items.h"
#include "support/manual_scheduler.h"

namespace brivane {
namespace {

using testing::clutterItem;
using testing::dayNumber;

// Reduces URLs to plain paths in their given order, so an expected list checks the order of a
// selection as well as its members.
std::vector<std::string> paths(const std::vector<platform::FileURL>& urls) {
    std::vector<std::string> out;
    for (const auto& url : urls)
        out.push_back(url.path());
    return out;
}

// The number mark is tried before the word mark, and neither is tried again. "Report copy (2)"
// loses "(2)" and then "copy"; "Report (2) copy" does not end in a number, so it loses "copy" and
// keeps "(2)". A bare trailing number counts as a mark too, so "Invoice 2024" becomes "invoice".
// The key is in lower case, and a name with no extension still ends in a dot.
TEST(ClutterSelection, NameKeysStripOneCopyMarkOfEachKindInOrder) {
    struct Case {
        const char* name;
        const char* key;
    };
    for (const Case& c :
         {Case{"Report (2).pdf", "report.pdf"}, Case{"report copy.PDF", "report.pdf"},
          Case{"Report 3.pdf", "report.pdf"}, Case{"report-4.pdf", "report.pdf"},
          Case{"Report 副本.pdf", "report.pdf"}, Case{"Report copy (2).pdf", "report.pdf"},
          Case{"Report (2) copy.pdf", "report (2).pdf"}, Case{"Invoice 2024.pdf", "invoice.pdf"},
          Case{"README copy", "readme."}}) {
        EXPECT_EQ(groupKey(clutterItem(std::string("/d/") + c.name)), c.key) << c.name;
    }
}

TEST(ClutterSelection, EngineGroupsAreKeyedByKind) {
    const auto dup = clutterItem("/a", 1, ClutterFileKind::duplicate, {}, "g1");
    const auto sim = clutterItem("/b", 1, ClutterFileKind::similarImage, {}, "g1");
    EXPECT_EQ(groupKey(dup), "dup-g1");
    EXPECT_EQ(groupKey(sim), "sim-g1");
    // With no engine group the path goes into the key, so ungrouped similar images do not fall
    // into one group.
    EXPECT_EQ(groupKey(clutterItem("/c.png", 1, ClutterFileKind::similarImage)),
              "sim-ungrouped-/c.png");
    // Neither has an engine group, and clutterItem gives both the same category, so the two kinds
    // share a key.
    auto old = clutterItem("/o", 1, ClutterFileKind::largeOld);
    auto download = clutterItem("/p", 1, ClutterFileKind::download);
    EXPECT_EQ(groupKey(old), groupKey(download));
}

// Both rules put the group in order, keep the first item and return the rest. Newest first gives
// /b, /d, /a, /c: the tie on day 3 goes to /b, which comes earlier in the input, and the undated
// /c is last. Oldest first gives /c, /a, /b, /d, so the undated file counts as oldest and is the
// one kept.
TEST(ClutterSelection, NewestAndOldestKeepOneCopyOfEngineGroups) {
    const std::vector<ClutterFileItem> group = {
        clutterItem("/a", 10, ClutterFileKind::duplicate, dayNumber(1), "g"),
        clutterItem("/b", 10, ClutterFileKind::duplicate, dayNumber(3), "g"),
        clutterItem("/c", 10, ClutterFileKind::duplicate, std::nullopt, "g"),
        clutterItem("/d", 10, ClutterFileKind::duplicate, dayNumber(3), "g")};
    EXPECT_EQ(paths(ruleSelectionURLs(ClutterAutoSelectionRule::latest, group)),
              (std::vector<std::string>{"/d", "/a", "/c"}));
    EXPECT_EQ(paths(ruleSelectionURLs(ClutterAutoSelectionRule::oldest, group)),
              (std::vector<std::string>{"/a", "/b", "/d"}));
    EXPECT_TRUE(ruleSelectionURLs(ClutterAutoSelectionRule::latest, {group[0]}).empty());
}

TEST(ClutterSelection, SimilarNamesAloneAreNotCopies) {
    // One key ("invoice.pdf"), different files: the newest rule must not pick either.
    const std::vector<ClutterFileItem> named = {
        clutterItem("/d/Invoice 2024.pdf", 5000, ClutterFileKind::duplicate, dayNumber(1)),
        clutterItem("/d/invoice.pdf", 7000, ClutterFileKind::duplicate, dayNumber(2))};
    // Guards the test itself: were the keys to differ, the empty results below would prove nothing
    // about the sizes.
    ASSERT_EQ(groupKey(named[0]), groupKey(named[1]));
    EXPECT_TRUE(ruleSelectionURLs(ClutterAutoSelectionRule::latest, named).empty());
    EXPECT_TRUE(ruleSelectionURLs(ClutterAutoSelectionRule::oldest, named).empty());

    // Name and size together are enough. With both at 5000 bytes, the rule keeps the day 2 file
    // and returns the day 1 file.
    auto sameSize = named;
    sameSize[1].size = 5000;
    EXPECT_EQ(paths(ruleSelectionURLs(ClutterAutoSelectionRule::latest, sameSize)),
              (std::vector<std::string>{"/d/Invoice 2024.pdf"}));

    // Large files that share a category are not copies of each other either.
    const std::vector<ClutterFileItem> category = {
        clutterItem("/m/a.mov", 10, ClutterFileKind::largeOld, dayNumber(1)),
        clutterItem("/m/b.mov", 10, ClutterFileKind::largeOld, dayNumber(2))};
    EXPECT_TRUE(ruleSelectionURLs(ClutterAutoSelectionRule::latest, category).empty());
}

// The "s_" prefix makes clutterItem mark these as suspicious. report.pdf stays and the numbered
// names are returned, in input order rather than newest first.
TEST(ClutterSelection, SmartOnASuspiciousGroupKeepsTheRetainedCopy) {
    const std::vector<ClutterFileItem> group = {
        clutterItem("/d/report (1).pdf", 10, ClutterFileKind::duplicate, dayNumber(1), "s_1"),
        clutterItem("/d/report.pdf", 10, ClutterFileKind::duplicate, dayNumber(5), "s_1"),
        clutterItem("/d/report (2).pdf", 10, ClutterFileKind::duplicate, dayNumber(2), "s_1")};
    EXPECT_EQ(paths(smartSelectionURLs(group)),
              (std::vector<std::string>{"/d/report (1).pdf", "/d/report (2).pdf"}));
    EXPECT_TRUE(smartSelectionURLs({group[0]}).empty());

    // Outside suspicious groups the default flag decides: /x carries it and is returned, /y does
    // not and stays.
    auto exact = clutterItem("/x", 1, ClutterFileKind::duplicate, {}, "e_1");
    exact.isDefaultSelected = true;
    auto kept = clutterItem("/y", 1, ClutterFileKind::duplicate, {}, "e_1");
    EXPECT_EQ(paths(smartSelectionURLs({kept, exact})), (std::vector<std::string>{"/x"}));
}

// The limit of two holds for twenty items, so a bulk change has to be gathered into one or two
// assignments instead of one notice per item.
TEST(ClutterSelection, BulkOperationsNotifyAtMostTwice) {
    auto scheduler = std::make_shared<testing::ManualScheduler>();
    auto vm = ClutterViewModel::make({scheduler, {}, {}});
    std::vector<ClutterFileItem> items;
    for (int i = 0; i < 20; ++i)
        items.push_back(clutterItem("/f" + std::to_string(i), 10, ClutterFileKind::duplicate,
                                    dayNumber(i), "g"));
    int notices = 0;
    auto connection = vm->changed.connect([&](ClutterViewModel::Property p) {
        if (p == ClutterViewModel::Property::selectedItemURLs)
            ++notices;
    });
    vm->applyAutoSelectionAll(ClutterAutoSelectionRule::latest, items);
    EXPECT_LE(notices, 2);
    EXPECT_EQ(vm->selectedItemURLs().size(), 19u);
    // The last item is day 19, the newest of the group, so it is the one left out of the 19
    // selected.
    EXPECT_FALSE(vm->isSelected(items.back()));

    notices = 0;
    vm->applyAutoSelectionAll(ClutterAutoSelectionRule::none, items);
    EXPECT_LE(notices, 2);
    EXPECT_TRUE(vm->selectedItemURLs().empty());

    vm->toggleSelection(items[0]);
    vm->toggleSelection(items[0]);
    EXPECT_TRUE(vm->selectedItemURLs().empty());
    notices = 0;
    vm->setGroupSelection({}, true);
    EXPECT_EQ(notices, 0);
    // The handler refers to notices, a local that is destroyed before vm, so it is detached first.
    connection.disconnect();
}

// The selection may hold URLs from other lists or from none. /c is a download and /z is not in the
// report, so asking for duplicates returns /b alone.
TEST(ClutterSelection, SelectedItemsIgnoreUrlsOutsideTheCategory) {
    auto vm = ClutterViewModel::make({std::make_shared<testing::ManualScheduler>(), {}, {}});
    ClutterReport report;
    report.duplicates = {clutterItem("/a"), clutterItem("/b")};
    report.downloads = {clutterItem("/c", 1, ClutterFileKind::download)};
    vm->setReport(report);
    vm->setSelectedItemURLs(
        {platform::FileURL("/b"), platform::FileURL("/c"), platform::FileURL("/z")});
    const auto selected = vm->selectedItems(ClutterManagerCategory::duplicates);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].url.path(), "/b");
}

// One copy of a group is not counted: three of 100 bytes give 300 - 100 = 200. lonely.zip is the
// sole member of e_2, so its 999 bytes add nothing.
TEST(ClutterReportTest, RemovableDuplicateBytesLeaveOutTheCopyKept) {
    ClutterReport report;
    report.duplicates = {
        clutterItem("/d/a.pdf", 100, ClutterFileKind::duplicate, dayNumber(1), "e_1"),
        clutterItem("/d/b.pdf", 100, ClutterFileKind::duplicate, dayNumber(2), "e_1"),
        clutterItem("/d/c.pdf", 100, ClutterFileKind::duplicate, dayNumber(3), "e_1"),
        clutterItem("/d/lonely.zip", 999, ClutterFileKind::duplicate, dayNumber(3), "e_2")};
    EXPECT_EQ(report.removableDuplicateBytes(), 200);
    EXPECT_EQ(duplicatesFoundSubtitle(report),
              "Remove 200 B of unneeded file copies to save space.");
}

// allItems joins the lists by URL, and the entry from duplicates wins over the download with the
// same path. removing works on both lists at once, and "/d/x/../a.zip" is reduced to "/d/a.zip"
// before the comparison.
TEST(ClutterReportTest, AllItemsAndRemovingCompareStandardizedPaths) {
    ClutterReport report;
    report.duplicates = {clutterItem("/d/a.zip")};
    report.downloads = {clutterItem("/d/a.zip", 5, ClutterFileKind::download),
                        clutterItem("/d/b.zip")};
    const auto all = report.allItems();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].kind, ClutterFileKind::duplicate);
    const ClutterReport pruned = report.removing({platform::FileURL("/d/x/../a.zip")});
    EXPECT_TRUE(pruned.duplicates.empty());
    ASSERT_EQ(pruned.downloads.size(), 1u);
    EXPECT_EQ(pruned.downloads[0].url.path(), "/d/b.zip");
}

// A group is reported when the removal set covers all of its members, whether they are duplicates
// or similar images. The expected values are the first member's name, the number of copies, the
// bytes freed and the paths.
TEST(ClutterReportTest, GroupsLosingEveryCopyAreTheWholeOnes) {
    ClutterReport report;
    report.duplicates = {clutterItem("/d/a.pdf", 1, ClutterFileKind::duplicate, {}, "e_1"),
                         clutterItem("/d/a (1).pdf", 1, ClutterFileKind::duplicate, {}, "e_1"),
                         clutterItem("/d/b.zip", 1, ClutterFileKind::duplicate, {}, "e_2"),
                         clutterItem("/d/b copy.zip", 1, ClutterFileKind::duplicate, {}, "e_2"),
                         clutterItem("/d/alone.txt", 1, ClutterFileKind::duplicate, {}, "e_3"),
                         // Grouped by name alone.
                         clutterItem("/e/Report.doc"), clutterItem("/f/Report (2).doc"),
                         // Of 7 bytes each, one with another name elsewhere.
                         clutterItem("/g/l.bin", 7, ClutterFileKind::duplicate, {}, "e_4"),
                         clutterItem("/g/l copy.bin", 7, ClutterFileKind::duplicate, {}, "e_4")};
    // The last item, l copy.bin, now stands for a file with a second name elsewhere, so trashing
    // this path frees none of its 7 bytes. Removing the pair counts 7, not 14.
    report.duplicates.back().linkCount = 2;
    report.similarImages = {clutterItem("/p/1.jpg", 1, ClutterFileKind::similarImage, {}, "s1"),
                            clutterItem("/p/2.jpg", 1, ClutterFileKind::similarImage, {}, "s1")};
    using Groups = std::vector<ClutterLastCopyGroup>;
    struct Case {
        const char* name;
        std::set<platform::FileURL> removing;
        Groups groups;
    };
    const auto url = [](const char* path) { return platform::FileURL(path); };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"one of each pair", {url("/d/a.pdf"), url("/d/b copy.zip"), url("/p/2.jpg")}, {}},
        {"both copies, by another spelling of the path",
         {url("/d/a.pdf"), url("/d/x/../a (1).pdf")},
         {{"a.pdf", 2, 2, {"/d/a.pdf", "/d/a (1).pdf"}}}},
        {"the last copy left", {url("/d/alone.txt")}, {{"alone.txt", 1, 1, {"/d/alone.txt"}}}},
        {"both copies, one with another name: only the other frees its bytes",
         {url("/g/l.bin"), url("/g/l copy.bin")},
         {{"l.bin", 2, 7, {"/g/l.bin", "/g/l copy.bin"}}}},
        {"a name group",
         {url("/e/Report.doc"), url("/f/Report (2).doc")},
         {{"Report.doc", 2, 2000, {"/e/Report.doc", "/f/Report (2).doc"}}}},
        {"similar photos, and groups in report order",
         {url("/p/1.jpg"), url("/p/2.jpg"), url("/d/b.zip"), url("/d/b copy.zip")},
         {{"b.zip", 2, 2, {"/d/b.zip", "/d/b copy.zip"}},
          {"1.jpg", 2, 2, {"/p/1.jpg", "/p/2.jpg"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Groups groups = groupsLosingEveryCopy(report, c.removing);
        EXPECT_EQ(groups, c.groups);
        // The question's figure is what those groups hold, not what the whole run takes.
        std::int64_t bytes = 0;
        for (const ClutterLastCopyGroup& group : c.groups)
            bytes += group.bytes;
        EXPECT_EQ(lastCopyBytes(groups), bytes);
    }
}

}  // namespace
}  // namespace brivane
