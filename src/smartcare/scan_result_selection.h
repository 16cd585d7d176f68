// What counts as selected in a scan result, for the flat findings and for the tree the
// user edits: the one answer the modules, the clean actions and the detail screens use.
// Read-only; main thread, since the tree's selection lives there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/scan_engine_result.h"
#include "scan/scan_node.h"

namespace brivane {

// The selected leaves at and below the node, in tree order. A node with an empty
// children list is a leaf.
ScanNodeList selectedLeaves(const ScanNodePtr& node);
ScanNodeList selectedLeafNodes(const ScanEngineResult& result);
// How many selectedLeafNodes there are.
std::size_t selectedLeafNodeCount(const ScanEngineResult& result);

struct SelectedItems {
    std::vector<ScanItem> items;
    // The tree has selected leaves, but none names an item: nothing is taken then, not
    // the default selection, since the items may be removed for good.
    bool selectionMatchedNoItem = false;
};

// Without a tree: the default-selected items. With one: the items whose standardised
// path is a selected leaf's, in item order.
SelectedItems resolveSelectedItems(const ScanEngineResult& result);
// The same items; a mismatch is written to the trace.
std::vector<ScanItem> selectedItems(const ScanEngineResult& result);
std::int64_t selectedSize(const ScanEngineResult& result);
// The selected items that lie in a Trash: a junk clean deletes them for good.
struct SelectedTrash {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    bool operator==(const SelectedTrash&) const = default;
};
SelectedTrash selectedTrash(const ScanEngineResult& result);
// The items the user left out (without a tree: those not selected by default). A removal
// keeps them even where a selected folder holds them.
std::vector<platform::FileURL> unselectedItemURLs(const ScanEngineResult& result);

}  // namespace brivane
