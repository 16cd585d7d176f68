/*
 * Carries candidate folders from pattern to finding: expand, check existence and protection,
 * measure, describe, and finally drop repeated paths. Tasks supply only their candidate list, and
 * the base task passes it on with its own time budget and adapter. The cheap checks come before
 * the measurement, and cancellation is tested around every step that may take long. Cancelling
 * ends the scan by an exception, so no partial list is returned.
 */
#include "junk/scan/junk_directory_candidate_scan.h"

#include <unordered_set>

#include "junk/scan/junk_scan_support.h"
#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "scan/file_size.h"
#include "scan/scan_predicates.h"

namespace brivane {

std::vector<std::string> expandPathPattern(std::string_view path) {
    return expandGlobPattern(path);
}

std::vector<ScanItem> uniqueItemsByStandardizedPath(std::vector<ScanItem> items) {
    std::unordered_set<std::string> seen;
    std::vector<ScanItem> unique;
    unique.reserve(items.size());
    for (ScanItem& item : items) {
        // FileURL keeps its path standardised.
        if (seen.insert(item.url.path()).second)
            unique.push_back(std::move(item));
    }
    return unique;
}

std::vector<ScanItem> scanJunkDirectoryCandidates(
    const std::vector<JunkDirectoryCandidate>& candidates, const ScanProgress& progress,
    std::chrono::milliseconds timeBudget, FilesystemAdapter& adapter) {
    const auto& knowledgeBase = *KnowledgeBasePredicate::defaultInstance();
    std::vector<ScanItem> items;
    for (const JunkDirectoryCandidate& candidate : candidates) {
        throwIfScanCancelled();
        for (const std::string& expanded : expandPathPattern(candidate.path)) {
            throwIfScanCancelled();
            const std::string path = platform::expandingTilde(expanded);
            if (!directoryExists(path))
                continue;
            const platform::FileURL url(path, true);
            // Protection is judged on the actual folder after expansion, so one match of a pattern
            // can be rejected while its siblings are kept.
            if (!candidate.bypassWhitelist &&
                knowledgeBase.evaluate(url) == PredicateResult::reject)
                continue;
            if (progress)
                progress(path);
            // The deadline is set anew for each folder. A pattern that matches three folders may
            // therefore take three times the budget, 30 seconds with the default of 10000 ms.
            const DirectoryMeasurement measurement = adapter.measureSize(
                path, candidate.options, platform::monotonicNow() + timeBudget, progress);
            // A walk stopped by cancellation looks like one stopped by the budget.
            throwIfScanCancelled();
            // This also drops a folder whose measurement ran out of time before any bytes were
            // counted.
            if (measurement.bytes <= 0)
                continue;
            ScanItem item =
                makeJunkItem(path, true, measurement.bytes, candidate.category,
                             regenerableJunkClassification(RemovalReason::qvxAdditionalJunk));
            item.isSizePartial = measurement.timedOut;
            item.subCategory = candidate.subCategory;
            item.isDefaultSelected = isDefaultSelectablePath(path);
            item.displayName = candidate.displayName;
            // A given container replaces the parent folder for every match of the pattern.
            item.containerURL =
                candidate.containerPath
                    ? platform::FileURL(platform::expandingTilde(*candidate.containerPath), true)
                    : url.deletingLastPathComponent();
            items.push_back(std::move(item));
        }
    }
    // Two candidates can match the same folder; the earlier one's category and display name are
    // kept.
    return uniqueItemsByStandardizedPath(std::move(items));
}

std::vector<ScanItem> JunkDirectoryCandidateTask::scan(const ScanProgress& progress) {
    return scanJunkDirectoryCandidates(candidates(), progress, timeBudget_, adapter_);
}

}  // namespace brivane
