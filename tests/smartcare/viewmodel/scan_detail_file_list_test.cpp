/*
 * Checks the rows a scan category lists (their order and the search), the selection edits made
 * from a menu, and the navigation between groups. Small trees come from detailLeaf and
 * detailFolder, go through the functions under test and are reduced to names, or to paths where
 * rows share a name. The long-list test has no literal to compare with and takes its expected
 * order from scanDetailFileOrder, the rule the first test holds against the list.
 */
#include "smartcare/viewmodel/scan_detail_file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "junk/viewmodel/junk_manager_rules.h"
#include "platform/dispatch/notification_center.h"
#include "smartcare/viewmodel/scan_detail_fixture.h"

namespace brivane {
namespace {

using testing::detailFolder;
using testing::detailLeaf;

std::vector<std::string> rowNames(const ScanNodeList& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row->name());
    return names;
}

// One order of the list and the rows it gives, by name or by path.
struct OrderCase {
    ScanDetailSortOrder order;
    ClutterSortDirection direction;
    std::vector<std::string> rows;
};

TEST(ScanDetailFileList, OrdersBySizeOrNameEachWayWithNumericNames) {
    // b and A tie at 10, the two files at 5, and big counts 30 + 30 = 60. The ties stand here as
    // b, A and file 10, file 2, the reverse of what the ascending size order expects, so a sort
    // that only kept ties in place would fail that case.
    const auto category =
        detailFolder("Caches", {detailLeaf("b", 10), detailLeaf("A", 10), detailLeaf("file 10", 5),
                                detailLeaf("file 2", 5),
                                detailFolder("big", {detailLeaf("x", 30), detailLeaf("y", 30)})});
    const std::vector<OrderCase> cases = {
        {ScanDetailSortOrder::size,
         ClutterSortDirection::ascending,
         {"file 2", "file 10", "A", "b", "big"}},  // ties A to Z, the folder by its total
        {ScanDetailSortOrder::size,
         ClutterSortDirection::descending,
         {"big", "b", "A", "file 10", "file 2"}},  // ties Z to A
        {ScanDetailSortOrder::name,
         ClutterSortDirection::ascending,
         {"A", "b", "big", "file 2", "file 10"}},
        {ScanDetailSortOrder::name,
         ClutterSortDirection::descending,
         {"file 10", "file 2", "big", "b", "A"}},
    };
    for (const OrderCase& c : cases) {
        const ScanNodeList rows = scanDetailFileRows(category, "", c.order, c.direction);
        EXPECT_EQ(rowNames(rows), c.rows);
        // The pairwise rule agrees with the list's order.
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_FALSE(scanDetailFileOrder(*rows[i], *rows[i - 1], c.order, c.direction));
    }
}

// A row with no path gives an empty string instead of being left out, so places in the result
// match places in the list.
std::vector<std::string> rowPaths(const ScanNodeList& rows) {
    std::vector<std::string> paths;
    for (const auto& row : rows)
        paths.push_back(row->path().value_or(""));
    return paths;
}

// Rows equal by the order's keys (same size and name, or names that collate as one) keep
// the category's order whichever way the list runs.
TEST(ScanDetailFileList, EqualRowsKeepTheCategoryOrderEitherWay) {
    // Four rows have size 7, and three of those are also named same: /1, /3 and /5. Descending by
    // size must still give /1, /3, /5; the ascending list read backwards would give /5, /3, /1.
    const auto category =
        detailFolder("Caches", {detailLeaf("same", 7, "/1"), detailLeaf("other", 7, "/2"),
                                detailLeaf("same", 7, "/3"), detailLeaf("same", 9, "/4"),
                                detailLeaf("same", 7, "/5"), detailLeaf("Other", 3, "/6")});
    const std::vector<OrderCase> cases = {
        {ScanDetailSortOrder::size,
         ClutterSortDirection::ascending,
         {"/6", "/2", "/1", "/3", "/5", "/4"}},
        {ScanDetailSortOrder::size,
         ClutterSortDirection::descending,
         {"/4", "/1", "/3", "/5", "/2", "/6"}},
        {ScanDetailSortOrder::name,
         ClutterSortDirection::ascending,
         {"/2", "/6", "/1", "/3", "/4", "/5"}},
        {ScanDetailSortOrder::name,
         ClutterSortDirection::descending,
         {"/1", "/3", "/4", "/5", "/2", "/6"}},  // "other" and "Other" collate as one
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(rowPaths(scanDetailFileRows(category, "", c.order, c.direction)), c.rows)
            << static_cast<int>(c.order) << " " << static_cast<int>(c.direction);
        // Searching keeps the same order among the rows it keeps.
        std::vector<std::string> same;
        // The query sam fits the four rows named same and neither spelling of other, so the
        // expected list is this case's list without /2 and /6.
        for (const auto& path : c.rows)
            if (path != "/2" && path != "/6")
                same.push_back(path);
        EXPECT_EQ(rowPaths(scanDetailFileRows(category, "sam", c.order, c.direction)), same);
    }
}

// A long list, sizes that tie in runs beside sizes of their own, names that collate as one
// or apart from their bytes: each order, each way, is the stable sort by the pairwise rule.
TEST(ScanDetailFileList, LongListOrdersAsThePairwiseRuleDoes) {
    ScanNodeList leaves;
    for (int i = 0; i < 6000; ++i) {
        // The number repeats after 1500 steps and the prefix after 3, which divides 1500, so each
        // name comes up four times: i = 1 and i = 1501 both give cache 419. By name those copies
        // are equal, and their place in the category must decide.
        const std::string name = std::string(i % 3 == 0   ? "Cache "
                                             : i % 3 == 1 ? "cache "
                                                          : "Caché ") +
                                 std::to_string((i * 7919) % 1500);
        // Every fifth leaf has a size no other has, from 1000000 up; the rest share 41 sizes from
        // 4096 to 167936, as i = 1 and i = 42 do, both 8192.
        const std::int64_t size = i % 5 == 0 ? 1000000 + i : 4096 * (1 + i % 41);
        // The index as path is unique, so comparing paths also shows two equal rows that changed
        // places.
        leaves.push_back(detailLeaf(name, size, "/" + std::to_string(i)));
    }
    const auto category = detailFolder("Caches", leaves);
    for (const auto order : {ScanDetailSortOrder::size, ScanDetailSortOrder::name}) {
        for (const auto direction :
             {ClutterSortDirection::ascending, ClutterSortDirection::descending}) {
            ScanNodeList expected = leaves;
            // The sort starts from the leaves in category order and has to be a stable one:
            // std::sort may leave equal rows in any order, and the comparison by path could then
            // fail with nothing wrong in the list.
            std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
                return scanDetailFileOrder(*a, *b, order, direction);
            });
            EXPECT_EQ(rowPaths(scanDetailFileRows(category, "", order, direction)),
                      rowPaths(expected))
                << static_cast<int>(order) << " " << static_cast<int>(direction);
        }
    }
}

TEST(ScanDetailFileList, SearchKeepsTopLevelItemsByNamePathOrAnyNodeBelow) {
    // needle occurs only two levels below Outer, and projects only in Beta's path, with a capital
    // P, so these queries test the search below an item, the search in paths and the disregard of
    // case.
    const auto category = detailFolder(
        "Caches",
        {detailLeaf("Alpha", 1, "/home/u/Library/Caches/Alpha"),
         detailFolder("Outer", {detailFolder("Mid", {detailLeaf("needle.db", 1, "/x/needle.db")})}),
         detailLeaf("Beta", 2, "/home/u/Projects/Beta")});
    struct Case {
        const char* query;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {" \n\t", {"Alpha", "Beta", "Outer"}},  // blank filters nothing
        {"NEEDLE", {"Outer"}},                  // a grandchild keeps its top-level item
        {"projects", {"Beta"}},                 // the path counts
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowNames(scanDetailFileRows(category, c.query, ScanDetailSortOrder::name,
                                              ClutterSortDirection::ascending)),
                  c.names)
            << c.query;
    }
    EXPECT_TRUE(
        scanDetailFileRows(nullptr, "", ScanDetailSortOrder::size, ClutterSortDirection::ascending)
            .empty());
    EXPECT_TRUE(scanDetailFileRows(detailLeaf("leaf", 1), "", ScanDetailSortOrder::size,
                                   ClutterSortDirection::ascending)
                    .empty());
}

TEST(ScanDetailFileList, MenuEditsReachHiddenRowsRecomputeTheGroupAndPost) {
    // The defaults differ, off for hidden and on for shown, so the restore at the end cannot pass
    // by selecting or clearing everything.
    const auto hidden = detailLeaf("hidden", 4, "/h", false);
    const auto shown = detailLeaf("shown", 4, "/s", true);
    const auto category = detailFolder("Logs", {hidden, shown});
    const auto sibling = detailFolder("Other", {detailLeaf("o", 1, "/o", false)});
    const auto group = detailFolder("System Junk", {category, sibling});
    int posts = 0;
    // The count is read right after an edit with no wait between, so the notification has to be
    // delivered before the edit returns.
    const auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        kScanNodeSelectionChangedNotification, [&](const auto&...) { ++posts; });

    setSelectionInScope(*category, true);
    EXPECT_TRUE(hidden->isSelected());
    EXPECT_EQ(category->selectionState(), NodeSelectionState::selected);
    EXPECT_EQ(group->selectionState(), NodeSelectionState::mixed);  // its sibling is off
    EXPECT_EQ(posts, 1);

    setSelectionInScope(*sibling, true);
    EXPECT_EQ(group->selectionState(), NodeSelectionState::selected);

    // The sibling stays selected from the step before, so clearing this category takes the group
    // back to mixed and not to off.
    setSelectionInScope(*category, false);
    EXPECT_EQ(category->selectedSize(), 0);
    EXPECT_EQ(group->selectionState(), NodeSelectionState::mixed);

    restoreRecommendedSelection(*category);  // Smart
    EXPECT_FALSE(hidden->isSelected());
    EXPECT_TRUE(shown->isSelected());
    EXPECT_EQ(category->selectionState(), NodeSelectionState::mixed);
    // Four edits, four posts: an edit posts once however many leaves it changes.
    EXPECT_EQ(posts, 4);
    EXPECT_EQ(group->checkInvariants(), "");
}

TEST(ScanDetailFileList, GroupsAreChosenByIdSoTwoOfOneNameStayApart) {
    const auto firstCategory = detailFolder("Caches", {detailLeaf("a", 1)});
    const auto secondCategory = detailFolder("Logs", {detailLeaf("b", 1)});
    // Two groups share a name and differ in their category, so a lookup by name would give the
    // first for both. The third has no category at all.
    const ScanNodeList groups = {detailFolder("System Junk", {firstCategory}),
                                 detailFolder("System Junk", {secondCategory}),
                                 detailFolder("Empty", {})};

    const ScanDetailNavigation opened = ScanDetailNavigation{}.appearing(groups);
    EXPECT_EQ(opened.group(groups), groups[0]);
    EXPECT_EQ(opened.category(groups), firstCategory);
    EXPECT_EQ(opened.appearing(groups), opened);  // a second appearance keeps the choice

    const auto second = ScanDetailNavigation::choosingGroup(*groups[1]);
    EXPECT_EQ(second.group(groups), groups[1]);
    EXPECT_EQ(second.category(groups), secondCategory);

    const auto empty = ScanDetailNavigation::choosingGroup(*groups[2]);
    EXPECT_EQ(empty.group(groups), groups[2]);
    EXPECT_EQ(empty.category(groups), nullptr);  // "No item selected"

    EXPECT_EQ(ScanDetailNavigation::forModule({}), ScanDetailNavigation{});
    // The choice is looked up in the list passed in, so the navigation that found a group above
    // finds none in an empty list.
    EXPECT_EQ(opened.group({}), nullptr);  // a result gone: the empty states
}

TEST(ScanDetailFileList, SelectedSizeAndMenuLabels) {
    ScanEngineResult result;
    // Selected are a with 3 and c with 5, which makes 8; b is off and its 4 stays out.
    result.rootNodes = {detailFolder("g", {detailLeaf("a", 3), detailLeaf("b", 4, {}, false)}),
                        detailLeaf("c", 5)};
    EXPECT_EQ(scanDetailSelectedSize(result), 8);
    EXPECT_EQ(scanDetailSelectedSize(std::nullopt), 0);
    EXPECT_EQ(checkedMenuLabel("Size", true), "✓ Size");
    EXPECT_EQ(checkedMenuLabel("Name", false), "Name");
}

}  // namespace
}  // namespace brivane
