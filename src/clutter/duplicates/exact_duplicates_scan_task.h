// Files with identical content in one scope, found in stages from cheap to costly, each
// stage only for the files that still share a key with another: equal sizes, then an
// equal first block, then (above 128 KiB) an equal sampled hash, then every byte equal,
// read side by side with the group's first file, whose SHA-256 is the group's digest.
// Only equal bytes make a group; the hashes before them only sort files out.
// Files of equal size and similar names in one folder that were not proven equal come
// back as suspicious groups.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "clutter/duplicates/clutter_duplicate_group.h"
#include "clutter/duplicates/duplicate_stage_reads.h"
#include "clutter/model/clutter_cancellation_token.h"
#include "clutter/model/clutter_scan_scope.h"
#include "platform/core/clock.h"
#include "platform/fs/ordered_folder_walk.h"
#include "platform/fs/page_cache.h"
#include "scan/scan_task.h"

namespace brivane {

struct ExactDuplicatesLimits {
    std::chrono::duration<double> timeBudget{180.0};
    // Entries the walk handles before it stops; a walk cut short makes the result partial.
    std::int64_t walkEntryCap = 200'000;
    // Smallest logical size of a candidate, in bytes.
    std::int64_t minimumCandidateSize = 16'384;
    // Candidates hashed at most, the largest first; beyond it the result is partial.
    std::size_t maxFilesToHash = 50'000;
    // Readers comparing files out of the page cache at once (each takes two comparisons
    // in turns): enough to keep a disk that serves many reads at once busy, few enough
    // that a scan leaves the machine to its user. The sample stages run twice as many;
    // over cached files two readers per usable core (at most half as many) do both.
    std::size_t readers = 16;
    // Threads that list folders ahead of the walk, besides the walk's own; 0 walks alone.
    std::size_t walkListers = platform::usableProcessorCount();
};

struct ExactDuplicatesResult {
    // Exact groups, then suspicious ones.
    std::vector<ClutterDuplicateGroup> groups;
    bool truncated = false;
    // The walk's result, as it came: copies in the folders it could not read are missing.
    platform::FolderTreeWalkResult read;
};

class ExactDuplicatesScanTask : public ScanTask {
  public:
    // `pageCache` tells which pages of a file the scan brings into the cache, and so may
    // give back.
    ExactDuplicatesScanTask(ClutterScanScope scope, ClutterCancellationTokenPtr token,
                            ExactDuplicatesLimits limits = {},
                            const platform::PageCache& pageCache = platform::systemPageCache());

    std::string name() const override;
    // The items of scanGroups, without the partial flag.
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // Blocks until the run ends; throws CancellationError when the token is cancelled.
    // `progress` is called from several threads at once.
    ExactDuplicatesResult scanGroups(const ScanProgress& progress) const;

    // The groups by reclaimable bytes, largest first; in each, the kept copy first and
    // unselected, then the others largest first, selected only in an exact group.
    static std::vector<ScanItem> makeScanItems(const std::vector<ClutterDuplicateGroup>& groups);
    // What ties the items of one group together: "s_" for a suspicious group, the first
    // four bytes of its hash in hex, and the group's own id, so two groups never share
    // a key even when their hashes begin alike.
    static std::string groupKey(const ClutterDuplicateGroup& group);

    // Every file that could have a duplicate, in walk order, with its logical size, so
    // byte-identical copies meet whatever blocks they occupy. Returns false when the
    // entry cap or the deadline cut the walk short, so some files were never seen;
    // `read`, when given, receives the walk's result (the folders it could not read).
    [[nodiscard]] bool collectSizeCandidates(std::vector<DuplicateCandidate>& candidates,
                                             const ScanProgress& progress,
                                             platform::MonotonicTime deadline,
                                             platform::FolderTreeWalkResult* read = nullptr) const;

    const ClutterScanScope scope;
    const ClutterCancellationTokenPtr token;
    const ExactDuplicatesLimits limits;
    const platform::PageCache* const pageCache;
};

}  // namespace brivane
