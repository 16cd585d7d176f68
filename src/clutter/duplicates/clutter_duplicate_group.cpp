/*
 * Builds the members of duplicate groups from file status and answers what a cleanup of a group
 * may remove and free. makeDuplicateItem turns a file into an item or rejects it; once items are
 * grouped and retainedItemID is set, retainedItem finds the kept copy, removableItems depends on
 * that answer, and reclaimableBytes sums over removableItems. The rest gives kinds their stored
 * text, groups their localized category and items a hash that agrees with their equality.
 */
#include "clutter/duplicates/clutter_duplicate_group.h"

#include <array>

#include "clutter/model/clutter_scan_scope.h"
#include "clutter/model/file_status.h"
#include "clutter/model/hash_combine.h"
#include "platform/text/localization.h"

namespace brivane {

std::string_view rawValue(ClutterDuplicateKind kind) {
    return kind == ClutterDuplicateKind::exact ? "exact" : "suspicious";
}

// The inverse of rawValue: a text added to one must be added to the other, or a kind written out
// cannot be read back.
std::optional<ClutterDuplicateKind> duplicateKindFromRawValue(std::string_view raw) {
    if (raw == "exact")
        return ClutterDuplicateKind::exact;
    if (raw == "suspicious")
        return ClutterDuplicateKind::suspicious;
    return std::nullopt;
}

std::optional<ClutterDuplicateItem> ClutterDuplicateGroup::retainedItem() const {
    for (const ClutterDuplicateItem& item : items) {
        if (item.id == retainedItemID)
            return item;
    }
    return std::nullopt;
}

std::vector<ClutterDuplicateItem> ClutterDuplicateGroup::removableItems() const {
    std::vector<ClutterDuplicateItem> result;
    if (!retainedItem())
        return result;
    for (const ClutterDuplicateItem& item : items) {
        if (item.id != retainedItemID)
            result.push_back(item);
    }
    return result;
}

// Goes through removableItems, so a group without its kept member yields 0. With a kept copy and
// two others of 8192 bytes each, one of which has a second hard link, the total is 8192.
std::int64_t ClutterDuplicateGroup::reclaimableBytes() const {
    std::int64_t total = 0;
    for (const ClutterDuplicateItem& item : removableItems())
        total += item.freedBytes();
    return total;
}

std::optional<ClutterDuplicateItem> makeDuplicateItem(const platform::FileURL& url) {
    const auto status = readFileStatus(url.path());
    return status ? makeDuplicateItem(url, *status) : std::nullopt;
}

std::optional<ClutterDuplicateItem> makeDuplicateItem(const platform::FileURL& url,
                                                      const FileStatus& status) {
    if (status.isSymbolicLink || !status.isRegularFile)
        return std::nullopt;
    // The test is on allocated space, not on length, so a file that has a length but no blocks of
    // its own is left out as well.
    if (status.allocatedSize <= 0)
        return std::nullopt;
    ClutterDuplicateItem item;
    item.url = platform::FileURL(url.path());
    // Taken from the stored url, not from the argument, so id and url are equal and retainedItemID
    // can be matched against either.
    item.id = item.url;
    item.size = status.allocatedSize;
    item.modifiedAt = status.dates.modifiedAt;
    item.accessedAt = status.dates.accessedAt;
    item.createdAt = status.dates.createdAt;
    item.linkCount = status.linkCount;
    return item;
}

std::string duplicateBucketCategory(const std::vector<ClutterDuplicateItem>& members) {
    struct Row {
        std::string_view suffix;
        std::string_view key;
        std::string_view english;
    };
    static constexpr std::array<Row, 6> rows = {{
        {"/Downloads", "clutter.duplicates.bucket.downloads", "Duplicate Downloads"},
        {"/Desktop", "clutter.duplicates.bucket.desktop", "Desktop Duplicates"},
        {"/Documents", "clutter.duplicates.bucket.documents", "Documents Duplicates"},
        {"/Pictures", "clutter.duplicates.bucket.pictures", "Pictures Duplicates"},
        {"/Movies", "clutter.duplicates.bucket.movies", "Movies Duplicates"},
        {"/Music", "clutter.duplicates.bucket.music", "Music Duplicates"},
    }};
    if (!members.empty()) {
        const std::string home = clutterHomePath();
        // Only the first member decides, so the category depends on the order of the members: a
        // group with copies in Downloads and Documents is named after whichever comes first.
        const std::string& path = members.front().url.path();
        for (const Row& row : rows) {
            if (path.starts_with(home + std::string(row.suffix)))
                return platform::L(row.key, row.english);
        }
    }
    return platform::L("clutter.duplicates.bucket.other", "Duplicate Files");
}

}  // namespace brivane

std::size_t std::hash<brivane::ClutterDuplicateItem>::operator()(
    const brivane::ClutterDuplicateItem& item) const noexcept {
    // Covers the same fields as the defaulted equality. A field added to the item may be left out
    // here at the cost of more collisions, but hashing something equality ignores would break
    // unordered containers.
    std::size_t seed = std::hash<brivane::platform::FileURL>{}(item.id);
    const auto mix = [&seed](std::size_t value) { brivane::hashCombine(seed, value); };
    mix(std::hash<brivane::platform::FileURL>{}(item.url));
    mix(std::hash<std::int64_t>{}(item.size));
    mix(std::hash<std::uint64_t>{}(item.linkCount));
    for (const auto* date : {&item.modifiedAt, &item.accessedAt, &item.createdAt}) {
        mix(date->has_value() ? 1u : 0u);  // an absent date never hashes like a present one
        if (date->has_value())
            mix(std::hash<std::int64_t>{}((*date)->time_since_epoch().count()));
    }
    return seed;
}
