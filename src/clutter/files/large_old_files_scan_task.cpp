/*
 * Walks a scope and lists files that are both large and long unused, sorted into tiers by size on
 * disk, age and, where a tier asks for it, extension. A scan fixes the current time and the
 * smallest size among the tiers, hands the walked entries to makeItem, and sorts the findings at
 * the end. Tiers are tried in order and the first that fits decides the category and the default
 * selection, so their order matters. The walk's own result stays in the task until the next scan.
 */
#include "clutter/files/large_old_files_scan_task.h"

#include "clutter/model/lowercased_name.h"

#include <algorithm>
#include <limits>

#include "clutter/model/clutter_exclusions.h"
#include "clutter/model/clutter_walk.h"
#include "platform/core/trace.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

std::string taskTitle() {
    return platform::L("clutter.category.large_old_files.title", "Large & Old Files");
}

// One text serves as both name and category. Days become seconds, the unit makeItem compares: 180
// days are 15,552,000.
LAOFTier tier(std::string_view key, std::string_view english, std::int64_t minSize, double days,
              bool selected, std::optional<std::set<std::string>> extensions) {
    const std::string text = platform::L(key, english);
    return {text, text, minSize, days * 86'400.0, selected, std::move(extensions)};
}

}  // namespace

// Built on the first call, so the texts are looked up only then. A 200 MB disk image unused for
// 100 days misses the first tier by size and the second by age, and lands in the third, selected;
// at 400 days the second tier takes it, unselected.
const std::vector<LAOFTier>& LAOFTier::defaultTiers() {
    static const std::vector<LAOFTier> tiers = {
        tier("clutter.large_old_files.tier.huge_old", "Very Large Old Files", 1'073'741'824, 180,
             false, std::nullopt),
        tier("clutter.large_old_files.tier.large_old", "Large Old Files", 104'857'600, 365, false,
             std::nullopt),
        tier("clutter.large_old_files.tier.install_artifacts", "Installer Artifacts", 52'428'800,
             90, true, std::set<std::string>{"dmg", "pkg", "zip", "7z", "rar", "iso"}),
    };
    return tiers;
}

LargeOldFilesScanTask::LargeOldFilesScanTask(ClutterScanScope scope,
                                             ClutterCancellationTokenPtr token,
                                             std::vector<LAOFTier> tiers)
    : scope(std::move(scope)), token(std::move(token)), tiers(std::move(tiers)) {}

std::string LargeOldFilesScanTask::name() const {
    return taskTitle();
}

std::optional<ScanItem> LargeOldFilesScanTask::makeItem(const platform::FileURL& url,
                                                        const std::optional<FileStatus>& status,
                                                        platform::WallTime now,
                                                        std::int64_t smallestSize) const {
    if (!status || status->isDirectory || status->isSymbolicLink)
        return std::nullopt;
    const std::int64_t size = status->allocatedSize;
    if (size < smallestSize)
        return std::nullopt;
    // A file without a usable date gets age 0, which falls short of all three default tiers, so an
    // unknown age is not taken for a great one.
    const platform::WallTime reference = status->dates.referenceDate().value_or(now);
    const double age = std::chrono::duration<double>(now - reference).count();
    const std::string extension = lowercasedName(url.pathExtension());
    for (const LAOFTier& candidate : tiers) {
        if (size < candidate.minSize || candidate.minAge > age)
            continue;
        if (candidate.onlyExtensions && !candidate.onlyExtensions->contains(extension))
            continue;
        ScanItem item;
        item.url = url;
        item.size = size;
        item.group = taskTitle();
        item.category = candidate.category;
        item.isDefaultSelected = candidate.isDefaultSelected;
        return item;
    }
    return std::nullopt;
}

std::vector<ScanItem> LargeOldFilesScanTask::scan(const ScanProgress& progress) {
    token->throwIfCancelled();
    // Taken once, so that files are measured against the same moment however long the walk lasts.
    const platform::WallTime now = platform::wallNow();
    // With the default tiers this ends at 52,428,800, the installer tier's size. With no tiers it
    // stays at the maximum and nothing is found.
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    for (const LAOFTier& candidate : tiers)
        smallest = std::min(smallest, candidate.minSize);

    std::vector<ScanItem> findings;
    // Cleared first, so that a missing root does not leave the previous scan's result standing.
    read = {};
    if (directoryExists(scope.root.path())) {
        std::int64_t counted = 0;
        read = walkClutterScope(scope, [&](const ClutterWalkEntry& entry) {
            token->throwIfCancelled();
            // An excluded folder is not entered, so nothing inside it is listed either.
            if (isExcludedFromClutterScan(entry.url))
                return ClutterWalkAction::skipDescendants;
            ++counted;
            // A flat scope reports each entry it counts; a recursive one reports the 50th, the
            // 100th and so on, which keeps the callback from running for every file of a deep
            // tree.
            if (progress && (!scope.recursive || counted % 50 == 0))
                progress(entry.url.path());
            if (auto item = makeItem(entry.url, entry.status, now, smallest))
                findings.push_back(std::move(*item));
            return ClutterWalkAction::proceed;
        });
    }
    // Stable, so files of equal size stay in the order the walk found them.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const ScanItem& a, const ScanItem& b) { return a.size > b.size; });
    platform::emitTrace("clutter.laof.scan scope=" + scope.displayName() +
                        " recursive=" + (scope.recursive ? "true" : "false") +
                        " items=" + std::to_string(findings.size()) +
                        " unreadableFolders=" + std::to_string(read.unreadableFolders) +
                        " end=" + platform::folderTreeWalkEndName(read.end));
    return findings;
}

}  // namespace brivane
