// The file table's rows over a findings tree: the first level is the list it is shown,
// kept by a filter and put in an order of the caller's; below it each row's children in
// the tree's own order, loaded when the row is expanded and dropped when it collapses.
// A row's check is its node's three-state selection, and setting it toggles the node.
// The junk manager shows the children of its focused node under its search and sort;
// the Smart Care scan detail shows its own list under its own. The first level is
// numbered in order and costs nothing beside its list, so 100,000 rows cost one vector.
#pragma once

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/observe/row_model.h"
#include "scan/scan_node.h"

namespace brivane {

// How a list of nodes becomes the first level: the nodes `keep` accepts (all without
// one), put in order by `order` (the given order without one).
struct JunkFileTableArrangement {
    std::function<bool(const ScanNode&)> keep;
    std::function<void(ScanNodeList&)> order;
    // In place of `order`, for a long list of which a screen is read at a time: puts the
    // nodes in order but for the runs [first, second) it returns, and `finishRun` puts
    // one run in order, which the table does as a row of it is first read.
    std::function<std::vector<std::pair<std::size_t, std::size_t>>(ScanNodeList&)> orderButRuns;
    std::function<void(ScanNodeList::iterator, ScanNodeList::iterator)> finishRun;
};

class JunkFileTableModel final : public platform::RowModel {
  public:
    // Replaces every row with the arranged nodes, all collapsed: one reset. Hand over a
    // list of 100,000 rows rather than copy it: each copy touches every node's count.
    void show(ScanNodeList nodes, const JunkFileTableArrangement& arrangement = {});
    const ScanNodeList& firstLevel() const;

    bool contains(platform::RowId row) const { return nodeAt(row) != nullptr; }
    const ScanNode* nodeAt(platform::RowId row) const;
    bool isExpandable(platform::RowId row) const;
    bool isLoaded(platform::RowId row) const;
    // Inserts the row's children (tree order) unless they are there; false for a row
    // without children.
    bool loadChildren(platform::RowId row);
    // Removes them again, with everything loaded below them.
    void unloadChildren(platform::RowId row);
    // Every loaded row's check may have changed.
    void announceSelectionChange();

    int rowCount(platform::RowId parent) const override;
    platform::RowId childRow(platform::RowId parent, int position) const override;
    platform::RowId parentRow(platform::RowId row) const override;
    int rowIndex(platform::RowId row) const override;
    bool mayHaveChildren(platform::RowId row) const override { return isExpandable(row); }
    platform::RowCell cell(platform::RowId row, int column) const override;
    bool isCheckable(platform::RowId row, int column) const override;
    bool setCheck(platform::RowId row, int column, platform::RowCheckState state) override;

  private:
    // A row below the first level.
    struct Child {
        ScanNode* node = nullptr;  // held by the parent's expansion
        platform::RowId parent = platform::kRootRow;
        int index = 0;
    };
    // A row whose children are loaded.
    struct Expansion {
        std::vector<platform::RowId> children;
        ScanNodeList held;
    };
    bool isFirstLevel(platform::RowId row) const {
        return row >= base_ && row - base_ < firstLevel_.size();
    }
    void drop(platform::RowId row);
    static std::vector<bool> expandableNodes(const ScanNodeList& nodes);
    // Puts the run that holds the first-level position in order, unless it is.
    void finishRunAt(std::size_t position) const;

    // The first level is rows base_ .. base_ + size - 1 in order: no storage of its own.
    // Rows below it and expansions are few, kept by id. A row id is never reused.
    // Runs of the first level still out of order, by position; what a run holds is the
    // arrangement's, so only its order changes as it is finished.
    struct Run {
        std::size_t first = 0;
        std::size_t last = 0;
        bool finished = false;
    };
    mutable ScanNodeList firstLevel_;
    mutable std::vector<Run> runs_;
    std::function<void(ScanNodeList::iterator, ScanNodeList::iterator)> finishRun_;
    std::vector<bool> firstLevelExpandable_;
    platform::RowId base_ = 1;
    platform::RowId nextId_ = 1;
    std::unordered_map<platform::RowId, Child> children_;
    std::unordered_map<platform::RowId, Expansion> expansions_;
};

}  // namespace brivane
