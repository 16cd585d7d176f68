// What the clutter manager's panes show, as plain values: the filter pane's rows, the
// groups and the "Show:" entries of the group pane, both "Select:" values, the empty
// state, and the metadata texts of a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "clutter/model/clutter_file_item.h"
#include "clutter/viewmodel/clutter_vocabulary.h"
#include "platform/core/clock.h"
#include "platform/core/file_url.h"

namespace brivane {

// ---- The filter pane

struct ClutterFilterRowData {
    ClutterManagerFilter filter;
    std::string title;
    std::string value;
    bool operator==(const ClutterFilterRowData&) const = default;
};

struct ClutterFilterPaneRows {
    ClutterFilterRowData allFiles;
    ClutterFilterRowData selected;
    std::vector<ClutterFilterRowData> typeRows;  // largest first, at most six
    std::vector<ClutterFilterRowData> sizeRows;  // buckets with bytes only
    std::vector<ClutterFilterRowData> dateRows;
    bool operator==(const ClutterFilterPaneRows&) const = default;
};

// Over the category's whole list in report order; `selectedBytes` is what the category
// has selected.
ClutterFilterPaneRows clutterFilterPaneRows(const std::vector<ClutterFileItem>& items,
                                            std::int64_t selectedBytes, platform::WallTime now);

// "None" with "0 KB": a breakdown with no rows.
ClutterFilterRowData clutterEmptyBreakdownRow();

// ---- Menus

// "✓ " before the current entry, four spaces before the others.
std::string clutterMenuEntryTitle(bool isCurrent, const std::string& label);

struct ClutterMenuEntry {
    std::string title;
    bool isCurrent = false;
    bool operator==(const ClutterMenuEntry&) const = default;
};

// The sort menu: the three orders, then the two directions.
std::vector<ClutterMenuEntry> clutterSortOrderEntries(ClutterSortOrder current);
std::vector<ClutterMenuEntry> clutterSortDirectionEntries(ClutterSortDirection current);

// ---- The group pane

// The first item of each group in list order; with a "Show:" kind other than all in the
// duplicates category, only the groups whose first item is of that kind.
std::vector<ClutterFileItem> visibleGroupRepresentatives(const std::vector<ClutterFileItem>& items,
                                                         ClutterManagerCategory category,
                                                         ClutterDupCategory show);

// The file kind of each group: its first item's, over `items` in order.
std::unordered_map<std::string, ClutterDupCategory> clutterGroupKinds(
    const std::vector<ClutterFileItem>& items);

struct ClutterShowEntry {
    ClutterDupCategory category = ClutterDupCategory::all;
    std::string title;  // "✓ Images (1.2 GB)"
    std::int64_t bytes = 0;
    bool operator==(const ClutterShowEntry&) const = default;
};
// One entry per kind, in order. Each counts what choosing it lists: the items of
// `items` (the list before the "Show:" filter) whose group is of that kind by
// `groupKinds`; all counts everything.
std::vector<ClutterShowEntry> clutterShowEntries(
    const std::vector<const ClutterFileItem*>& items,
    const std::unordered_map<std::string, ClutterDupCategory>& groupKinds,
    ClutterDupCategory current);

// The group pane's "Select:" value: the rule last applied, else "Manual".
std::string bulkSelectionLabel(std::optional<ClutterAutoSelectionRule> lastRule);
// The inspect pane's: the rule last applied, else "All", "Manual" or "None" by how many
// of the group's members are selected.
std::string memberSelectionLabel(std::optional<ClutterAutoSelectionRule> lastRule, int memberCount,
                                 int selectedCount);

// "This scan did not find any <category>."
std::string emptyCategoryMessage(ClutterManagerCategory category);

// ---- Metadata

// "other names remain" for a file that keeps another name (removing this one frees
// nothing), else empty.
std::string otherNamesNote(const ClutterFileItem& item);
// "—" without a date, else the date in the locale's medium style.
std::string metadataDateText(std::optional<platform::WallTime> date);
// The extension in upper case; "File" without one.
std::string clutterFileTypeText(const platform::FileURL& url);
// Whether the file's dimensions are read (jpg, jpeg, png, heic, gif, webp, tiff).
bool readsPixelDimensions(const platform::FileURL& url);
// "4032x3024".
std::string pixelDimensionsText(int width, int height);

}  // namespace brivane
