// The junk manager's rules as plain functions: the combined check of a list of nodes, a
// node's safety tier and selection mode, the search that keeps a node when it or
// anything below it matches, the node list and the file table's first level, the
// descriptions chosen from a node's name, the two bulk edits of the Select menus, and
// the footer's texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "junk/viewmodel/junk_cleanup_vocabulary.h"
#include "junk/viewmodel/junk_file_table_model.h"
#include "junk/viewmodel/junk_review_texts.h"
#include "junk/viewmodel/junk_safety_tier.h"
#include "scan/scan_node.h"

namespace brivane {

// Empty gives unselected; all selected gives selected; all unselected gives unselected;
// any other mixture mixed.
NodeSelectionState combinedSelectionState(const ScanNodeList& nodes);

// For universal binaries always confirm; for Xcode by the name's words; others caution.
JunkSafetyTier safetyTierForNode(std::string_view name, JunkCleanupManagerCategory category);
bool showsSafetyBadge(JunkCleanupManagerCategory category);

enum class JunkSelectionMode { smartDefault, all, none, manual };
JunkSelectionMode junkSelectionMode(const ScanNode& node);
std::string title(JunkSelectionMode mode);
std::string detailText(JunkSelectionMode mode);
// Whether "Restore Recommended" is offered: something below differs from or lacks a
// default selection.
bool offersRestoreRecommended(const ScanNode& node);

// The search text trimmed at both ends and lower-cased; empty filters nothing.
std::string junkSearchQuery(std::string_view searchText);
// Name, category text or path contains the (lower-case) query, or any descendant does.
bool nodeMatchesQuery(const ScanNode& node, std::string_view query);
// Sorted by the order (stable), then filtered by the query; the input is not changed.
ScanNodeList filteredSortedChildren(const ScanNodeList& nodes, std::string_view query,
                                    JunkManagerSortOrder order);
// The file table's first level by the same rule.
JunkFileTableArrangement junkManagerArrangement(std::string query, JunkManagerSortOrder order);

std::optional<std::string> xcodeJunkDescription(std::string_view name);
std::string junkDetailDescription(std::string_view name, JunkCleanupManagerCategory category);

// Leaves back to their defaults, the ancestors recomputed, the change announced.
void restoreRecommendedSelection(ScanNode& node);
// The node and everything below unselected, the ancestors recomputed, announced.
void clearSelection(ScanNode& node);

// The node list's section label, where the category has one.
std::optional<std::string> nodeListSectionLabel(JunkCleanupManagerCategory category);
std::string emptyCategoryMessage(JunkCleanupManagerCategory category);
std::string noMatchingFilesMessage();

// ---- footer ----

struct JunkManagerFooter {
    std::string selectedText;
    std::string totalText;
    // "Empties the Trash: 6 items, 381 KB" while the selection takes Trash contents.
    std::optional<std::string> trashText;
    std::string buttonTitle;
    bool buttonEnabled = false;
    bool operator==(const JunkManagerFooter&) const = default;
};
std::string removeButtonTitle(bool showsCategoryRail, JunkCleanupManagerCategory category);
JunkManagerFooter junkManagerFooter(int selectedCount, std::int64_t selectedSize, int totalCount,
                                    std::int64_t totalSize, bool showsCategoryRail,
                                    JunkCleanupManagerCategory category,
                                    const std::optional<std::string>& completionTitle,
                                    JunkTrashShare selectedTrash = {});

// The footer's figures over a list of trees in one walk: the leaves (nodes without
// children), the selected ones, and their selected bytes summed per tree (saturating
// within a tree). How a leaf counts its bytes follows the query the figure stands for:
// `ownSize` as `ScanNode::selectedSize` (a node with an empty child list counts none),
// `leafTotal` as `selectedBytes` (a selected leaf counts its whole size).
enum class JunkSelectedBytes { ownSize, leafTotal };
struct JunkFooterFigures {
    int leaves = 0;
    int selectedLeaves = 0;
    std::int64_t selectedSize = 0;
    bool operator==(const JunkFooterFigures&) const = default;
};
JunkFooterFigures junkFooterFigures(const ScanNodeList& roots, JunkSelectedBytes bytes);

// The active name of a backup operation on a receipt: "App · binary", or "Processing
// backup" when the receipt is not listed.
std::string backupOperationName(const std::vector<UniversalBinaryThinningReceipt>& receipts,
                                const platform::Uuid& id);

}  // namespace brivane
