/*
 * Runs the clutter scans one after another and gathers their findings into a single output. The
 * standalone profile looks for downloads, large or old files, exact duplicates and similar images
 * in the given scope; the other profile looks only for exact duplicates in Downloads. The raw
 * lists are then filtered for protected items, converted and sorted by size. scan() wraps the
 * short profile and turns its output into totals, a tree and summary lines.
 */
#include "clutter/engine/clutter_scan_engine.h"

#include <algorithm>

#include "clutter/files/duplicate_downloads_task.h"
#include "clutter/model/cancellation_error.h"
#include "clutter/model/clutter_trace.h"
#include "platform/core/trace.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"
#include "scan/protected_item_filter.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_tree_builder.h"

namespace brivane {

namespace {

std::string flag(bool value) {
    return value ? "true" : "false";
}

// Two separate signals can stop a run: the current scan's cancellation and the run's own token.
// Stopping is by exception, so run() returns no partial output.
void checkpoint(const ClutterCancellationToken& token) {
    if (isCurrentScanCancelled())
        throw CancellationError();
    token.throwIfCancelled();
}

// `extra` is joined on as it is, so it has to bring its own leading space.
void traceStart(const std::string& title, const std::string& extra = {}) {
    platform::emitTrace("clutter.task.start name=" + title + extra);
}

// Only builds the text, so that callers can add their counts before emitting it.
std::string finish(const std::string& title, platform::MonotonicTime started) {
    return "clutter.task.finish name=" + title +
           " elapsed=" + clutterDuration(platform::secondsSince(started));
}

// The stable sort leaves files of equal size in the order they came in.
void sortLargestFirst(std::vector<ClutterFileItem>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.size > b.size; });
}

// Takes `from` by value, so a caller that passes std::move gives up its list and the elements are
// moved, not copied.
template <typename T>
void append(std::vector<T>& to, std::vector<T> from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

ClutterScanEngine::ClutterScanEngine(ClutterScanLimits limits) : limits_(std::move(limits)) {}

std::string ClutterScanEngine::name() const {
    return platform::L("smart_care.module.clutter.name", "Clutter");
}

const std::set<std::string>& ClutterScanEngine::standaloneDownloadExtensions() {
    static const std::set<std::string> extensions = {"dmg", "pkg", "zip", "7z", "rar", "iso"};
    return extensions;
}

// Each task reports its timing and counts, then hands its list to one of four collections. The
// order matters in one place: the exact duplicates must be known before the image scan starts.
// `token` must not be null, as it is dereferenced at once.
ClutterScanOutput ClutterScanEngine::run(ClutterScanProfile profile, const ClutterScanScope& scope,
                                         const ClutterCancellationTokenPtr& token,
                                         const ScanProgress& progress) const {
    const platform::MonotonicTime start = platform::monotonicNow();
    platform::emitTrace("==== clutter.engine.start profile=" + std::string(caseName(profile)) +
                        " scope=" + scope.displayName() + " recursive=" + flag(scope.recursive) +
                        " ====");
    checkpoint(*token);

    std::vector<ScanItem> largeOld, duplicates, similar, downloads;
    bool truncated = false;
    ClutterListReads reads;
    const std::string exactTitle =
        platform::L("clutter.scan_task.exact_duplicates.name", "Exact Duplicates");

    if (profile == ClutterScanProfile::standalone) {
        const DuplicateDownloadsTask downloadsTask(scope, token, standaloneDownloadExtensions());
        traceStart(downloadsTask.name());
        platform::MonotonicTime started = platform::monotonicNow();
        DuplicateDownloadsResult found = downloadsTask.scan(progress, true);
        platform::emitTrace(finish(downloadsTask.name(), started) +
                            " duplicates=" + std::to_string(found.duplicates.size()) +
                            " downloads=" + std::to_string(found.downloads.size()));
        // The trace above has already read the list's size, because this moves the list away.
        append(downloads, std::move(found.downloads));
        reads.downloads = found.read;
        checkpoint(*token);

        LargeOldFilesScanTask largeOldTask(scope, token, limits_.largeOldTiers);
        traceStart(largeOldTask.name());
        started = platform::monotonicNow();
        // Collected before the trace, whose item count is the size of `largeOld`. The task's read
        // report is a member, so it is picked up once the scan is done.
        append(largeOld, largeOldTask.scan(progress));
        reads.largeOldFiles = largeOldTask.read;
        platform::emitTrace(
            finish(largeOldTask.name(), started) + " items=" + std::to_string(largeOld.size()) +
            " unreadableFolders=" + std::to_string(reads.largeOldFiles.unreadableFolders));
        checkpoint(*token);

        const ExactDuplicatesScanTask exactTask(scope, token, limits_.exactDuplicates);
        traceStart(exactTitle);
        started = platform::monotonicNow();
        const ExactDuplicatesResult exact = exactTask.scanGroups(progress);
        truncated = exact.truncated;
        reads.duplicates = exact.read;
        std::vector<ScanItem> exactItems = ExactDuplicatesScanTask::makeScanItems(exact.groups);
        // Holds every member of every exact group, the retained copy included, and goes to the
        // image scan as its exclusion.
        std::set<platform::FileURL> exclusion;
        for (const ClutterDuplicateGroup& group : exact.groups) {
            for (const ClutterDuplicateItem& member : group.items)
                exclusion.insert(member.url);
        }
        platform::emitTrace(
            finish(exactTitle, started) + " items=" + std::to_string(exactItems.size()) +
            " groups=" + std::to_string(exact.groups.size()) +
            " excludedURLs=" + std::to_string(exclusion.size()) + " truncated=" + flag(truncated));
        append(duplicates, std::move(exactItems));
        checkpoint(*token);

        // `exclusion` is moved into the task, so its size had to be traced before this point.
        const SimilarImagesScanTask imagesTask(scope, token, std::move(exclusion),
                                               limits_.similarImages);
        traceStart(imagesTask.name());
        started = platform::monotonicNow();
        // One scan gives two kinds of groups: the similar ones have their own list, while the
        // pixel-identical ones join the exact copies in `duplicates`.
        SimilarImageGroups groups = imagesTask.scanGroups(progress);
        std::vector<ScanItem> similarItems = SimilarImagesScanTask::makeScanItems(groups.similar);
        std::vector<ScanItem> pixelItems =
            SimilarImagesScanTask::makePixelIdenticalScanItems(groups.pixelIdentical);
        platform::emitTrace(finish(imagesTask.name(), started) +
                            " similar=" + std::to_string(similarItems.size()) +
                            " pixelDups=" + std::to_string(pixelItems.size()));
        append(similar, std::move(similarItems));
        append(duplicates, std::move(pixelItems));
        // The pixel-identical copies come from the photos' walk, over the same scope as
        // the exact copies' walk: a folder both missed counts once.
        reads.similarImages = groups.read;
        // Taking the larger value instead of a sum: if the exact walk could not read 3 folders and
        // the photo walk 2, the report says 3, not 5.
        reads.duplicates.end = std::max(reads.duplicates.end, groups.read.end);
        reads.duplicates.unreadableFolders =
            std::max(reads.duplicates.unreadableFolders, groups.read.unreadableFolders);
    } else {
        // This branch searches Downloads whatever `scope` says; the scope passed in appears only
        // in the opening trace. The other three lists stay empty and their reads keep their
        // initial values.
        const ExactDuplicatesScanTask exactTask(ClutterScanScope::downloads(), token,
                                                limits_.exactDuplicates);
        traceStart(exactTitle, " scope=Downloads");
        const platform::MonotonicTime started = platform::monotonicNow();
        const ExactDuplicatesResult exact = exactTask.scanGroups(progress);
        truncated = exact.truncated;
        reads.duplicates = exact.read;
        std::vector<ScanItem> exactItems = ExactDuplicatesScanTask::makeScanItems(exact.groups);
        platform::emitTrace(
            finish(exactTitle, started) + " items=" + std::to_string(exactItems.size()) +
            " groups=" + std::to_string(exact.groups.size()) + " truncated=" + flag(truncated));
        append(duplicates, std::move(exactItems));
    }

    ClutterScanOutput output;
    // Counts list entries, so a file found by two tasks counts twice here, while the afterFilter
    // figure in the closing trace comes from uniqueItems().
    output.totalItemsBeforeFilter = static_cast<std::int64_t>(largeOld.size() + duplicates.size() +
                                                              similar.size() + downloads.size());
    // Filtering comes before the conversion, so the output lists and the size total are built only
    // from items that passed.
    largeOld = filterProtectedScanItems(largeOld);
    duplicates = filterProtectedScanItems(duplicates);
    similar = filterProtectedScanItems(similar);
    downloads = filterProtectedScanItems(downloads);
    // Measured here, so the conversion and sorting below are not part of the reported time.
    output.elapsed = platform::secondsSince(start);
    output.generatedAt = platform::wallNow();
    output.largeOldFiles = makeClutterFileItems(ClutterFileKind::largeOld, largeOld);
    output.duplicates = makeClutterFileItems(ClutterFileKind::duplicate, duplicates);
    output.similarImages = makeClutterFileItems(ClutterFileKind::similarImage, similar);
    output.downloads = makeClutterFileItems(ClutterFileKind::download, downloads);
    // Loops over pointers so that the lists in `output` themselves get sorted, not copies of them.
    for (auto* list :
         {&output.largeOldFiles, &output.duplicates, &output.similarImages, &output.downloads})
        sortLargestFirst(*list);
    // Only the exact duplicates scan sets this; the other tasks do not affect it.
    output.wasTruncated = truncated;
    output.reads = reads;

    // The size is summed over the unique items rather than the four lists, so that a file in more
    // than one list does not add its size again.
    const std::vector<ClutterFileItem> unique = output.uniqueItems();
    std::int64_t uniqueSize = 0;
    for (const ClutterFileItem& item : unique)
        uniqueSize += item.size;
    platform::emitTrace("==== clutter.engine.finish profile=" + std::string(caseName(profile)) +
                        " beforeFilter=" + std::to_string(output.totalItemsBeforeFilter) +
                        " afterFilter=" + std::to_string(unique.size()) +
                        " large=" + std::to_string(output.largeOldFiles.size()) +
                        " duplicates=" + std::to_string(output.duplicates.size()) +
                        " similar=" + std::to_string(output.similarImages.size()) +
                        " downloads=" + std::to_string(output.downloads.size()) +
                        " size=" + formatByteCount(uniqueSize) +
                        " elapsed=" + clutterDuration(output.elapsed) + " ====");
    return output;
}

// Uses the short profile, so the search covers Downloads although the scope given is home. The
// token is made here and not passed back, so a caller has no hold on it; cancelling the current
// scan is what checkpoint() sees.
ScanEngineResult ClutterScanEngine::scan(const ScanProgress& progress) {
    const ClutterScanOutput output = run(ClutterScanProfile::smartCare, ClutterScanScope::home(),
                                         ClutterCancellationToken::make(), progress);
    ScanEngineResult result;
    result.items = output.scanItems();
    // With nothing found, the result goes back with only the summary lines set, and no tree is
    // built.
    if (result.items.empty()) {
        result.summaryLine1 =
            platform::L("clutter.scan_engine.empty.summary", "Downloads Folder Is Tidy");
        result.summaryLine2 =
            platform::L("clutter.scan_engine.empty.status", "Nothing to Organize");
        return result;
    }
    for (const ScanItem& item : result.items)
        result.totalSize += item.size;
    result.rootNodes = buildScanTree(result.items);
    // The count is passed twice: first to choose between the singular and plural form, then as the
    // value for %lld, which needs a 64-bit integer.
    result.summaryLine1 = platform::Lpf(
        "clutter.scan_engine.file_count", static_cast<std::int64_t>(result.items.size()),
        "%lld file", "%lld files", static_cast<std::int64_t>(result.items.size()));
    // Uses the total added up above, so the loop has to come first.
    result.summaryLine2 = platform::Lf("clutter.scan_engine.organizable_size", "%@ to organize",
                                       formatByteCount(result.totalSize));
    return result;
}

}  // namespace brivane
