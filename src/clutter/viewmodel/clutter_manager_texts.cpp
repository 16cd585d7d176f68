/*
 * Turns clutter items, byte totals and current choices into the titles, values and filter rows the
 * panes display. Nothing here holds scan results: each function works from its arguments alone, so
 * a caller must ask again after the list, the selection or the choice changes. The group functions
 * share one rule, that the first item met with a group key decides the kind of the whole group.
 * The "Show:" totals follow it through the map that clutterGroupKinds builds, so the order of the
 * list handed in matters.
 */
#include "clutter/viewmodel/clutter_manager_texts.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "clutter/viewmodel/clutter_selection.h"
#include "platform/text/local_date_format.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"

namespace brivane {

using platform::L;
using platform::Lf;

// Adds up all the totals in one loop, then formats them into rows. The selected bytes are passed
// in because the items don't carry their selection. The same `now` serves every date test, so
// items of one age can't fall into different buckets during a long pass.
ClutterFilterPaneRows clutterFilterPaneRows(const std::vector<ClutterFileItem>& items,
                                            std::int64_t selectedBytes, platform::WallTime now) {
    // One pass over the items for every breakdown: the lists can be long.
    std::int64_t allBytes = 0;
    std::array<std::int64_t, kAllClutterSizeBuckets.size()> sizeTotals{};
    std::array<std::int64_t, kAllClutterDateBuckets.size()> dateTotals{};
    // By type: every label met, even at 0 bytes, largest total first (ties in list order).
    ClutterSizeTotals totals;
    std::unordered_map<std::string, std::size_t> totalOfExtension;  // one look-up per kind
    for (const ClutterFileItem& item : items) {
        allBytes += item.size;
        // Each bucket is tested without stopping at the first match, so an item counts in every
        // bucket that accepts it, and in none if no bucket does.
        for (std::size_t b = 0; b < kAllClutterSizeBuckets.size(); ++b) {
            if (matches(kAllClutterSizeBuckets[b], item))
                sizeTotals[b] += item.size;
        }
        for (std::size_t b = 0; b < kAllClutterDateBuckets.size(); ++b) {
            if (matches(kAllClutterDateBuckets[b], item, now))
                dateTotals[b] += item.size;
        }
        // Maps an extension to its position in `totals`, so the label is built and searched for
        // once per distinct extension instead of once per item. Positions are stored rather than
        // pointers because `totals` may reallocate as it grows.
        auto [known, isNew] = totalOfExtension.try_emplace(item.url.pathExtension());
        if (isNew) {
            const std::string label = fileTypeLabel(item.url);
            const auto same = std::find_if(totals.begin(), totals.end(),
                                           [&](const auto& entry) { return entry.first == label; });
            // When no entry has this label, the position found equals totals.size(), which is
            // exactly where the emplace_back below puts the new entry. Two extensions with one
            // label therefore share a single total.
            known->second = static_cast<std::size_t>(same - totals.begin());
            if (same == totals.end())
                totals.emplace_back(label, 0);
        }
        totals[known->second].second += item.size;
    }

    ClutterFilterPaneRows rows;
    rows.allFiles = {ClutterManagerFilter::all(),
                     L("clutter.manager.filter.all_files", "All Files"), formatByteCount(allBytes)};
    rows.selected = {ClutterManagerFilter::selected(),
                     L("clutter.manager.filter.selected", "Selected"),
                     formatByteCount(selectedBytes)};
    // Sorting has to wait until the loop is done: the positions in `totalOfExtension` no longer
    // fit once entries move.
    sortByTotalDescending(totals);
    // Types beyond the sixth are dropped without a row for the rest, so with nine types the type
    // rows can add up to less than "All Files".
    if (totals.size() > 6)
        totals.resize(6);
    for (const auto& [label, total] : totals)
        rows.typeRows.push_back({ClutterManagerFilter::type(label), label, formatByteCount(total)});
    for (std::size_t b = 0; b < kAllClutterSizeBuckets.size(); ++b) {
        // A bucket whose only matches are empty files has a total of 0 and gets no row.
        if (sizeTotals[b] > 0)
            rows.sizeRows.push_back({ClutterManagerFilter::size(kAllClutterSizeBuckets[b]),
                                     localizedLabel(kAllClutterSizeBuckets[b]),
                                     formatByteCount(sizeTotals[b])});
    }
    for (std::size_t b = 0; b < kAllClutterDateBuckets.size(); ++b) {
        if (dateTotals[b] >= 1)
            rows.dateRows.push_back({ClutterManagerFilter::date(kAllClutterDateBuckets[b]),
                                     localizedLabel(kAllClutterDateBuckets[b]),
                                     formatByteCount(dateTotals[b])});
    }
    return rows;
}

// Carries the all() filter, so choosing this placeholder row narrows nothing.
ClutterFilterRowData clutterEmptyBreakdownRow() {
    return {ClutterManagerFilter::all(), L("common.none_available", "None"), "0 KB"};
}

std::string clutterMenuEntryTitle(bool isCurrent, const std::string& label) {
    return (isCurrent ? "\u2713 " : "    ") + label;
}

// Each entry holds the current state twice, as the mark in the title and as the flag, both from
// the same comparison.
std::vector<ClutterMenuEntry> clutterSortOrderEntries(ClutterSortOrder current) {
    std::vector<ClutterMenuEntry> entries;
    for (ClutterSortOrder order : kAllClutterSortOrders)
        entries.push_back(
            {clutterMenuEntryTitle(order == current, localizedLabel(order)), order == current});
    return entries;
}

std::vector<ClutterMenuEntry> clutterSortDirectionEntries(ClutterSortDirection current) {
    std::vector<ClutterMenuEntry> entries;
    for (ClutterSortDirection direction : kAllClutterSortDirections)
        entries.push_back({clutterMenuEntryTitle(direction == current, localizedLabel(direction)),
                           direction == current});
    return entries;
}

// Keeps a head only when its own kind passes; the kinds of later members are never looked at.
std::vector<ClutterFileItem> visibleGroupRepresentatives(const std::vector<ClutterFileItem>& items,
                                                         ClutterManagerCategory category,
                                                         ClutterDupCategory show) {
    std::vector<ClutterFileItem> heads;
    std::unordered_set<std::string> seen;
    const bool byKind =
        category == ClutterManagerCategory::duplicates && show != ClutterDupCategory::all;
    for (const ClutterFileItem& item : items) {
        // The key is recorded before the kind is tested. If a group's first item is an image and
        // "Show:" asks for another kind, the whole group is left out, and a later member of the
        // asked kind can't step in as its head.
        if (!seen.insert(groupKey(item)).second)
            continue;
        if (!byKind || dupCategory(item) == show)
            heads.push_back(item);
    }
    return heads;
}

std::unordered_map<std::string, ClutterDupCategory> clutterGroupKinds(
    const std::vector<ClutterFileItem>& items) {
    std::unordered_map<std::string, ClutterDupCategory> kinds;
    // try_emplace leaves an existing key alone, so later members don't overwrite the kind set by
    // the first.
    for (const ClutterFileItem& item : items)
        kinds.try_emplace(groupKey(item), dupCategory(item));
    return kinds;
}

// Sums into an array indexed by the enum's value. That needs `all` to be 0 and every other value
// to be below the size of kAllClutterDupCategories; a reordered or extended enum must keep to
// this.
std::vector<ClutterShowEntry> clutterShowEntries(
    const std::vector<const ClutterFileItem*>& items,
    const std::unordered_map<std::string, ClutterDupCategory>& groupKinds,
    ClutterDupCategory current) {
    std::array<std::int64_t, kAllClutterDupCategories.size()> bytes{};
    for (const ClutterFileItem* item : items) {
        bytes[0] += item->size;
        const auto found = groupKinds.find(groupKey(*item));
        // The group's kind goes before the item's own. In a group headed by a 3 MB image, a 2 MB
        // member of another kind still adds to images, giving 5 MB there. An item whose group
        // isn't in the map counts under its own kind.
        const ClutterDupCategory kind =
            found != groupKinds.end() ? found->second : dupCategory(*item);
        bytes[static_cast<std::size_t>(kind)] += item->size;
    }
    std::vector<ClutterShowEntry> entries;
    // Kinds without bytes keep their entry, with a total of 0, so the menu has the same entries
    // whatever the list holds.
    for (ClutterDupCategory category : kAllClutterDupCategories) {
        const std::int64_t total = bytes[static_cast<std::size_t>(category)];
        entries.push_back({category,
                           clutterMenuEntryTitle(category == current, localizedLabel(category)) +
                               " (" + formatByteCount(total) + ")",
                           total});
    }
    return entries;
}

std::string bulkSelectionLabel(std::optional<ClutterAutoSelectionRule> lastRule) {
    if (lastRule && *lastRule != ClutterAutoSelectionRule::none)
        return localizedLabel(*lastRule);
    return L("common.manual", "Manual");
}

// A rule other than none wins over the counts, even if they would say "All". Otherwise, of 3
// members, 3 selected gives "All", 1 gives "Manual" and 0 gives "None"; an empty group also gives
// "None".
std::string memberSelectionLabel(std::optional<ClutterAutoSelectionRule> lastRule, int memberCount,
                                 int selectedCount) {
    if (lastRule && *lastRule != ClutterAutoSelectionRule::none)
        return localizedLabel(*lastRule);
    if (memberCount > 0 && selectedCount > 0)
        return selectedCount >= memberCount ? L("common.all", "All") : L("common.manual", "Manual");
    return L("common.none", "None");
}

std::string emptyCategoryMessage(ClutterManagerCategory category) {
    return Lf("clutter.manager.empty_category", "This scan did not find any %@.", category.title());
}

std::string otherNamesNote(const ClutterFileItem& item) {
    if (!item.hasOtherNames())
        return {};
    return L("clutter.item.other_names_remain", "other names remain");
}

std::string metadataDateText(std::optional<platform::WallTime> date) {
    if (!date)
        return "\u2014";
    // The locale's medium date without a time.
    static const platform::LocalDateFormatter formatter =
        platform::LocalDateFormatter::fromSkeleton("yMMMd");
    return formatter.format(*date);
}

std::string clutterFileTypeText(const platform::FileURL& url) {
    const std::string extension = url.pathExtension();
    if (extension.empty())
        return L("clutter.file_type.generic_file", "File");
    return platform::uppercased(extension);
}

bool readsPixelDimensions(const platform::FileURL& url) {
    static const std::unordered_set<std::string> read = {"jpg", "jpeg", "png", "heic",
                                                         "gif", "webp", "tiff"};
    // Looked up in lower case, so "JPG" and "jpg" are treated alike; entries added to the set must
    // be lower case too.
    return read.contains(lowercasedExtension(url));
}

std::string pixelDimensionsText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace brivane
