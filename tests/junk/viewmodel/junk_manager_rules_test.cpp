// The junk manager's plain rules as tables: tiers, selection modes, search, descriptions,
// the combined check, Restore Recommended and the footer's texts.
#include <gtest/gtest.h>

#include <limits>

#include "junk/viewmodel/junk_manager_rules.h"
#include "junk/viewmodel/junk_node_queries.h"
#include "junk/viewmodel/junk_safety_tier.h"
#include "junk_test_support.h"
#include "platform/text/list_format.h"
#include "scan/byte_count_format.h"

namespace brivane {
namespace {

using testing::junkGroup;
using testing::junkLeaf;
using Category = JunkCleanupManagerCategory;
using Tier = JunkSafetyTier;

TEST(JunkManagerRulesTest, SafetyTiers) {
    // The tier is read from the name, with the first rule that matches taking effect. "Archive
    // Simulator" fits two of them: Archive asks for confirm, while a simulator name alone gives
    // caution, as "CoreSimulator Devices" shows. The two names with escaped characters must reach
    // the same tier as "ModuleCache". In Universal Binaries the category settles the tier,
    // whatever the name.
    const struct {
        const char* name;
        Category category;
        Tier tier;
    } rows[] = {
        {"Archive Simulator", Category::xcodeJunk, Tier::confirm},  // rule 1 before rule 4
        {"iOS Runtime 17", Category::xcodeJunk, Tier::confirm},
        {"iOS Device Support", Category::xcodeJunk, Tier::caution},
        {"CoreSimulator Devices", Category::xcodeJunk, Tier::caution},
        {"Derived Data", Category::xcodeJunk, Tier::rebuildable},
        {"deriveddata", Category::xcodeJunk, Tier::caution},  // no space, nothing else
        {"ModuleCache", Category::xcodeJunk, Tier::recommended},
        {"Xcode \u7f13\u5b58", Category::xcodeJunk, Tier::recommended},
        {"\u65e5\u5fd7", Category::xcodeJunk, Tier::recommended},
        {"Anything", Category::universalBinaries, Tier::confirm},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(safetyTierForNode(row.name, row.category), row.tier) << row.name;
    }
    // The badge depends on the category alone, so this check takes no node name.
    EXPECT_TRUE(showsSafetyBadge(Category::xcodeJunk));
    EXPECT_FALSE(showsSafetyBadge(Category::trashBins));
}

TEST(JunkManagerRulesTest, SelectionModesAndRestoreRecommended) {
    // Each row: the leaves' (default, selected) pairs, the mode, whether Restore shows.
    const struct {
        // Each pair holds what the scan chose by default and what the user has now. The fourth row
        // has both leaves selected but only one by default, which makes it "all". In the fifth one
        // of two is selected and it is the wrong one, which makes it "manual".
        std::vector<std::pair<bool, bool>> leaves;
        JunkSelectionMode mode;
        // Among these rows Restore is hidden only where every leaf is both a default and selected.
        // Being at the default is not enough, as the third row shows.
        bool restore;
    } rows[] = {
        {{{false, false}, {false, false}},
         JunkSelectionMode::none,
         true},  // default selects nothing
        {{{true, true}, {true, true}}, JunkSelectionMode::smartDefault, false},  // not "all"
        {{{true, true}, {false, false}}, JunkSelectionMode::smartDefault, true},
        {{{true, true}, {false, true}}, JunkSelectionMode::all, true},
        {{{true, false}, {false, true}}, JunkSelectionMode::manual, true},
        {{{true, false}, {true, false}}, JunkSelectionMode::none, true},
    };
    for (const auto& row : rows) {
        ScanNodeList leaves;
        for (const auto& [byDefault, selected] : row.leaves) {
            auto leaf = junkLeaf("leaf" + std::to_string(leaves.size()), 10, byDefault);
            leaves.push_back(leaf);
        }
        auto node = junkGroup("group", leaves);
        // The selection is set only after the leaves have been put into the group, so the change
        // happens in the finished tree that the two rules read.
        for (std::size_t i = 0; i < leaves.size(); ++i)
            leaves[i]->setIsSelected(row.leaves[i].second);
        EXPECT_EQ(junkSelectionMode(*node), row.mode);
        EXPECT_EQ(offersRestoreRecommended(*node), row.restore);
        // Checked for the mode of each row, so a mode used in the table cannot be left without a
        // title or a detail text.
        EXPECT_FALSE(title(row.mode).empty());
        EXPECT_FALSE(detailText(row.mode).empty());
    }
    EXPECT_EQ(title(JunkSelectionMode::none), "None");
    EXPECT_EQ(detailText(JunkSelectionMode::manual), "Adjusted file by file");
}

// Nested folders and empty folders: the mode is what the leaf counts and the default
// check say, for every way the user may have checked the leaves.
TEST(JunkManagerRulesTest, SelectionModeOfNestedFoldersReadsEveryLeaf) {
    auto a = junkLeaf("a", 1, true);
    auto b = junkLeaf("b", 2, false);
    // A folder with no children counts as one leaf and carries a default of its own. That is why
    // the total at the end is 4 and not 3.
    auto c = testing::emptyFolder("c", 3, true);
    auto d = junkLeaf("d", 4, false);
    const ScanNodeList leaves = {a, b, c, d};
    auto node = junkGroup("group", {junkGroup("inner", {a, junkGroup("deeper", {b})}), c, d});
    // Four leaves have 2 x 2 x 2 x 2 = 16 ways to be checked, and bit i of the number stands for
    // leaf i. The value 5 has bits 0 and 2 set and selects a and c, exactly the default. 15
    // selects all four, 0 none, and 1 only a, which is manual.
    for (int checks = 0; checks < 16; ++checks) {
        for (std::size_t i = 0; i < leaves.size(); ++i)
            leaves[i]->setIsSelected((checks >> i) & 1);
        const int selected = selectedLeafCount(*node);
        // The order of these tests matters. No selection comes before the default check, and the
        // default check before "all", so a default that covers every leaf reads as the default.
        const JunkSelectionMode expected =
            selected == 0                  ? JunkSelectionMode::none
            : isAtDefaultSelection(*node)  ? JunkSelectionMode::smartDefault
            : selected == leafCount(*node) ? JunkSelectionMode::all
                                           : JunkSelectionMode::manual;
        EXPECT_EQ(junkSelectionMode(*node), expected) << checks;
    }
    EXPECT_EQ(leafCount(*node), 4);
}

TEST(JunkManagerRulesTest, RestoreRecommendedAndClearReachTheRoot) {
    auto a = junkLeaf("a", 1, true);
    auto b = junkLeaf("b", 1, false);
    auto inner = junkGroup("inner", {a, b});
    auto root = junkGroup("root", {inner, junkLeaf("c", 1, true)});
    // Selects a and b below inner, then brings the root in line by hand. The tree must be
    // consistent at the start, because the calls that follow have to keep the root right without
    // such help.
    inner->setSelectedRecursively(true);
    root->updateSelectionFromChildren();
    restoreRecommendedSelection(*inner);
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    // Now a and c are selected and b is not, so the root is mixed. If the change stopped at inner,
    // the root would keep the state it had before.
    EXPECT_EQ(root->selectionState(), NodeSelectionState::mixed);
    clearSelection(*inner);
    EXPECT_EQ(inner->selectionState(), NodeSelectionState::unselected);
    // Clearing inner leaves c selected outside it, so the root stays mixed and does not become
    // unselected.
    EXPECT_EQ(root->selectionState(), NodeSelectionState::mixed);
    // The check returns a description of the first problem it meets, and an empty text means that
    // every state fits its children.
    EXPECT_EQ(root->checkInvariants(), "");
    // Without a parent the node itself is the root that announces the change.
    restoreRecommendedSelection(*root);
    EXPECT_EQ(root->checkInvariants(), "");
}

TEST(JunkManagerRulesTest, SearchMatchesNameCategoryAndDeepPaths) {
    // "Alpha" stands only in the middle of the path, not in the file name or in the names of the
    // folders above. A match from the top node therefore proves that the search goes down to the
    // paths of the leaves.
    auto deep = junkLeaf("file.bin", 1, true, "/Users/me/Library/Projects/Alpha/cache/file.bin");
    auto top = junkGroup("Top", {junkGroup("Mid", {junkGroup("Low", {deep})})});
    // The matching functions take a query that has already been prepared. Passing the raw text
    // would skip the trimming and the folding of case that the checks below depend on.
    const auto query = [](const char* text) { return junkSearchQuery(text); };
    EXPECT_EQ(query("  \n\t "), "");
    // Blank text becomes an empty query, and an empty query matches every node, so a search of
    // spaces hides nothing.
    EXPECT_TRUE(nodeMatchesQuery(*top, query(" \n")));
    EXPECT_TRUE(nodeMatchesQuery(*top, query("ALPHA")));    // a folder in a great-grandchild's path
    // The path holds "cache" without an s and the file is called file.bin, so neither can be the
    // source of this match.
    EXPECT_TRUE(nodeMatchesQuery(*deep, query("CACHES")));  // the category text
    // This leaf has no path and its name does not fit, so only the category is left to match. A
    // missing path must not stop the search.
    EXPECT_TRUE(
        nodeMatchesQuery(*junkLeaf("x", 1, true, std::nullopt, "Mail Downloads"), query("mail")));
    EXPECT_FALSE(nodeMatchesQuery(*top, query("beta")));
    // Capitals and lower case list the same nodes.
    const ScanNodeList nodes = {top, junkLeaf("Alpha", 5), junkLeaf("other", 9)};
    EXPECT_EQ(filteredSortedChildren(nodes, query("ALPHA"), JunkManagerSortOrder::size),
              filteredSortedChildren(nodes, query("alpha"), JunkManagerSortOrder::size));
}

TEST(JunkManagerRulesTest, SortTiesKeepNameOrTreeOrder) {
    auto b = junkLeaf("b", 10, false);
    auto a = junkLeaf("a", 10, false);
    auto c = junkLeaf("c", 10, false);
    // Equal sizes fall back to the name, so a comes before b although the input has them the other
    // way round.
    EXPECT_EQ(filteredSortedChildren({b, a}, "", JunkManagerSortOrder::size), (ScanNodeList{a, b}));
    // Nothing is selected, so all three tie. This order has no second key and must keep the input
    // as it is, which an unstable sort would not guarantee.
    EXPECT_EQ(filteredSortedChildren({c, b, a}, "", JunkManagerSortOrder::selected),
              (ScanNodeList{c, b, a}));
    const JunkFileTableArrangement arrangement =
        junkManagerArrangement("b", JunkManagerSortOrder::name);
    // Both functions must be set before one of them is called below. ASSERT ends the test here if
    // either is missing.
    ASSERT_TRUE(arrangement.keep && arrangement.order);
    EXPECT_TRUE(arrangement.keep(*b));
    EXPECT_FALSE(arrangement.keep(*a));
}

TEST(JunkManagerRulesTest, Descriptions) {
    const auto xcode = xcodeJunkDescription;
    // An unknown name gives no value instead of an empty text, so the caller can tell that it has
    // to use a more general description.
    EXPECT_FALSE(xcode("Something").has_value());
    // Only the start of each text is compared, so the rest can be reworded freely. "Universal
    // Binaries" appears under two categories with one text, since there the name decides. "Mail
    // Cache" gets the cache text although its category is mail, so the cache rule comes before the
    // mail rule. "Other" ends at the general text.
    const struct {
        const char* name;
        Category category;
        const char* key;  // the start of the expected text
    } rows[] = {
        {"Xcode DerivedData", Category::xcodeJunk, "Review caches, Derived Data"},
        {"Device Logs", Category::xcodeJunk, "Device debug logs"},
        {"Module Cache", Category::xcodeJunk, "Swift/Clang module caches"},
        {"Universal Binaries", Category::xcodeJunk, "These items are thinnable"},
        {"Universal Binaries", Category::trashBins, "These items are thinnable"},
        {"Mail Cache", Category::mailAttachments, "Cache files help"},
        {"System Logs", Category::systemJunk, "Log files record"},
        {"Old Trash", Category::trashBins, "Files in Trash"},
        {"Mail Downloads", Category::mailAttachments, "These are local Mail"},
        {"Other", Category::systemJunk, "These items were found"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(junkDetailDescription(row.name, row.category).rfind(row.key, 0), 0u)
            << row.name << ": " << junkDetailDescription(row.name, row.category);
    }
}

TEST(JunkManagerRulesTest, CombinedSelectionState) {
    const auto state = [](std::vector<NodeSelectionState> states) {
        ScanNodeList nodes;
        for (auto s : states) {
            // Two leaves are the fewest that allow a mixed group: selecting the first and leaving
            // the second gives that state.
            auto node = junkGroup("g", {junkLeaf("a", 1, false), junkLeaf("b", 1, false)});
            if (s == NodeSelectionState::selected)
                node->setIsSelected(true);
            if (s == NodeSelectionState::mixed)
                (*node->children())[0]->setIsSelected(true);
            nodes.push_back(node);
        }
        return combinedSelectionState(nodes);
    };
    using S = NodeSelectionState;
    // An empty list has no unselected node, so a plain "are all selected" test would be true for
    // it. It must count as unselected, or an empty category would show a check mark.
    EXPECT_EQ(state({}), S::unselected);
    EXPECT_EQ(state({S::selected, S::selected}), S::selected);
    EXPECT_EQ(state({S::unselected, S::unselected}), S::unselected);
    EXPECT_EQ(state({S::mixed, S::mixed}), S::mixed);  // all partly selected: mixed
    EXPECT_EQ(state({S::selected, S::unselected}), S::mixed);
}

TEST(JunkManagerRulesTest, FooterTexts) {
    // The arguments are the selected count and bytes, then the total count and bytes. The flag
    // after them is the one that chooses between the two button titles, and the last argument is
    // the completion title, absent here.
    const auto footer = junkManagerFooter(1234, 2'500'000, 5000, 9'000'000, false,
                                          Category::universalBinaries, std::nullopt);
    // Counts in the locale's decimal style, sizes as the byte format writes them.
    EXPECT_EQ(footer.selectedText, "Selected " + platform::localizedDecimal(1234) + " \u00b7 " +
                                       formatByteCount(2'500'000));
    EXPECT_EQ(footer.totalText,
              "of " + platform::localizedDecimal(5000) + " \u00b7 " + formatByteCount(9'000'000));
    EXPECT_EQ(footer.buttonTitle, "Safe Remove");
    EXPECT_TRUE(footer.buttonEnabled);
    // The same category with the flag set gives the plain title, so "Safe Remove" needs both the
    // Universal Binaries category and a cleared flag.
    EXPECT_EQ(removeButtonTitle(true, Category::universalBinaries), "Remove");
    EXPECT_EQ(removeButtonTitle(false, Category::trashBins), "Remove");
    EXPECT_FALSE(
        junkManagerFooter(0, 0, 3, 3, true, Category::systemJunk, std::nullopt).buttonEnabled);
    // The figures are those of the disabled button above. Only the completion title differs, so it
    // alone enables the button, and it also replaces the button's text.
    const auto done =
        junkManagerFooter(0, 0, 3, 3, true, Category::systemJunk, std::string("Done"));
    EXPECT_TRUE(done.buttonEnabled);
    EXPECT_EQ(done.buttonTitle, "Done");
}

// The footer's one walk gives what the separate queries give, each by its own rule for a
// folder whose child list is empty and for a group's own size.
TEST(JunkManagerRulesTest, FooterFiguresMatchTheSeparateQueries) {
    using testing::emptyFolder;
    // The nested row has four leaves with three selected, and its groups have sizes of their own
    // (50 and 1000) that the two byte rules must treat as the separate queries do. In the last row
    // the sizes add up to more than a 64-bit integer holds, so the sum inside a tree has to stop
    // at the limit.
    const struct {
        const char* name;
        ScanNodeList roots;
    } rows[] = {
        {"none", {}},
        {"one selected leaf", {junkLeaf("a", 100, true)}},
        {"unselected leaves",
         {junkGroup("g", {junkLeaf("a", 100, false), junkLeaf("b", 7, false)})}},
        {"nested mixed with own sizes",
         {junkGroup("g",
                    {junkLeaf("a", 100, true),
                     junkGroup("h", {junkLeaf("b", 30, false), junkLeaf("c", 5, true)}, 1000)},
                    50),
          junkLeaf("d", 9, true)}},
        {"selected empty folder",
         {junkGroup("g", {emptyFolder("e", 4096, true)}), emptyFolder("f", 8, true)}},
        {"unselected empty folder", {emptyFolder("e", 4096, false)}},
        {"saturating within a tree",
         {junkGroup("g", {junkLeaf("a", std::numeric_limits<std::int64_t>::max() - 1, true),
                          junkLeaf("b", 10, true)})}},
    };
    for (const auto& row : rows) {
        int leaves = 0;
        int selected = 0;
        std::int64_t own = 0;
        std::int64_t bytes = 0;
        // The results of the roots are added with a plain plus, which does not saturate. The row
        // with the huge size therefore keeps both leaves under one root, since split over two
        // roots the sum here would overflow.
        for (const auto& root : row.roots) {
            leaves += leafCount(*root);
            selected += selectedLeafCount(*root);
            own += root->selectedSize();
            bytes += selectedBytes(*root);
        }
        EXPECT_EQ(junkFooterFigures(row.roots, JunkSelectedBytes::ownSize),
                  (JunkFooterFigures{leaves, selected, own}))
            << row.name;
        EXPECT_EQ(junkFooterFigures(row.roots, JunkSelectedBytes::leafTotal),
                  (JunkFooterFigures{leaves, selected, bytes}))
            << row.name;
    }
    // The two rules part on a selected folder whose child list is empty.
    EXPECT_EQ(junkFooterFigures({emptyFolder("e", 4096, true)}, JunkSelectedBytes::ownSize),
              (JunkFooterFigures{1, 1, 0}));
    // Both rules count the folder as one selected leaf. By leaf total it brings its 4096 bytes
    // like a file, while by own size a folder with no children adds 0.
    EXPECT_EQ(junkFooterFigures({emptyFolder("e", 4096, true)}, JunkSelectedBytes::leafTotal),
              (JunkFooterFigures{1, 1, 4096}));
}

// The name joins the application's name without ".app" and the file name of the binary. It is
// looked up by receipt ID, and an ID that is not in the list gives a general text, so the progress
// card has something to show in that case too.
TEST(JunkManagerRulesTest, BackupOperationName) {
    UniversalBinaryThinningReceipt receipt;
    receipt.id = platform::Uuid::random();
    receipt.appPath = "/Applications/Tool.app";
    receipt.binaryPath = "/Applications/Tool.app/Contents/MacOS/tool";
    EXPECT_EQ(backupOperationName({receipt}, receipt.id), "Tool \u00b7 tool");
    EXPECT_EQ(backupOperationName({receipt}, platform::Uuid::random()), "Processing backup");
}

}  // namespace
}  // namespace brivane
