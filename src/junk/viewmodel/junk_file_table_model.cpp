#include "junk/viewmodel/junk_file_table_model.h"

#include "junk/viewmodel/junk_node_list_model.h"

namespace brivane {

void JunkFileTableModel::show(const ScanNodeList& nodes,
                              const JunkFileTableArrangement& arrangement) {
    ScanNodeList kept;
    if (arrangement.keep) {
        kept.reserve(nodes.size());
        for (const auto& node : nodes) {
            if (arrangement.keep(*node)) {
                kept.push_back(node);
            }
        }
    } else {
        kept = nodes;
    }
    if (arrangement.order) {
        arrangement.order(kept);
    }
    firstLevel_ = kept;
    loaded_.clear();
    rebuild([&] { insert(platform::kRootRow, 0, std::move(kept)); });
}

const ScanNode* JunkFileTableModel::nodeAt(platform::RowId row) const {
    return contains(row) ? value(row).get() : nullptr;
}

bool JunkFileTableModel::isExpandable(platform::RowId row) const {
    const ScanNode* node = nodeAt(row);
    return node != nullptr && node->children() && !node->children()->empty();
}

bool JunkFileTableModel::loadChildren(platform::RowId row) {
    if (!isExpandable(row)) {
        return false;
    }
    if (!isLoaded(row)) {
        loaded_.insert(row);
        insert(row, 0, *value(row)->children());
    }
    return true;
}

void JunkFileTableModel::unloadChildren(platform::RowId row) {
    if (!isLoaded(row)) {
        return;
    }
    forgetLoaded(row);
    remove(row, 0, rowCount(row));
}

void JunkFileTableModel::forgetLoaded(platform::RowId row) {
    loaded_.erase(row);
    for (platform::RowId child : children(row)) {
        if (isLoaded(child)) {
            forgetLoaded(child);
        }
    }
}

void JunkFileTableModel::announceSelectionChange() {
    const int top = rowCount(platform::kRootRow);
    if (top > 0) {
        announceRowsChanged(platform::kRootRow, 0, top - 1);
    }
    for (platform::RowId row : loaded_) {
        const int count = rowCount(row);
        if (count > 0) {
            announceRowsChanged(row, 0, count - 1);
        }
    }
}

bool JunkFileTableModel::setCheck(platform::RowId row, int, platform::RowCheckState) {
    if (!contains(row)) {
        return false;
    }
    // The tree decides the new state: a fully selected node clears, anything else selects.
    value(row)->toggleSelection();
    return true;
}

platform::RowCell JunkFileTableModel::describe(const ScanNodePtr& node, int) const {
    return nodeRowCell(*node);
}

}  // namespace brivane
