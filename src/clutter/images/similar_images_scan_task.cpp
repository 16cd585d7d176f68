/*
 * Runs the image scan from folder walk to finished groups and traces the figures of each stage.
 * The walk yields a list of URLs, worker threads turn each into an outcome in its own slot, and
 * the calling thread then tallies the slots and hands the accepted images to groupSimilar. One
 * deadline spans listing and fingerprinting. Running out of time shortens the result, while a
 * cancel ends the run with an exception and returns nothing.
 */
#include "clutter/images/similar_images_scan_task.h"

#include "clutter/model/lowercased_name.h"

#include <algorithm>
#include <atomic>

#include "clutter/model/clutter_exclusions.h"
#include "clutter/model/clutter_trace.h"
#include "clutter/model/clutter_walk.h"
#include "platform/core/trace.h"
#include "platform/dispatch/concurrent_perform.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

std::string taskTitle() {
    return platform::L("clutter.category.similar_images.title", "Similar Photos");
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

// Inside each initializer's parentheses the name means the parameter, not the member. The members
// are const, so the workers can read limits and scope without a lock.
SimilarImagesScanTask::SimilarImagesScanTask(ClutterScanScope scope,
                                             ClutterCancellationTokenPtr token,
                                             std::set<platform::FileURL> excludeURLs,
                                             SimilarImagesLimits limits)
    : scope(std::move(scope)),
      token(std::move(token)),
      excludeURLs(std::move(excludeURLs)),
      limits(limits) {}

// Entries are lowercase and carry no dot; a lookup must lowercase the extension first, as
// collectCandidates does.
const std::set<std::string>& SimilarImagesScanTask::imageExtensions() {
    static const std::set<std::string> extensions = {"jpg", "jpeg", "png",  "heic", "heif",
                                                     "gif", "webp", "tiff", "tif",  "bmp"};
    return extensions;
}

std::string SimilarImagesScanTask::name() const {
    return taskTitle();
}

// Pixel-identical groups are dropped here; a caller that wants them too calls scanGroups and
// passes them to makePixelIdenticalScanItems.
std::vector<ScanItem> SimilarImagesScanTask::scan(const ScanProgress& progress) {
    return makeScanItems(scanGroups(progress).similar);
}

// Takes the number of candidates per direct parent folder. The total covers all folders, though
// only the 15 fullest are listed; folders with equal counts stay in path order from the map.
void SimilarImagesScanTask::traceDirectoryCounts(
    const std::map<std::string, std::int64_t>& counts) {
    std::int64_t total = 0;
    std::vector<std::pair<std::string, std::int64_t>> folders(counts.begin(), counts.end());
    for (const auto& [folder, count] : folders)
        total += count;
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    const std::size_t shown = std::min<std::size_t>(15, folders.size());
    platform::emitTrace("clutter.similar.enum.dirs total=" + std::to_string(total) +
                        " uniqueDirs=" + std::to_string(folders.size()) +
                        " topShown=" + std::to_string(shown));
    const std::string home = clutterHomePath();
    for (std::size_t i = 0; i < shown; ++i) {
        std::string folder = folders[i].first;
        if (folder.starts_with(home))
            folder = "~" + folder.substr(home.size());
        platform::emitTrace("clutter.similar.enum.dir count=" + std::to_string(folders[i].second) +
                            " dir=" + folder);
    }
}

std::vector<platform::FileURL> SimilarImagesScanTask::collectCandidates(
    platform::MonotonicTime deadline, const ScanProgress& progress,
    platform::FolderTreeWalkResult* read) const {
    std::vector<platform::FileURL> candidates;
    // With no root folder there is no walk, so read is left as the caller initialized it.
    if (!directoryExists(scope.root.path()))
        return candidates;
    std::map<std::string, std::int64_t> folderCounts;
    std::int64_t visited = 0;
    std::int64_t skippedAsDuplicate = 0;
    bool capped = false;
    const auto walked = walkClutterScope(scope, [&](const ClutterWalkEntry& entry) {
        token->throwIfCancelled();
        // The deadline and the URL cap apply to recursive listings only. A flat listing runs to
        // its end and is cut later by maxImages in scanGroups.
        if (scope.recursive && platform::monotonicNow() > deadline) {
            platform::emitTrace("clutter.similar.enum.cap reason=deadline collected=" +
                                std::to_string(candidates.size()));
            capped = true;
            return ClutterWalkAction::stop;
        }
        // This test comes before the counting and the extension check, so an excluded folder takes
        // its whole subtree out of the walk and is not counted as visited.
        if (isExcludedFromClutterScan(entry.url))
            return ClutterWalkAction::skipDescendants;
        ++visited;
        if (scope.recursive && visited % 500 == 0 && progress)
            progress(entry.url.path());
        if (!imageExtensions().contains(lowercasedName(entry.url.pathExtension())))
            return ClutterWalkAction::proceed;
        // Tested after the extension, so the traced number counts only images that would otherwise
        // have been candidates.
        if (excludeURLs.contains(entry.url)) {
            ++skippedAsDuplicate;
            return ClutterWalkAction::proceed;
        }
        ++folderCounts[entry.url.deletingLastPathComponent().path()];
        candidates.push_back(entry.url);
        // Checked after the insertion, so with the default cap the 30,000th URL is kept and ends
        // the walk.
        if (scope.recursive && candidates.size() >= limits.urlCap) {
            platform::emitTrace("clutter.similar.enum.cap reason=urlCap collected=" +
                                std::to_string(candidates.size()));
            traceDirectoryCounts(folderCounts);
            capped = true;
            return ClutterWalkAction::stop;
        }
        return ClutterWalkAction::proceed;
    });
    // The walk's result is handed over even when the visitor stopped it early.
    if (read != nullptr)
        *read = walked;
    // The URL cap has already traced the folders inside the visitor, so this keeps them from being
    // traced twice. A listing ended by the deadline traces no folder counts.
    if (!capped) {
        if (!excludeURLs.empty())
            platform::emitTrace(
                "clutter.similar.enum skipAsExactDup=" + std::to_string(skippedAsDuplicate) +
                " (excluded " + std::to_string(excludeURLs.size()) + " urls from duplicate tile)");
        traceDirectoryCounts(folderCounts);
    }
    return candidates;
}

SimilarImageGroups SimilarImagesScanTask::scanGroups(const ScanProgress& progress) const {
    using Kind = MakeItemOutcome::Kind;
    token->throwIfCancelled();
    const platform::MonotonicTime start = platform::monotonicNow();
    // The budget is in fractional seconds and has to be cast to the clock's own duration. It
    // starts before the listing: if that takes 200 of 300 seconds, 100 remain for fingerprinting.
    const platform::MonotonicTime deadline =
        start + std::chrono::duration_cast<platform::MonotonicTime::duration>(limits.timeBudget);
    platform::FolderTreeWalkResult read;
    std::vector<platform::FileURL> urls = collectCandidates(deadline, progress, &read);
    platform::emitTrace("clutter.similar.enum scope=" + scope.displayName() + " recursive=" +
                        flag(scope.recursive) + " candidates=" + std::to_string(urls.size()));
    token->throwIfCancelled();
    // Keeps the first images in listing order: of 20,000 candidates, the default limit
    // fingerprints 15,000 and ignores the last 5,000.
    if (urls.size() > limits.maxImages) {
        urls.resize(limits.maxImages);
        platform::emitTrace("clutter.similar.cap reason=maxImages capped=" +
                            std::to_string(urls.size()));
    }

    // Every image checks the token and the clock first, so a cancel or the end of the
    // budget stops the stage within one image per worker.
    std::vector<std::optional<MakeItemOutcome>> slots(urls.size());
    // Relaxed order is enough because the flag only tells the workers to quit and publishes no
    // other data.
    std::atomic<bool> stopped{false};
    platform::concurrentPerform(urls.size(), [&](std::size_t i) {
        if (stopped.load(std::memory_order_relaxed))
            return;
        // A cancel is only noted here; the exception is thrown on the calling thread once
        // concurrentPerform has returned.
        if (token->isCancelled() || platform::monotonicNow() > deadline) {
            stopped.store(true, std::memory_order_relaxed);
            return;
        }
        // Each index writes only its own slot, so no lock is needed, and the outcomes stay in
        // listing order whichever thread finishes first.
        slots[i] = makeItem(urls[i]);
        if (i % 50 == 0 && progress)
            progress(urls[i].path());
    });
    // Separates the two reasons for stopping: a cancel throws and discards the slots, while a
    // passed deadline goes on with those that were filled.
    token->throwIfCancelled();
    std::size_t filled = 0;
    for (const auto& slot : slots)
        filled += slot.has_value() ? 1 : 0;
    if (platform::monotonicNow() > deadline)
        platform::emitTrace("clutter.similar.cap reason=deadline hashed=" + std::to_string(filled));

    std::vector<ClutterSimilarImageItem> accepted;
    std::map<int, std::int64_t> histogram;
    std::int64_t tooSmall = 0, unreadable = 0, lowEntropy = 0;
    for (auto& slot : slots) {
        // An empty slot is an image the stop left untouched; it appears in none of the counts.
        if (!slot)
            continue;
        switch (slot->kind) {
            case Kind::accepted:
                accepted.push_back(std::move(*slot->item));
                ++histogram[slot->popcount];
                break;
            case Kind::lowEntropy:
                ++lowEntropy;
                ++histogram[slot->popcount];
                break;
            case Kind::tooSmall:
                ++tooSmall;
                break;
            case Kind::unreadable:
                ++unreadable;
                break;
        }
    }
    platform::emitTrace("clutter.similar.hash accepted=" + std::to_string(accepted.size()) +
                        " skipTooSmall=" + std::to_string(tooSmall) +
                        " skipUnreadable=" + std::to_string(unreadable) +
                        " skipLowEntropy=" + std::to_string(lowEntropy));
    std::string popcounts = "clutter.similar.popcount";
    // The ranges cover 0 to 64, every possible number of set bits in a 64-bit hash, without
    // overlap. Popcounts 12 and 17 both count towards [10-19].
    const std::pair<int, int> ranges[] = {{0, 9}, {10, 19}, {20, 29}, {30, 39}, {40, 49}, {50, 64}};
    for (const auto& [low, high] : ranges) {
        std::int64_t total = 0;
        for (int count = low; count <= high; ++count)
            total += histogram.contains(count) ? histogram.at(count) : 0;
        popcounts +=
            " [" + std::to_string(low) + "-" + std::to_string(high) + "]=" + std::to_string(total);
    }
    platform::emitTrace(popcounts);
    // The last look at the token, since groupSimilar receives neither the token nor the deadline.
    token->throwIfCancelled();

    SimilarImageGroups groups =
        groupSimilar(std::move(accepted), fullPixelDigest, limits.maxSimilarGroups);
    groups.read = read;
    // Sums only the similar groups left after the cap; pixel-identical groups are not part of this
    // figure.
    std::int64_t reclaimable = 0;
    for (const auto& group : groups.similar)
        reclaimable += group.reclaimableBytes();
    platform::emitTrace("clutter.similar.scan similar=" + std::to_string(groups.similar.size()) +
                        " pixelDups=" + std::to_string(groups.pixelIdentical.size()) +
                        " reclaimable=" + formatByteCount(reclaimable) +
                        " elapsed=" + clutterDuration(platform::secondsSince(start)));
    return groups;
}

}  // namespace brivane
