// The file table's rows over a findings tree: the first level is the list it is shown,
// kept by a filter and put in an order of the caller's; below it each row's children in
// the tree's own order, loaded when the row is expanded and dropped when it collapses.
// A row's check is its node's three-state selection, and setting it toggles the node.
// The junk manager shows the children of its focused node under its search and sort;
// the Smart Care scan detail shows its own list under its own.
#pragma once

#include <functional>
#include <unordered_set>

#include "platform/observe/tree_model.h"
#include "scan/scan_node.h"

namespace brivane {

// How a list of nodes becomes the first level: the nodes `keep` accepts (all without
// one), put in order by `order` (the given order without one).
struct JunkFileTableArrangement {
    std::function<bool(const ScanNode&)> keep;
    std::function<void(ScanNodeList&)> order;
};

class JunkFileTableModel final : public platform::TreeModel<ScanNodePtr> {
  public:
    // Replaces every row with the arranged nodes, all collapsed: one reset.
    void show(const ScanNodeList& nodes, const JunkFileTableArrangement& arrangement = {});
    const ScanNodeList& firstLevel() const { return firstLevel_; }

    const ScanNode* nodeAt(platform::RowId row) const;
    bool isExpandable(platform::RowId row) const;
    bool isLoaded(platform::RowId row) const { return loaded_.count(row) != 0; }
    // Inserts the row's children (tree order) unless they are there; false for a row
    // without children.
    bool loadChildren(platform::RowId row);
    // Removes them again, with everything loaded below them.
    void unloadChildren(platform::RowId row);
    // Every loaded row's check may have changed.
    void announceSelectionChange();

    bool setCheck(platform::RowId row, int column, platform::RowCheckState state) override;

  protected:
    platform::RowCell describe(const ScanNodePtr& node, int column) const override;
    bool describesCheckable(const ScanNodePtr&, int) const override { return true; }

  private:
    void forgetLoaded(platform::RowId row);

    ScanNodeList firstLevel_;
    std::unordered_set<platform::RowId> loaded_;
};

}  // namespace brivane
