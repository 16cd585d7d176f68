/*
 * Checks the functions beneath the junk view model without a model or a clock: matching root names
 * to categories, sorting nodes, and picking the selected leaves that a removal will act on. Small
 * tables pin down single rules. Broader tests then compare two routes to the same answer:
 * sortNodes against a plain stable sort, and removal targets against the leaf queries on generated
 * trees. The trees come mostly from the shared builders, and names() turns node lists into strings
 * that can be compared.
 */
#include "junk/viewmodel/junk_cleanup_vocabulary.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/model_container.h"
#include "junk/viewmodel/junk_node_queries.h"
#include "junk/viewmodel/scan_result_record.h"
#include "junk_test_support.h"
#include "platform/text/text.h"

namespace brivane {
namespace {

using testing::emptyFolder;
using testing::junkGroup;
using testing::junkLeaf;
using Category = JunkCleanupManagerCategory;

TEST(JunkVocabulary, RootNameMatchingTrimsIgnoresCaseAndKnowsTheChineseNames) {
    struct Case {
        Category category;
        std::string name;
        bool matches;
    };
    // Four categories are matched on the whole trimmed name, so "System Junk Extra" fails and
    // "Trash Bins" is not "trash". Universal binaries are matched on a part of the name, which
    // lets a count follow, as in "Universal Binaries (3)", or a word precede it; "Binaries" alone
    // is too little. An empty name matches nothing here.
    const std::vector<Case> cases = {
        {Category::systemJunk, "System Junk", true},
        {Category::systemJunk, "  System Junk\n", true},
        {Category::systemJunk, "system junk", true},
        {Category::systemJunk, "SYSTEM JUNK", true},
        {Category::systemJunk, "System Junk Extra", false},
        {Category::systemJunk, "\u7CFB\u7EDF\u5783\u573E", true},
        {Category::systemJunk, " \u7CFB\u7EDF\u5783\u573E ", true},
        {Category::mailAttachments, "\u90AE\u4EF6\u9644\u4EF6", true},
        {Category::mailAttachments, "mail attachments", true},
        {Category::trashBins, "\u5E9F\u7EB8\u7BD3", true},
        {Category::trashBins, "trash", true},
        {Category::trashBins, "Trash Bins", false},
        {Category::xcodeJunk, "xcode junk", true},
        {Category::xcodeJunk, "\u7CFB\u7EDF\u5783\u573E", false},
        {Category::xcodeJunk, "\u5E9F\u7EB8\u7BD3", false},
        {Category::universalBinaries, "Universal Binaries (3)", true},
        {Category::universalBinaries, "my universal binary", true},
        {Category::universalBinaries, "\u901A\u7528\u4E8C\u8FDB\u5236 12", true},
        {Category::universalBinaries, "Binaries", false},
        {Category::systemJunk, "", false},
    };
    for (const auto& c : cases) {
        // The quotes make leading and trailing blanks visible when a case fails.
        EXPECT_EQ(matchesRootNodeName(c.category, c.name), c.matches)
            << title(c.category) << " / '" << c.name << "'";
    }
}

TEST(JunkVocabulary, CategoriesAndSortOrdersInDeclarationOrderWithTheirTexts) {
    ASSERT_EQ(allJunkCleanupManagerCategories().size(), 5u);
    EXPECT_EQ(title(Category::trashBins), "Trash");
    EXPECT_EQ(title(Category::xcodeJunk), "Xcode Junk");
    // Only one word is looked for, so the rest of the sentence can be reworded freely.
    EXPECT_NE(subtitle(Category::universalBinaries).find("rollback"), std::string::npos);
    EXPECT_EQ(rawValue(JunkManagerSortOrder::selected), "selected");
    EXPECT_EQ(title(JunkManagerSortOrder::size), "Size");
    EXPECT_EQ(JunkCleanupState::scanning("/a").description(), "scanning(/a)");
    // The text inside a state takes part in equality, so a new path or message counts as a
    // different state even when the kind is the same.
    EXPECT_NE(JunkCleanupState::failed("x"), JunkCleanupState::failed("y"));
    EXPECT_NE(JunkCleanupState::scanning("/a"), JunkCleanupState::scanning("/b"));
}

// Keeps the list's order, so a comparison checks the sequence as well as the contents.
std::vector<std::string> names(const ScanNodeList& nodes) {
    std::vector<std::string> out;
    for (const auto& node : nodes)
        out.push_back(node->name());
    return out;
}

TEST(JunkVocabulary, SortsInFinderOrderAndKeepsTiesInInputOrder) {
    struct Case {
        JunkManagerSortOrder order;
        std::vector<std::pair<std::string, std::int64_t>> input;  // name, size
        // May be shorter than input; nodes beyond its end are unselected.
        std::vector<bool> selected;
        std::vector<std::string> expected;
    };
    // In the first case big leads with 9 bytes, then the tie at 5 goes by name, where digits
    // compare as numbers: A2 comes before a10. Names that differ only in case tie and keep their
    // input order. The selected order ranks by selected bytes, so z with 9 unselected bytes counts
    // as 0 and comes last. When only z is selected it leads with 1 byte, and the others follow by
    // total size, y with 9 before x with 5.
    const std::vector<Case> cases = {
        {JunkManagerSortOrder::size, {{"a10", 5}, {"A2", 5}, {"big", 9}}, {}, {"big", "A2", "a10"}},
        {JunkManagerSortOrder::name,
         {{"b", 1}, {"Log 10", 1}, {"log 2", 1}},
         {},
         {"b", "log 2", "Log 10"}},
        {JunkManagerSortOrder::name,
         {{"same", 1}, {"SAME", 2}, {"Same", 3}},
         {},
         {"same", "SAME", "Same"}},
        {JunkManagerSortOrder::selected,
         {{"x", 5}, {"y", 5}, {"z", 9}},
         {true, true, false},
         {"x", "y", "z"}},
        {JunkManagerSortOrder::selected,
         {{"x", 5}, {"y", 9}, {"z", 1}},
         {false, false, true},
         {"z", "y", "x"}},
        // Runs of equal sizes side by side, and sizes no other node has.
        {JunkManagerSortOrder::size,
         {{"b", 5}, {"d", 3}, {"a", 5}, {"e", 4}, {"c", 3}, {"f", 1}},
         {},
         {"a", "b", "e", "c", "d", "f"}},
        {JunkManagerSortOrder::size, {{"z", 1}, {"y", 2}, {"x", 3}}, {}, {"x", "y", "z"}},
        {JunkManagerSortOrder::size, {}, {}, {}},
        {JunkManagerSortOrder::name, {{"only", 1}}, {}, {"only"}},
    };
    for (const auto& c : cases) {
        ScanNodeList nodes;
        for (std::size_t i = 0; i < c.input.size(); ++i) {
            const bool selected = i < c.selected.size() ? c.selected[i] : false;
            nodes.push_back(junkLeaf(c.input[i].first, c.input[i].second, selected));
        }
        // Sorts the list in place.
        sortNodes(nodes, c.order);
        EXPECT_EQ(names(nodes), c.expected) << rawValue(c.order);
    }
}

// A list long enough that its names are keyed in several pieces and its order is applied
// in long cycles sorts exactly as one comparison at a time would, ties kept in place.
TEST(JunkVocabulary, LongListSortsAsPairwiseComparisonDoes) {
    ScanNodeList nodes;
    for (int i = 0; i < 10000; ++i) {
        // 7919 and 2500 share no factor, so n takes all 2500 values before it repeats: 0, 419, 838
        // and so on. Nodes 0 and 2500 both get number 0 but different prefixes, "Cache" and
        // "cache", which makes a tie by case. Shared sizes run from 4096 to 151552, so the single
        // sizes from 1000000 up cannot collide with them.
        const int n = (i * 7919) % 2500;
        // Names in letter case and accent variants that tie or collate apart from
        // their bytes, sizes with many ties.
        const std::string name = std::string(i % 3 == 0   ? "Cache "
                                             : i % 3 == 1 ? "cache "
                                                          : "Caché ") +
                                 std::to_string(n) + (i % 5 == 0 ? " Ω" : "");
        // Every seventh size is its own.
        nodes.push_back(junkLeaf(name, i % 7 == 0 ? 1000000 + i : 4096 * (1 + i % 37), i % 4 == 0));
    }
    // Takes the list by value, so the caller's nodes keep their order for the next round.
    const auto reference = [](ScanNodeList list, JunkManagerSortOrder order) {
        // A stable sort is what keeps full ties in input order, the property sortNodes is held to.
        std::stable_sort(list.begin(), list.end(), [order](const auto& a, const auto& b) {
            // The leading key, larger first. The name order gives every node 0, so it falls
            // through to the name comparison.
            const auto first = [order](const ScanNode& node) {
                return order == JunkManagerSortOrder::selected ? selectedBytes(node)
                       : order == JunkManagerSortOrder::size   ? node.totalSize()
                                                               : 0;
            };
            if (first(*a) != first(*b))
                return first(*a) > first(*b);
            // The selected order ends here: nodes equal in selected and total bytes stay in input
            // order and are never compared by name.
            if (order == JunkManagerSortOrder::selected)
                return a->totalSize() > b->totalSize();
            // Decides the name order and the ties of the size order. It has to be strictly less
            // than zero, since a comparison that calls equal names smaller breaks the sort.
            return platform::finderCompare(a->name(), b->name()) < 0;
        });
        return list;
    };
    for (const auto order :
         {JunkManagerSortOrder::size, JunkManagerSortOrder::name, JunkManagerSortOrder::selected}) {
        // A fresh copy for each order, so both sorts start from the same input and their ties can
        // be compared.
        ScanNodeList sorted = nodes;
        sortNodes(sorted, order);
        // A plain truth check, so a failure prints the order's name and not the long lists.
        EXPECT_TRUE(sorted == reference(nodes, order)) << rawValue(order);
    }
}

TEST(JunkNodeQueries, OneLeafDefinitionForCountsSizesAndRemovalTargets) {
    // An empty folder is a leaf: selected, it counts once and shows its real size.
    auto folder = emptyFolder("empty folder", 4096, true);
    auto unselected = junkLeaf("kept", 10, false);
    auto file = junkLeaf("file", 100, true);
    auto group = junkGroup("group", {folder, unselected, file});
    EXPECT_TRUE(isJunkLeaf(*folder));
    // All three children are leaves, the empty folder included. Two are selected, and their bytes
    // are 4096 + 100 = 4196; the 10 of the unselected one stay out.
    EXPECT_EQ(leafCount(*group), 3);
    EXPECT_EQ(selectedLeafCount(*group), 2);
    EXPECT_EQ(selectedBytes(*group), 4196);
    EXPECT_EQ(selectedBytes(*folder), 4096);
    // leafNodes returns selected leaves only, which is why the unselected leaf alone gives an
    // empty list.
    EXPECT_EQ(names(leafNodes(group)), (std::vector<std::string>{"empty folder", "file"}));
    EXPECT_TRUE(leafNodes(unselected).empty());
    EXPECT_TRUE(isAtDefaultSelection(*group));
    // The group holds this same node, so selecting it here moves the whole group away from its
    // default.
    unselected->setIsSelected(true);
    EXPECT_FALSE(isAtDefaultSelection(*group));

    // A leaf whose shown state was written apart from its flag follows the flag alone.
    auto odd = junkLeaf("odd", 7, true);
    // Changes the shown state but not the selection flag. The counts and bytes below still include
    // the leaf.
    odd->setSelectionState(NodeSelectionState::unselected);
    EXPECT_EQ(selectedLeafCount(*odd), 1);
    EXPECT_EQ(leafNodes(odd).size(), 1u);
    EXPECT_EQ(selectedBytes(*odd), 7);
}

// What a removal is handed is exactly what the manager shows as selected: the same
// leaves, the same bytes, whatever mix of folders, empty folders and selections.
TEST(JunkNodeQueries, RemovalTargetsEqualTheSelectedLeaves) {
    // Each seed gives the same tree on every run, so the seed printed with a failed total is
    // enough to rebuild it.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        unsigned state = seed;
        // A small linear congruential generator. Unsigned overflow wraps by definition, and the
        // upper bits are used because the low ones repeat after short cycles.
        const auto next = [&state] {
            state = state * 1103515245u + 12345u;
            return (state >> 16) & 0x7fff;
        };
        ScanNodeList groups;
        for (int g = 0; g < 3; ++g) {
            ScanNodeList children;
            for (int i = 0; i < 4; ++i) {
                const std::string name =
                    "n" + std::to_string(seed) + "-" + std::to_string(g) + "-" + std::to_string(i);
                // Drawn in a statement of its own, before the kind and the size, so the order of
                // the draws is fixed.
                const bool selected = next() % 2 == 0;
                // About a third of the leaves are empty folders of 1000 to 1099 bytes; the rest
                // are files of 0 to 499. A selected file of 0 bytes adds nothing to a sum, so the
                // counts are compared as well.
                if (next() % 3 == 0)
                    children.push_back(emptyFolder(name, 1000 + next() % 100, selected));
                else
                    children.push_back(junkLeaf(name, next() % 500, selected));
            }
            groups.push_back(junkGroup("g" + std::to_string(g), std::move(children)));
        }
        const ScanNodeList leaves = leafNodes(groups);
        const auto targets = selectedFileRemovalTargets(groups);
        // Must stop the test on a mismatch, because the loop below indexes targets by the number
        // of leaves.
        ASSERT_EQ(targets.size(), leaves.size()) << seed;
        std::int64_t shown = 0;
        std::int64_t targeted = 0;
        int shownCount = 0;
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            // Targets come in the same order as the leaves. The path can be dereferenced because
            // both builders give every leaf one.
            EXPECT_EQ(targets[i].path, *leaves[i]->path());
            targeted += targets[i].size;
        }
        for (const auto& group : groups) {
            // Summed through the per-group queries, not from the leaves list, so the totals are
            // reached by a separate route.
            shown += selectedBytes(*group);
            shownCount += selectedLeafCount(*group);
        }
        EXPECT_EQ(targeted, shown) << seed;
        EXPECT_EQ(static_cast<int>(targets.size()), shownCount) << seed;
    }
}

TEST(JunkNodeQueries, RuntimesPathlessLeavesAndUniversalBinariesNeverBecomeFileTargets) {
    // Selected, but it has a runtime id and no path, so it belongs to the runtime targets alone.
    auto runtime = makeScanNode(
        {.name = "iOS 17", .size = 5, .isDefaultSelected = true, .simctlRuntimeID = "rt-1"});
    // Built directly because junkLeaf would fill in a path. With neither a path nor a runtime id,
    // it appears in none of the three target lists.
    auto pathless = makeScanNode({.name = "no path", .size = 5, .isDefaultSelected = true});
    // It has a path like any file; its category is what keeps it out of the file targets.
    auto binary =
        junkLeaf("Tool", 50, true, std::string("/Applications/Tool.app/Contents/MacOS/Tool"),
                 "Universal Binaries");
    auto file = junkLeaf("file", 1, true);
    const ScanNodeList nodes = {junkGroup("g", {runtime, pathless, binary, file})};
    const auto files = selectedFileRemovalTargets(nodes);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].displayName, "file");
    const auto runtimes = selectedSimulatorRuntimeTargets(nodes);
    ASSERT_EQ(runtimes.size(), 1u);
    EXPECT_EQ(runtimes[0].runtimeID, "rt-1");
    const auto binaries = selectedUniversalBinaryTargets(nodes);
    ASSERT_EQ(binaries.size(), 1u);
    // The app is the part of the binary's path up to and including ".app", while the full path is
    // kept beside it.
    EXPECT_EQ(binaries[0].appPath, "/Applications/Tool.app");
    EXPECT_EQ(binaries[0].binaryPath, "/Applications/Tool.app/Contents/MacOS/Tool");
    EXPECT_EQ(binaries[0].appName, "Tool");
}

TEST(JunkVocabulary, TheScanRecordHasTheStoreSchemaFields) {
    const ModelSchema schema = scanResultSchema();
    ASSERT_EQ(schema.entities.size(), 1u);
    std::vector<std::string> fields;
    for (const auto& property : schema.entities[0].properties)
        fields.push_back(property.name);
    // The comparison is ordered, so moving a field fails it just as adding, dropping or renaming
    // one does.
    EXPECT_EQ(fields, (std::vector<std::string>{"id", "path", "fileName", "fileSize", "fileType",
                                                "discoveryDate"}));
    ScanResult record;
    record.fileSize = 3;
    // Needs an equality operator on the record, and shows that a record equals itself.
    EXPECT_EQ(record, record);
    EXPECT_EQ(schema.majorVersion, 1);
}

}  // namespace
}  // namespace brivane
