/*
 * Turns listed nodes into checkable rows. The rows hold the node pointers, and describe reads name
 * and selection from the live node, so a selection change needs only an announcement, while a
 * different set or order of pointers needs show to reassign the rows.
 */
#include "junk/viewmodel/junk_node_list_model.h"

namespace brivane {

platform::RowCheckState rowCheckState(NodeSelectionState state) {
    switch (state) {
        case NodeSelectionState::unselected:
            return platform::RowCheckState::unchecked;
        case NodeSelectionState::mixed:
            return platform::RowCheckState::mixed;
        case NodeSelectionState::selected:
            return platform::RowCheckState::checked;
    }
    return platform::RowCheckState::unchecked;
}

platform::RowCell nodeRowCell(const ScanNode& node) {
    platform::RowCell cell;
    cell.text = node.name();
    cell.check = rowCheckState(node.selectionState());
    cell.checkable = true;
    return cell;
}

void JunkNodeListModel::show(const ScanNodeList& nodes) {
    bool same = size() == static_cast<int>(nodes.size());
    for (int i = 0; same && i < size(); ++i) {
        same = at(i) == nodes[static_cast<std::size_t>(i)];
    }
    if (!same) {
        assign(nodes);
    }
}

void JunkNodeListModel::announceSelectionChange() {
    // An empty list has no last row: size() - 1 would be -1.
    if (size() > 0) {
        announceRowsChanged(platform::kRootRow, 0, size() - 1);
    }
}

int JunkNodeListModel::positionOf(const ScanNode* node) const {
    for (int i = 0; i < size(); ++i) {
        // Compares addresses, so an equal-looking node from another scan is not found.
        if (at(i).get() == node) {
            return i;
        }
    }
    return -1;
}

platform::RowCell JunkNodeListModel::describe(const ScanNodePtr& node, int) const {
    return nodeRowCell(*node);
}

}  // namespace brivane
