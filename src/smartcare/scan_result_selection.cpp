/*
 * Answers what is selected in a scan result, for flat items and for an edited tree. Without root
 * nodes the items' default flags decide; with them, the selected leaves are collected and matched
 * to items by standardised path. The list, the size, the Trash figures and the left-out URLs all
 * follow from that one rule, so a change to the matching must reach both resolveSelectedItems and
 * unselectedItemURLs.
 */
#include "smartcare/scan_result_selection.h"

#include <set>
#include <string>

#include "platform/core/file_url.h"
#include "platform/core/trace.h"
#include "platform/fs/trash.h"

namespace brivane {
namespace {

// A node with children is judged by its leaves alone; its own selection state is not read. Null
// nodes add nothing.
void collectSelectedLeaves(const ScanNodePtr& node, ScanNodeList& into) {
    if (!node)
        return;
    const auto& children = node->children();
    if (children && !children->empty()) {
        for (const auto& child : *children) {
            collectSelectedLeaves(child, into);
        }
        return;
    }
    if (node->selectionState() != NodeSelectionState::unselected) {
        into.push_back(node);
    }
}

// collectSelectedLeaves without the list: a summary of a long category counts its
// selection on every change.
std::size_t countSelectedLeaves(const ScanNode& node) {
    // Must keep the same leaf test as collectSelectedLeaves, or the count no longer fits the list.
    const auto& children = node.children();
    if (!children || children->empty())
        return node.selectionState() != NodeSelectionState::unselected ? 1 : 0;
    std::size_t count = 0;
    for (const auto& child : *children) {
        if (child)
            count += countSelectedLeaves(*child);
    }
    return count;
}

std::vector<ScanItem> defaultSelected(const std::vector<ScanItem>& items) {
    std::vector<ScanItem> selected;
    for (const auto& item : items) {
        if (item.isDefaultSelected)
            selected.push_back(item);
    }
    return selected;
}

}  // namespace

ScanNodeList selectedLeaves(const ScanNodePtr& node) {
    ScanNodeList leaves;
    collectSelectedLeaves(node, leaves);
    return leaves;
}

ScanNodeList selectedLeafNodes(const ScanEngineResult& result) {
    ScanNodeList leaves;
    for (const auto& root : result.rootNodes) {
        collectSelectedLeaves(root, leaves);
    }
    return leaves;
}

std::size_t selectedLeafNodeCount(const ScanEngineResult& result) {
    std::size_t count = 0;
    for (const auto& root : result.rootNodes) {
        if (root)
            count += countSelectedLeaves(*root);
    }
    return count;
}

SelectedItems resolveSelectedItems(const ScanEngineResult& result) {
    SelectedItems resolved;
    if (result.rootNodes.empty()) {
        resolved.items = defaultSelected(result.items);
        return resolved;
    }
    // Paths are standardised on both sides, so two spellings of one path still match. Leaves
    // without a path cannot name an item and are passed over.
    std::set<std::string> paths;
    for (const auto& leaf : selectedLeafNodes(result)) {
        if (leaf->path())
            paths.insert(platform::standardizePath(*leaf->path()));
    }
    // Nothing selected, or no selected leaf with a path: this is an empty selection and not a
    // mismatch, so the flag stays false.
    if (paths.empty())
        return resolved;
    for (const auto& item : result.items) {
        if (paths.count(platform::standardizePath(item.url.path())) != 0) {
            resolved.items.push_back(item);
        }
    }
    // Two selected paths and five items, none of them matching, set the flag; with no items at all
    // there was nothing to match.
    resolved.selectionMatchedNoItem = resolved.items.empty() && !result.items.empty();
    return resolved;
}

std::vector<ScanItem> selectedItems(const ScanEngineResult& result) {
    SelectedItems resolved = resolveSelectedItems(result);
    if (resolved.selectionMatchedNoItem) {
        platform::emitTrace(platform::TraceLine("smartcare.selection.mismatch")
                                .add("items", result.items.size())
                                .add("selectedLeaves", selectedLeafNodes(result).size()));
    }
    // A member is not moved implicitly on return, so without std::move the list would be copied.
    return std::move(resolved.items);
}

std::vector<platform::FileURL> unselectedItemURLs(const ScanEngineResult& result) {
    // The counterpart of resolveSelectedItems. With a tree and no match, every item's URL is
    // returned as left out.
    std::set<std::string> chosen;
    if (!result.rootNodes.empty()) {
        for (const auto& leaf : selectedLeafNodes(result)) {
            if (leaf->path())
                chosen.insert(platform::standardizePath(*leaf->path()));
        }
    }
    std::vector<platform::FileURL> urls;
    for (const auto& item : result.items) {
        const bool selected = result.rootNodes.empty()
                                  ? item.isDefaultSelected
                                  : chosen.count(platform::standardizePath(item.url.path())) != 0;
        if (!selected)
            urls.push_back(item.url);
    }
    return urls;
}

std::int64_t selectedSize(const ScanEngineResult& result) {
    // Items come first, even beside a tree, so the size covers what an action would be given. With
    // neither items nor tree the whole total counts as selected.
    if (!result.items.empty()) {
        std::int64_t total = 0;
        for (const auto& item : resolveSelectedItems(result).items)
            total += item.freedBytes();
        return total;
    }
    if (result.rootNodes.empty())
        return result.totalSize;
    std::int64_t total = 0;
    for (const auto& root : result.rootNodes)
        total += root->selectedSize();
    return total;
}

SelectedTrash selectedTrash(const ScanEngineResult& result) {
    SelectedTrash trash;
    for (const ScanItem& item : resolveSelectedItems(result).items) {
        if (platform::isInTrash(item.url.path())) {
            trash.count += 1;
            trash.bytes += item.size;
        }
    }
    return trash;
}

}  // namespace brivane
