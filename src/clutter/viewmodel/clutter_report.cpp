/*
 * Builds reports from scan output, derives reduced copies after a removal, and computes what
 * removals free or would wipe out. Files are matched by standardised path, so two spellings of one
 * location count as the same file. Group figures start from groupItemsByKey, and
 * duplicateGroupFreedBytes leaves out one kept copy. groupsLosingEveryCopy instead counts every
 * member, since it lists only groups of which nothing would remain.
 */
#include "clutter/viewmodel/clutter_report.h"

#include <algorithm>
#include <unordered_set>

#include "clutter/duplicates/duplicate_retention_rank.h"
#include "clutter/viewmodel/clutter_selection.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

std::string standardizedPath(const platform::FileURL& url) {
    return platform::standardizePath(url.path());
}

// Keeps the order of the remaining items, on which the first member of each group depends.
std::vector<ClutterFileItem> without(const std::vector<ClutterFileItem>& items,
                                     const std::unordered_set<std::string>& paths) {
    std::vector<ClutterFileItem> kept;
    kept.reserve(items.size());
    for (const ClutterFileItem& item : items) {
        if (!paths.contains(standardizedPath(item.url)))
            kept.push_back(item);
    }
    return kept;
}

}  // namespace

// One shared instance that lives until the program ends, so the reference can be held. Its lists
// are empty and its time is WallTime::min().
const ClutterReport& ClutterReport::empty() {
    static const ClutterReport report;
    return report;
}

ClutterReport ClutterReport::fromOutput(const ClutterScanOutput& output) {
    ClutterReport report;
    report.generatedAt = output.generatedAt;
    report.largeOldFiles = output.largeOldFiles;
    report.duplicates = output.duplicates;
    report.similarImages = output.similarImages;
    report.downloads = output.downloads;
    report.wasTruncated = output.wasTruncated;
    report.reads = output.reads;
    return report;
}

// Returns a reference into this report, good only while the report lives and its list isn't
// changed. Downloads leaves the switch by break, so the function has a return on every path.
const std::vector<ClutterFileItem>& ClutterReport::items(ClutterManagerCategory category) const {
    switch (category.value) {
        case ClutterManagerCategory::Case::largeOldFiles:
            return largeOldFiles;
        case ClutterManagerCategory::Case::duplicates:
            return duplicates;
        case ClutterManagerCategory::Case::similarImages:
            return similarImages;
        case ClutterManagerCategory::Case::downloads:
            break;
    }
    return downloads;
}

// The order of the lists decides which entry survives: a file in both large & old files and
// downloads is returned as the large & old files item, with that item's fields.
std::vector<ClutterFileItem> ClutterReport::allItems() const {
    std::vector<ClutterFileItem> all;
    std::unordered_set<std::string> seen;
    for (const auto* list : {&largeOldFiles, &duplicates, &similarImages, &downloads}) {
        for (const ClutterFileItem& item : *list) {
            if (seen.insert(standardizedPath(item.url)).second)
                all.push_back(item);
        }
    }
    return all;
}

// Adds up full file sizes, not what removal frees: files with other names count here as well.
std::int64_t ClutterReport::totalSize(ClutterManagerCategory category) const {
    std::int64_t total = 0;
    for (const ClutterFileItem& item : items(category))
        total += item.size;
    return total;
}

const platform::FolderTreeWalkResult& ClutterReport::read(ClutterManagerCategory category) const {
    switch (category.value) {
        case ClutterManagerCategory::Case::largeOldFiles:
            return reads.largeOldFiles;
        case ClutterManagerCategory::Case::duplicates:
            return reads.duplicates;
        case ClutterManagerCategory::Case::similarImages:
            return reads.similarImages;
        case ClutterManagerCategory::Case::downloads:
            break;
    }
    return reads.downloads;
}

// The scan's time, truncation flag and read results are carried over, because they describe the
// walk and not what is left of it. The paths are put in a set first so that each item of the four
// lists costs one look-up. A group may be left with a single copy, which duplicateGroupFreedBytes
// then counts as 0.
ClutterReport ClutterReport::removing(const std::set<platform::FileURL>& urls) const {
    const std::vector<std::string> list = standardizedPaths(urls);
    const std::unordered_set<std::string> paths(list.begin(), list.end());
    ClutterReport copy;
    copy.generatedAt = generatedAt;
    copy.wasTruncated = wasTruncated;
    copy.reads = reads;
    copy.largeOldFiles = without(largeOldFiles, paths);
    copy.duplicates = without(duplicates, paths);
    copy.similarImages = without(similarImages, paths);
    copy.downloads = without(downloads, paths);
    return copy;
}

// Sums group by group, as one copy is held back in each; a sum over the flat list couldn't tell
// which copies stay.
std::int64_t ClutterReport::removableDuplicateBytes() const {
    std::int64_t total = 0;
    for (const auto& [key, group] : groupItemsByKey(duplicates)) {
        std::vector<const ClutterFileItem*> members;
        for (const ClutterFileItem& item : group)
            members.push_back(&item);
        total += duplicateGroupFreedBytes(members);
    }
    return total;
}

// Asks retainedDuplicateURL which copy stays and adds up the freed bytes of the others. Three
// copies of 10 MB without other names give 20 MB; if one of the two to be removed has another
// name, 10 MB.
std::int64_t duplicateGroupFreedBytes(const std::vector<const ClutterFileItem*>& group) {
    if (group.size() < 2)
        return 0;
    std::vector<ClutterDuplicateItem> members;
    for (const ClutterFileItem* item : group) {
        // The paths are standardised before the choice, so the kept URL and the members' URLs are
        // compared in the same form.
        const platform::FileURL url(platform::standardizePath(item->url.path()));
        members.push_back(
            ClutterDuplicateItem{url, url, item->size, item->modifiedAt, {}, {}, item->linkCount});
    }
    const platform::FileURL kept = retainedDuplicateURL(members);
    std::int64_t total = 0;
    bool keptSkipped = false;
    for (const ClutterDuplicateItem& member : members) {
        // The flag lets only one member be skipped. Should two entries standardise to the same
        // path, the second is still counted.
        if (!keptSkipped && member.url == kept) {
            keptSkipped = true;
            continue;
        }
        total += member.freedBytes();
    }
    return total;
}

// Reports a group only if all its members are to be removed: with 2 of 3 copies in `removing` it
// isn't listed, with all 3 it is, with a count of 3. Duplicates come before similar images in the
// result.
std::vector<ClutterLastCopyGroup> groupsLosingEveryCopy(
    const ClutterReport& report, const std::set<platform::FileURL>& removing) {
    std::vector<ClutterLastCopyGroup> groups;
    if (removing.empty())
        return groups;
    const std::vector<std::string> list = standardizedPaths(removing);
    const std::unordered_set<std::string> paths(list.begin(), list.end());
    for (const auto* category : {&report.duplicates, &report.similarImages}) {
        for (const auto& [key, members] : groupItemsByKey(*category)) {
            // A copy listed alone is the last one too: an earlier run took the others.
            const bool whole =
                std::all_of(members.begin(), members.end(), [&](const ClutterFileItem& item) {
                    return paths.contains(standardizedPath(item.url));
                });
            if (!whole)
                continue;
            ClutterLastCopyGroup group{
                members.front().url.lastPathComponent(), static_cast<int>(members.size()), 0, {}};
            for (const ClutterFileItem& item : members) {
                // No copy is held back here, unlike in duplicateGroupFreedBytes, so a lone copy
                // adds its own freed bytes instead of 0.
                group.bytes += item.freedBytes();
                group.paths.push_back(standardizedPath(item.url));
            }
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

std::int64_t lastCopyBytes(const std::vector<ClutterLastCopyGroup>& groups) {
    std::int64_t total = 0;
    for (const ClutterLastCopyGroup& group : groups)
        total += group.bytes;
    return total;
}

// Goes through every duplicate group on each call, since the figure isn't stored in the report.
std::string duplicatesFoundSubtitle(const ClutterReport& report) {
    return platform::Lf("clutter.review.duplicates.found_subtitle",
                        "Remove %@ of unneeded file copies to save space.",
                        formatByteCount(report.removableDuplicateBytes()));
}

std::optional<std::string> unreadableFoldersNote(const ClutterReport& report,
                                                 ClutterManagerCategory category) {
    const std::int64_t count = report.read(category).unreadableFolders;
    if (count <= 0)
        return std::nullopt;
    // The count is passed twice: the first picks the singular or plural text, the last fills in
    // %lld. The same wording serves every category.
    return platform::Lpf("clutter.large_old_files.unreadable_folders", count,
                         "%lld folder could not be read; files in it are not listed.",
                         "%lld folders could not be read; files in them are not listed.", count);
}

}  // namespace brivane
