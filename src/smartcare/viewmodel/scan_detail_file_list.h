// The rules of the scan detail's three panes: which group and category are chosen (by
// node id, so two groups of one name stay apart), the file pane's search and order, and
// the selection menu's edits of a whole category.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/scan_detail_vocabulary.h"
#include "clutter/viewmodel/clutter_vocabulary.h"
#include "platform/core/uuid.h"
#include "scan/scan_engine_result.h"
#include "scan/scan_node.h"

namespace brivane {

// The groups and category the screen shows.
struct ScanDetailNavigation {
    std::optional<platform::Uuid> groupID;
    std::optional<platform::Uuid> categoryID;

    // The group and its first child (none without children).
    static ScanDetailNavigation choosingGroup(const ScanNode& group);
    // On appear: the first group when nothing is chosen yet; otherwise unchanged.
    ScanDetailNavigation appearing(const ScanNodeList& groups) const;
    // Another module: its first group, or nothing.
    static ScanDetailNavigation forModule(const ScanNodeList& groups);

    ScanNodePtr group(const ScanNodeList& groups) const;
    // Among the chosen group's children.
    ScanNodePtr category(const ScanNodeList& groups) const;
    bool operator==(const ScanDetailNavigation&) const = default;
};

// The bottom bar's figure: the selected bytes of every group; 0 without a result.
std::int64_t scanDetailSelectedSize(const std::optional<ScanEngineResult>& result);

// Whether `a` is listed before `b`: by total size with the name as tie-break, or by name
// alone, the whole order reversed for descending.
bool scanDetailFileOrder(const ScanNode& a, const ScanNode& b, ScanDetailSortOrder order,
                         ClutterSortDirection direction);

// The name or path holds `query` (case-insensitively), or a node below does.
bool nodeMatchesSearch(const ScanNode& node, std::string_view query);

// The category's children that match the trimmed search, in scanDetailFileOrder; a name's
// key is worked out at most once per call, so a long list sorts in n log n compares of
// bytes. Empty without a category or without a children list.
ScanNodeList scanDetailFileRows(const ScanNodePtr& category, std::string_view searchText,
                                ScanDetailSortOrder order, ClutterSortDirection direction);

// Select All and Deselect All: the whole subtree (hidden rows too), the ancestors
// recomputed, the change posted.
void setSelectionInScope(ScanNode& node, bool selected);

// A menu item's text: "✓ " before the current value's label.
std::string checkedMenuLabel(const std::string& label, bool isCurrent);

}  // namespace brivane
