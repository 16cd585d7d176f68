/*
 * Turns shared scan findings into clutter findings and back. On the way in, each finding is copied
 * field by field and given a date read from the file itself, in parallel for long inputs. On the
 * way out, a run's four lists are either flattened into scan findings or merged into one list with
 * each path once. Both go through the lists in the same order, which decides the order of the
 * result and which copy of a repeated path stays.
 */
#include "clutter/model/clutter_file_item.h"

#include <set>

#include "clutter/model/clutter_scan_scope.h"
#include "clutter/model/file_status.h"
#include "clutter/model/hash_combine.h"
#include "platform/dispatch/concurrent_perform.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

ClutterFileItem convert(ClutterFileKind kind, const ScanItem& item) {
    ClutterFileItem result;
    result.id = item.url;
    result.url = item.url;
    result.size = item.size;
    result.linkCount = item.linkCount;
    result.group = item.group;
    result.category = item.category;
    result.kind = kind;
    result.isDefaultSelected = item.isDefaultSelected;
    // An empty sub-category is stored as none, which keeps the rule that the field is never empty;
    // only a non-empty one can mark the item suspicious.
    if (item.subCategory && !item.subCategory->empty()) {
        result.subCategory = item.subCategory;
        result.isSuspicious = item.subCategory->starts_with("s_");
    }
    // One status request per item. A file that is gone or cannot be read still yields an item,
    // only without a date.
    if (const auto status = readFileStatus(item.url.path()))
        result.modifiedAt = status->dates.referenceDate();
    return result;
}

std::string listTitle(ClutterFileKind kind) {
    switch (kind) {
        case ClutterFileKind::largeOld:
            return platform::L("clutter.category.large_old_files.title", "Large & Old Files");
        case ClutterFileKind::duplicate:
            return platform::L("clutter.category.duplicates.title", "Duplicates");
        case ClutterFileKind::similarImage:
            return platform::L("clutter.category.similar_images.title", "Similar Photos");
        case ClutterFileKind::download:
            return platform::L("clutter.category.downloads.title", "Downloads");
    }
    return {};
}

}  // namespace

std::string ClutterFileItem::parentDisplayName() const {
    std::string parent = url.deletingLastPathComponent().path();
    if (parent == "/")
        parent.clear();  // the root's own separator is the one shown
    const std::string home = clutterHomePath();
    // The added slash keeps siblings out: with home /home/u, the folder /home/u2 does not match
    // and is shown in full.
    if (parent == home || parent.starts_with(home + "/"))
        parent = "~" + parent.substr(home.size());
    std::string shown;
    for (const char c : parent) {
        if (c == '/')
            shown += " \u203A ";
        else
            shown += c;
    }
    // For an item directly in the root the parent is empty by now and the loop adds nothing, so
    // the lone separator is returned.
    return parent.empty() ? " \u203A " : shown;
}

std::vector<ClutterFileItem> makeClutterFileItems(ClutterFileKind kind,
                                                  const std::vector<ScanItem>& items) {
    // Sized up front so that each index owns one slot: parallel calls write different elements,
    // and the order matches the input whichever call ends first.
    std::vector<ClutterFileItem> result(items.size());
    if (items.size() <= kClutterSerialConversionLimit) {
        for (std::size_t i = 0; i < items.size(); ++i)
            result[i] = convert(kind, items[i]);
    } else {
        platform::concurrentPerform(items.size(),
                                    [&](std::size_t i) { result[i] = convert(kind, items[i]); });
    }
    return result;
}

std::vector<ScanItem> ClutterScanOutput::scanItems() const {
    std::vector<ScanItem> result;
    const std::string group = platform::L("smart_care.module.clutter.name", "Clutter");
    for (const auto* list : {&largeOldFiles, &duplicates, &similarImages, &downloads}) {
        for (const ClutterFileItem& item : *list) {
            ScanItem scanItem;
            scanItem.url = item.url;
            scanItem.size = item.size;
            scanItem.linkCount = item.linkCount;
            scanItem.group = group;
            scanItem.category = item.category;
            // The title follows the item's kind and takes the place of its own sub-category, which
            // is not carried over.
            scanItem.subCategory = listTitle(item.kind);
            scanItem.isDefaultSelected = item.isDefaultSelected;
            result.push_back(std::move(scanItem));
        }
    }
    return result;
}

std::vector<ClutterFileItem> ClutterScanOutput::uniqueItems() const {
    std::vector<ClutterFileItem> result;
    std::set<std::string> seen;
    for (const auto* list : {&largeOldFiles, &duplicates, &similarImages, &downloads}) {
        for (const ClutterFileItem& item : *list) {
            // A file in both the large and the downloads list is kept once, as the large-file item
            // with that item's kind and sub-category.
            if (seen.insert(item.url.path()).second)
                result.push_back(item);
        }
    }
    return result;
}

}  // namespace brivane

std::size_t std::hash<brivane::ClutterFileItem>::operator()(
    const brivane::ClutterFileItem& item) const noexcept {
    // Takes in every field that the defaulted equality compares, so equal items get equal hashes.
    // A field added to the item can be left out here without breaking that, but not the other way
    // round.
    std::size_t seed = std::hash<brivane::platform::FileURL>{}(item.id);
    const auto mix = [&seed](std::size_t value) { brivane::hashCombine(seed, value); };
    mix(std::hash<brivane::platform::FileURL>{}(item.url));
    mix(std::hash<std::int64_t>{}(item.size));
    // An absent date mixes in a fixed number, so the number of mixing steps is the same for every
    // item.
    mix(item.modifiedAt ? std::hash<std::int64_t>{}(item.modifiedAt->time_since_epoch().count())
                        : 0x5bd1e995u);
    mix(std::hash<std::string>{}(item.group));
    mix(std::hash<std::string>{}(item.category));
    mix(static_cast<std::size_t>(item.kind));
    mix(item.isDefaultSelected ? 1u : 2u);
    mix(item.subCategory ? std::hash<std::string>{}(*item.subCategory) : 0x27d4eb2du);
    mix(item.isSuspicious ? 3u : 4u);
    mix(std::hash<std::uint64_t>{}(item.linkCount));
    return seed;
}
