/*
 * Checks how a scan result is narrowed to the items to clean, and the value types that report on a
 * clean. When there is a tree, its selected leaves decide and are matched to items by path.
 * Without a tree the items' default flags decide, and with neither items nor tree only the total
 * is left as a size. The progress box and the equality rules are tested on their own.
 */
#include <gtest/gtest.h>

#include "scan/scan_tree_builder.h"
#include "smartcare/cleaning_records.h"
#include "smartcare/scan_result_selection.h"

namespace brivane {
namespace {

// The group and category are the same for every item, so the built tree has one root with one
// category node, and the table can reach a leaf by a fixed path of children.
ScanItem item(const std::string& path, std::int64_t size, bool selected) {
    ScanItem i;
    i.url = platform::FileURL(path);
    i.size = size;
    i.group = "G";
    i.category = "C";
    i.isDefaultSelected = selected;
    return i;
}

std::vector<std::string> paths(const std::vector<ScanItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.url.path());
    return out;
}

// A negative expectedSize switches off the comparison of both paths and size for that row, while
// the mismatch flag and the leaf count are still checked.
TEST(ScanResultSelectionTest, SelectionTable) {
    struct Case {
        const char* name;
        std::function<ScanEngineResult()> make;
        std::vector<std::string> expectedPaths;
        std::int64_t expectedSize;
        bool mismatch;
    };
    // By default a and c are selected, which gives 10 + 30 = 40. The total of 60 differs from
    // that, so a row that wrongly used the total would fail.
    const std::vector<ScanItem> items = {item("/h/a", 10, true), item("/h/b", 20, false),
                                         item("/h/c", 30, true)};
    const std::vector<Case> cases = {
        {"no tree: the default selection, whatever else",
         [&] { return ScanEngineResult{items, {}, 60, "", "", ""}; },
         {"/h/a", "/h/c"},
         40,
         false},
        {"tree with the user's edits",
         [&] {
             ScanEngineResult r{items, buildScanTree(items), 60, "", "", ""};
             for (const auto& leaf : selectedLeafNodes(r))
                 leaf->setIsSelected(false);
             // Selects a single leaf by its position after the default selection has been cleared.
             // The row checks only that this leaf matches an item.
             r.rootNodes.front()->children()->front()->children()->back()->setIsSelected(true);
             return r;
         },
         {},
         -1,
         false},
        {"all deselected: nothing, size 0",
         [&] {
             ScanEngineResult r{items, buildScanTree(items), 60, "", "", ""};
             // Setting a root carries down to its leaves, so no leaf has to be touched here.
             for (const auto& root : r.rootNodes)
                 root->setIsSelected(false);
             return r;
         },
         {},
         0,
         false},
        {"leaf paths with dot segments still match",
         [&] {
             // After normalising, the leaves name /h/a and /h/b, so the size is 10 + 20 = 30. The
             // item /h/c is selected by default but has no leaf, and is left out.
             std::vector<ScanItem> dotted = {item("/h/x/../a", 10, false),
                                             item("/h/./b", 20, false)};
             ScanEngineResult r{items, buildScanTree(dotted), 60, "", "", ""};
             for (const auto& root : r.rootNodes)
                 root->setIsSelected(true);
             return r;
         },
         {"/h/a", "/h/b"},
         30,
         false},
        {"selected leaves naming no item: empty, never the default selection",
         [&] {
             // Falling back to the defaults here would clean /h/a and /h/c, which this tree does
             // not show. The mismatch flag lets a caller tell this case from a plain empty
             // selection.
             std::vector<ScanItem> other = {item("/elsewhere/z", 5, true)};
             ScanEngineResult r{items, buildScanTree(other), 60, "", "", ""};
             return r;
         },
         {},
         0,
         true},
        {"neither items nor tree: size is the total",
         [&] { return ScanEngineResult{{}, {}, 77, "", "", ""}; },
         {},
         77,
         false},
        {"tree without items: the nodes' selected size",
         [&] {
             // With no items to match, the list stays empty and the size comes from the selected
             // nodes, 10 + 30 = 40, not from the total of 60.
             ScanEngineResult r{{}, buildScanTree(items), 60, "", "", ""};
             return r;
         },
         {},
         40,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanEngineResult r = c.make();
        const SelectedItems resolved = resolveSelectedItems(r);
        if (c.expectedSize >= 0) {
            EXPECT_EQ(paths(resolved.items), c.expectedPaths);
            EXPECT_EQ(selectedSize(r), c.expectedSize);
        }
        EXPECT_EQ(resolved.selectionMatchedNoItem, c.mismatch);
        // The count the summaries use is the length of the list of selected leaves.
        EXPECT_EQ(selectedLeafNodeCount(r), selectedLeafNodes(r).size());
    }
}

TEST(ScanResultSelectionTest, InnerNodeWithUnselectedChildrenGivesNoLeafAndEmptyChildrenIsALeaf) {
    auto leafA = makeScanNode({.name = "a", .path = "/h/a", .size = 1, .isDefaultSelected = false});
    // An empty list of children is treated like no list at all, so this node is a leaf and counts
    // by its own flag.
    auto empty = makeScanNode({.name = "e",
                               .path = "/h/e",
                               .size = 1,
                               .isDefaultSelected = true,
                               .children = ScanNodeList{}});
    auto inner = makeScanNode({.name = "in", .children = ScanNodeList{leafA}});
    EXPECT_TRUE(selectedLeaves(inner).empty());
    ASSERT_EQ(selectedLeaves(empty).size(), 1u);
    ScanEngineResult both;
    both.rootNodes = {inner, empty};
    EXPECT_EQ(selectedLeafNodeCount(both), 1u);
    // The tree holds the same node and not a copy, so the change is seen through inner and the
    // count goes from 1 to 2.
    leafA->setIsSelected(true);
    EXPECT_EQ(selectedLeafNodeCount(both), 2u);
    EXPECT_EQ(selectedLeafNodeCount(ScanEngineResult{}), 0u);
}

// Taking empties the box. When posts come faster than they are taken, the older ones are lost,
// which is what merges progress.
TEST(CleaningRecordsTest, BoxKeepsOnlyTheNewestPost) {
    SmartCareProgressBox box;
    EXPECT_FALSE(box.takePending());
    box.post(CleaningProgress::working("a", 1, SymbolIcon{"x"}));
    box.post(CleaningProgress::working("b", 2, SymbolIcon{"x"}));
    auto taken = box.takePending();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->itemName, "b");
    EXPECT_FALSE(box.takePending());
}

TEST(CleaningRecordsTest, EqualityRules) {
    CleaningLogEntry a{.iconHint = SymbolIcon{"s"},
                       .name = "n",
                       .detail = "d",
                       .outcome = CleaningOutcome::success()};
    CleaningLogEntry b = a;
    EXPECT_EQ(a, b);
    // The copy had the same id as well. Once it has another, the entries differ although every
    // visible field is equal.
    b.id = platform::Uuid::random();
    EXPECT_NE(a, b);
    // Skipped with an empty text is not the same as skipped without a text.
    EXPECT_NE(CleaningOutcome::skipped(), CleaningOutcome::skipped(std::string()));
    EXPECT_NE(CleaningIconHint(SymbolIcon{"x"}), CleaningIconHint(ModuleAssetIcon{"x"}));
    EXPECT_EQ(ScanTimeoutError("Clutter").description(),
              "Clutter scan timed out. Try again later.");
    EXPECT_EQ(SmartCareRunResult::emptyCompleted().resultLine2, "Completed");
}

}  // namespace
}  // namespace brivane
