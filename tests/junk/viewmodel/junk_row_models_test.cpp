// The manager's node list and file table as rows: what each shows, when it resets, the
// children loaded on expand in tree order, and the check that toggles the node.
#include <gtest/gtest.h>

#include <algorithm>

#include "junk/viewmodel/junk_cleanup_vocabulary.h"
#include "junk/viewmodel/junk_file_table_model.h"
#include "junk/viewmodel/junk_manager_rules.h"
#include "junk/viewmodel/junk_node_list_model.h"
#include "junk_test_support.h"

namespace brivane {
namespace {

using platform::kRootRow;
using platform::RowCheckState;
using testing::junkGroup;
using testing::junkLeaf;

struct RowModelTally {
    int resets = 0;
    int changes = 0;
    std::vector<platform::ScopedConnection> connections;
    explicit RowModelTally(platform::RowModel& model) {
        connections.emplace_back(model.didReset.connect([this] { ++resets; }));
        connections.emplace_back(
            model.rowsChanged.connect([this](const platform::RowRange&) { ++changes; }));
    }
};

std::vector<std::string> rowNames(const platform::RowModel& model, platform::RowId parent) {
    std::vector<std::string> names;
    for (int i = 0; i < model.rowCount(parent); ++i) {
        names.push_back(model.cell(model.childRow(parent, i), 0).text);
    }
    return names;
}

TEST(JunkNodeListModelTest, ResetsOnlyWhenTheNodesChange) {
    const ScanNodeList nodes = {junkLeaf("b", 1), junkLeaf("a", 2, false)};
    JunkNodeListModel model;
    model.enableAudit();
    RowModelTally tally(model);
    model.show(nodes);
    model.show(nodes);
    EXPECT_EQ(tally.resets, 1);
    EXPECT_EQ(rowNames(model, kRootRow), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(model.cell(model.idAt(0), 0).check, RowCheckState::checked);
    EXPECT_EQ(model.cell(model.idAt(1), 0).check, RowCheckState::unchecked);
    // The quick answer a view's layout asks for agrees with the cell.
    EXPECT_EQ(model.isCheckable(model.idAt(1), 0), model.cell(model.idAt(1), 0).checkable);
    EXPECT_FALSE(model.isCheckable(12345, 0));
    model.show({nodes[1], nodes[0]});
    EXPECT_EQ(tally.resets, 2);
    EXPECT_EQ(model.positionOf(nodes[0].get()), 1);
    model.announceSelectionChange();
    EXPECT_EQ(tally.changes, 1);
    EXPECT_EQ(model.checkConsistency(), "");
}

TEST(JunkFileTableModelTest, FirstLevelArrangedChildrenInTreeOrderOnExpand) {
    const auto folder = junkGroup("folder", {junkLeaf("z", 1), junkLeaf("y", 9), junkLeaf("x", 5)});
    const ScanNodeList nodes = {junkLeaf("small", 1), folder, junkLeaf("skip-me", 100)};
    JunkFileTableModel model;
    model.enableAudit();
    JunkFileTableArrangement arrangement;
    arrangement.keep = [](const ScanNode& node) { return node.name() != "skip-me"; };
    arrangement.order = [](ScanNodeList& list) {
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a->totalSize() > b->totalSize();
        });
    };
    model.show(nodes, arrangement);
    ASSERT_EQ(rowNames(model, kRootRow), (std::vector<std::string>{"folder", "small"}));
    const platform::RowId folderRow = model.childRow(kRootRow, 0);
    EXPECT_TRUE(model.isExpandable(folderRow));
    EXPECT_EQ(model.rowCount(folderRow), 0);
    EXPECT_FALSE(model.loadChildren(model.childRow(kRootRow, 1)));
    ASSERT_TRUE(model.loadChildren(folderRow));
    ASSERT_TRUE(model.loadChildren(folderRow));  // once only
    // Below the first level the tree's own order, unsorted and unfiltered.
    EXPECT_EQ(rowNames(model, folderRow), (std::vector<std::string>{"z", "y", "x"}));
    model.unloadChildren(folderRow);
    EXPECT_EQ(model.rowCount(folderRow), 0);
    EXPECT_FALSE(model.isLoaded(folderRow));
    EXPECT_EQ(model.checkConsistency(), "");
}

// Whether a row can be expanded follows the node shown at its position, whatever order
// and filter placed it there, on each new first level and below it.
TEST(JunkFileTableModelTest, ExpandableRowsFollowTheirNodesThroughEveryArrangement) {
    const auto nested = junkGroup("nested", {junkLeaf("deep", 1)});
    const ScanNodeList nodes = {
        junkLeaf("leaf", 4),
        testing::emptyFolder("empty folder", 3, true),
        junkGroup("folder", {nested, junkLeaf("file", 2)}),
        junkLeaf("skipped", 8),
        junkGroup("other folder", {junkLeaf("x", 1)}),
    };
    const auto expandable = [](const std::string& name) {
        return name == "folder" || name == "other folder" || name == "nested";
    };
    JunkFileTableArrangement reversed;
    reversed.order = [](ScanNodeList& list) { std::reverse(list.begin(), list.end()); };
    JunkFileTableArrangement filtered;
    filtered.keep = [](const ScanNode& node) { return node.name() != "skipped"; };
    filtered.order = [](ScanNodeList& list) {
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a->name() < b->name(); });
    };
    JunkFileTableModel model;
    model.enableAudit();
    const std::vector<const JunkFileTableArrangement*> arrangements = {nullptr, &reversed,
                                                                       &filtered};
    for (const JunkFileTableArrangement* arrangement : arrangements) {
        if (arrangement != nullptr)
            model.show(nodes, *arrangement);
        else
            model.show(nodes);
        ASSERT_EQ(model.rowCount(kRootRow), arrangement == &filtered ? 4 : 5);
        for (int i = 0; i < model.rowCount(kRootRow); ++i) {
            const platform::RowId row = model.childRow(kRootRow, i);
            const std::string name = model.nodeAt(row)->name();
            EXPECT_EQ(model.isExpandable(row), expandable(name)) << name;
            EXPECT_EQ(model.mayHaveChildren(row), expandable(name)) << name;
            EXPECT_EQ(model.loadChildren(row), expandable(name)) << name;
        }
        // Below the first level: the folder's children answer for their own nodes.
        for (int i = 0; i < model.rowCount(kRootRow); ++i) {
            const platform::RowId row = model.childRow(kRootRow, i);
            if (model.nodeAt(row)->name() != "folder")
                continue;
            ASSERT_EQ(rowNames(model, row), (std::vector<std::string>{"nested", "file"}));
            EXPECT_TRUE(model.isExpandable(model.childRow(row, 0)));
            EXPECT_FALSE(model.isExpandable(model.childRow(row, 1)));
        }
        EXPECT_FALSE(model.isExpandable(kRootRow));
        EXPECT_EQ(model.checkConsistency(), "");
    }
    // An id from before the last show names no row, expandable or not.
    const platform::RowId stale = model.childRow(kRootRow, 0);
    model.show({});
    EXPECT_FALSE(model.isExpandable(stale));
    EXPECT_FALSE(model.mayHaveChildren(stale));
}

// The manager's arrangement leaves runs of equal sizes to be put in name order as their rows
// are read: whichever row is read first, and whatever a view asks of every row as it lays
// them out, each row shows the node the whole sort puts there.
TEST(JunkFileTableModelTest, RowsReadInAnyOrderShowTheSortedList) {
    ScanNodeList nodes;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = std::string(i % 2 ? "Cache " : "cache ") +
                                 std::to_string((i * 7919) % 3000) + (i % 7 == 0 ? " é" : "");
        const std::int64_t size = i % 11 == 0 ? 100000 + i : 4096 * (1 + i % 13);
        // One run of equal sizes mixes folders with files; the others hold files alone.
        if (i % 13 == 5 && i % 3 == 0)
            nodes.push_back(junkGroup(name, {junkLeaf(name + " inner", size)}));
        else
            nodes.push_back(junkLeaf(name, size, i % 4 == 0));
    }
    for (const auto order :
         {JunkManagerSortOrder::size, JunkManagerSortOrder::name, JunkManagerSortOrder::selected}) {
        ScanNodeList expected = nodes;
        sortNodes(expected, order);
        for (const bool backwards : {false, true}) {
            JunkFileTableModel model;
            model.enableAudit();
            model.show(nodes, junkManagerArrangement("", order));
            const int count = model.rowCount(kRootRow);
            ASSERT_EQ(count, static_cast<int>(expected.size()));
            // What a view asks of every row as it lays them out.
            for (int i = 0; i < count; ++i) {
                const platform::RowId row = model.childRow(kRootRow, i);
                EXPECT_TRUE(model.isCheckable(row, 0));
                EXPECT_EQ(model.isExpandable(row),
                          expected[static_cast<std::size_t>(i)]->children().has_value())
                    << i;
            }
            for (int k = 0; k < count; ++k) {
                const int i = backwards ? count - 1 - k : (k * 7) % count;
                EXPECT_EQ(model.nodeAt(model.childRow(kRootRow, i)),
                          expected[static_cast<std::size_t>(i)].get())
                    << rawValue(order) << " row " << i;
            }
            EXPECT_TRUE(model.firstLevel() == expected) << rawValue(order);
            EXPECT_EQ(model.checkConsistency(), "");
        }
    }
    // The whole list asked for at once is in order too.
    JunkFileTableModel model;
    model.show(nodes, junkManagerArrangement("", JunkManagerSortOrder::size));
    ScanNodeList expected = nodes;
    sortNodes(expected, JunkManagerSortOrder::size);
    EXPECT_TRUE(model.firstLevel() == expected);
}

TEST(JunkFileTableModelTest, NestedRowsGoWithTheirParentAndNoIdComesBack) {
    const auto inner = junkGroup("inner", {junkLeaf("deep", 1)});
    const auto folder = junkGroup("folder", {inner, junkLeaf("file", 2)});
    JunkFileTableModel model;
    model.enableAudit();
    model.show({folder, junkLeaf("other", 3)});
    const platform::RowId folderRow = model.childRow(kRootRow, 0);
    ASSERT_TRUE(model.loadChildren(folderRow));
    const platform::RowId innerRow = model.childRow(folderRow, 0);
    ASSERT_TRUE(model.loadChildren(innerRow));
    const platform::RowId deepRow = model.childRow(innerRow, 0);
    EXPECT_EQ(model.nodeAt(deepRow)->name(), "deep");
    EXPECT_EQ(model.parentRow(deepRow), innerRow);
    EXPECT_EQ(model.rowIndex(model.childRow(folderRow, 1)), 1);
    EXPECT_EQ(model.checkConsistency(), "");
    // Collapsing the folder takes the rows below its children too.
    model.unloadChildren(folderRow);
    EXPECT_FALSE(model.contains(innerRow));
    EXPECT_FALSE(model.contains(deepRow));
    EXPECT_EQ(model.checkConsistency(), "");
    // A new first level has ids of its own: the old rows stay gone.
    const platform::RowId otherRow = model.childRow(kRootRow, 1);
    model.show({folder});
    EXPECT_FALSE(model.contains(otherRow));
    EXPECT_NE(model.childRow(kRootRow, 0), folderRow);
    EXPECT_EQ(model.nodeAt(model.childRow(kRootRow, 0)), folder.get());
    EXPECT_EQ(model.rowIndex(otherRow), -1);
    EXPECT_EQ(model.checkConsistency(), "");
}

TEST(JunkFileTableModelTest, CheckFollowsTheTreeAndSettingItToggles) {
    const auto folder = junkGroup("folder", {junkLeaf("a", 1, true), junkLeaf("b", 1, false)});
    JunkFileTableModel model;
    model.enableAudit();
    model.show({folder});
    RowModelTally tally(model);
    const platform::RowId row = model.childRow(kRootRow, 0);
    model.loadChildren(row);
    EXPECT_EQ(model.cell(row, 0).check, RowCheckState::mixed);
    EXPECT_EQ(model.isCheckable(row, 0), model.cell(row, 0).checkable);
    // Mixed selects everything, selected clears everything, whatever state is asked for.
    ASSERT_TRUE(model.setCheck(row, 0, RowCheckState::unchecked));
    EXPECT_EQ(folder->selectionState(), NodeSelectionState::selected);
    EXPECT_EQ(model.cell(model.childRow(row, 1), 0).check, RowCheckState::checked);
    ASSERT_TRUE(model.setCheck(model.childRow(row, 0), 0, RowCheckState::checked));
    EXPECT_EQ(folder->selectionState(), NodeSelectionState::mixed);
    model.announceSelectionChange();
    EXPECT_EQ(tally.changes, 2);  // the first level and the loaded folder
    EXPECT_FALSE(model.setCheck(9999, 0, RowCheckState::checked));
    EXPECT_EQ(model.checkConsistency(), "");
}

}  // namespace
}  // namespace brivane
