#include "clutter/duplicates/exact_duplicates_scan_task.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <set>
#include <utility>

#include "clutter/duplicates/buckets_store.h"
#include "clutter/duplicates/duplicate_retention_rank.h"
#include "clutter/duplicates/suspicious_duplicate_groups.h"
#include "clutter/model/clutter_trace.h"
#include "clutter/model/file_status.h"
#include "platform/core/trace.h"
#include "platform/dispatch/concurrent_perform.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

void traceStats(std::string_view event, const BucketStats& stats, std::string_view uniqueName,
                std::string_view groupsName) {
    platform::emitTrace(platform::TraceLine(event)
                            .add("hashed", stats.totalInserts)
                            .add(uniqueName, stats.uniqueKeys)
                            .add(groupsName, stats.candidateGroups));
}

void traceDeadline(std::string_view stage, std::int64_t hashed) {
    platform::emitTrace(platform::TraceLine("clutter.exactdup.cap")
                            .add("reason", "deadline")
                            .add("stage", stage)
                            .add("hashed", hashed));
}

void traceChanged(const platform::FileURL& url, std::string_view stage) {
    platform::emitTrace(platform::TraceLine("clutter.exactdup.changed")
                            .add("path", url.path())
                            .add("stage", stage));
}

// What the stages learnt of the hashed files, by position in the hashed list.
struct StageSlots {
    explicit StageSlots(std::size_t count)
        : block(count), sampled(count), digest(count), read(count), cold(count), dropped(count) {}

    std::vector<std::uint64_t> block;
    std::vector<SampledKey> sampled;
    std::vector<platform::Sha256Digest> digest;
    // Whether the current stage read the file; reset before each stage.
    std::vector<char> read;
    // Nobody had the file's pages cached, so the scan gives back what it read.
    std::vector<char> cold;
    std::vector<char> dropped;  // its pages already given back
};

// Keeps the files that share their key with another, as runs of one key each, in key
// order and by path inside a run, so the same tree always gives the same runs.
template <typename KeyOf>
std::vector<std::vector<std::size_t>> sharedKeyRuns(
    std::vector<std::size_t> files, const std::vector<const DuplicateCandidate*>& hashed,
    const KeyOf& keyOf, BucketStats* stats) {
    std::sort(files.begin(), files.end(), [&](std::size_t a, std::size_t b) {
        const auto keyA = keyOf(a);
        const auto keyB = keyOf(b);
        if (keyA != keyB)
            return keyA < keyB;
        return hashed[a]->url.path() < hashed[b]->url.path();
    });
    BucketStats counted;
    counted.totalInserts = static_cast<std::int64_t>(files.size());
    std::vector<std::vector<std::size_t>> runs;
    for (std::size_t begin = 0; begin < files.size();) {
        std::size_t end = begin + 1;
        while (end < files.size() && keyOf(files[end]) == keyOf(files[begin]))
            ++end;
        ++counted.uniqueKeys;
        if (end - begin >= 2) {
            ++counted.candidateGroups;
            runs.emplace_back(files.begin() + static_cast<std::ptrdiff_t>(begin),
                              files.begin() + static_cast<std::ptrdiff_t>(end));
        }
        begin = end;
    }
    if (stats)
        *stats = counted;
    return runs;
}

std::vector<std::size_t> flatten(const std::vector<std::vector<std::size_t>>& runs) {
    std::vector<std::size_t> files;
    for (const auto& run : runs)
        files.insert(files.end(), run.begin(), run.end());
    return files;
}

// Reads the listed files with at most `readers` at once, in inode order so a disk that
// seeks reads forward. Every file looks at the token and the deadline first, so a
// cancelled or late stage ends within one file per reader. `read` returns false for a
// file it could not use; the others are marked read in the slots.
template <typename Read>
void runStage(std::vector<std::size_t> files, const std::vector<const DuplicateCandidate*>& hashed,
              StageSlots& slots, std::size_t readers, const ClutterCancellationToken& token,
              platform::MonotonicTime deadline, std::size_t progressEvery,
              const ScanProgress& progress, const Read& read) {
    std::fill(slots.read.begin(), slots.read.end(), 0);
    std::sort(files.begin(), files.end(), [&](std::size_t a, std::size_t b) {
        return hashed[a]->identity < hashed[b]->identity;
    });
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    const auto reader = [&](std::size_t) {
        for (;;) {
            const std::size_t position = next.fetch_add(1, std::memory_order_relaxed);
            if (position >= files.size() || stopped.load(std::memory_order_relaxed))
                return;
            if (token.isCancelled() || platform::monotonicNow() > deadline) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            const std::size_t file = files[position];
            slots.read[file] = read(file) ? 1 : 0;
            if (position % progressEvery == 0 && progress)
                progress(hashed[file]->url.path());
        }
    };
    platform::concurrentPerform(std::min(std::max<std::size_t>(readers, 1), files.size()), reader);
}

// The files of the runs that the last stage read.
std::vector<std::size_t> readFiles(const std::vector<std::vector<std::size_t>>& runs,
                                   const StageSlots& slots) {
    std::vector<std::size_t> files;
    for (const auto& run : runs) {
        for (const std::size_t file : run) {
            if (slots.read[file])
                files.push_back(file);
        }
    }
    return files;
}

// Whether a stage's read may be used; a failure or a change leaves a trace line.
template <typename Value>
bool usable(const StageRead<Value>& read, const DuplicateCandidate& candidate,
            std::string_view failureEvent, std::string_view stage) {
    switch (read.outcome) {
        case StageReadOutcome::read:
            return true;
        case StageReadOutcome::changed:
            traceChanged(candidate.url, stage);
            return false;
        case StageReadOutcome::failed:
            platform::emitTrace(platform::TraceLine(failureEvent)
                                    .add("path", candidate.url.path())
                                    .add("error", read.error));
            return false;
    }
    return false;
}

}  // namespace

ExactDuplicatesScanTask::ExactDuplicatesScanTask(ClutterScanScope scope,
                                                 ClutterCancellationTokenPtr token,
                                                 ExactDuplicatesLimits limits)
    : scope(std::move(scope)), token(std::move(token)), limits(limits) {}

std::string ExactDuplicatesScanTask::name() const {
    return platform::L("clutter.scan_task.exact_duplicates.name", "Exact Duplicates");
}

std::vector<ScanItem> ExactDuplicatesScanTask::scan(const ScanProgress& progress) {
    return makeScanItems(scanGroups(progress).groups);
}

ExactDuplicatesResult ExactDuplicatesScanTask::scanGroups(const ScanProgress& progress) const {
    token->throwIfCancelled();
    const platform::MonotonicTime start = platform::monotonicNow();
    const platform::MonotonicTime deadline =
        start + std::chrono::duration_cast<platform::MonotonicTime::duration>(limits.timeBudget);
    ExactDuplicatesResult result;

    // Said once, whichever limit comes first: the walk's or the hashing cap.
    const auto markPartial = [&] {
        if (!result.truncated && progress)
            progress(platform::L("clutter.exact_duplicates.partial_progress",
                                 "(Exact duplicate scan reached its limit; returning partial "
                                 "results)"));
        result.truncated = true;
    };
    std::vector<DuplicateCandidate> walked;
    // Files the walk never reached may have copies among those it did.
    if (!collectSizeCandidates(walked, progress, deadline))
        markPartial();

    // Sizes largest first, ties by path: the cap below keeps the files that free the
    // most, and the same tree always keeps the same ones.
    std::vector<const DuplicateCandidate*> all;
    all.reserve(walked.size());
    for (const DuplicateCandidate& candidate : walked)
        all.push_back(&candidate);
    std::vector<std::size_t> everyFile(all.size());
    std::iota(everyFile.begin(), everyFile.end(), 0);
    BucketStats sizeStats;
    const auto largestFirst = [&](std::size_t file) { return -all[file]->size; };
    const std::vector<std::vector<std::size_t>> sizeRuns =
        sharedKeyRuns(everyFile, all, largestFirst, &sizeStats);
    platform::emitTrace(platform::TraceLine("clutter.exactdup.size")
                            .add("scope", scope.displayName())
                            .add("files", sizeStats.totalInserts)
                            .add("uniqueSizes", sizeStats.uniqueKeys)
                            .add("candidateGroups", sizeStats.candidateGroups));
    token->throwIfCancelled();

    std::vector<const DuplicateCandidate*> hashed;
    for (const std::size_t file : flatten(sizeRuns))
        hashed.push_back(all[file]);
    if (hashed.size() > limits.maxFilesToHash) {
        hashed.resize(limits.maxFilesToHash);
        platform::emitTrace(platform::TraceLine("clutter.exactdup.cap")
                                .add("reason", "maxFilesToHash")
                                .add("stage", "prefix")
                                .add("hashed", static_cast<std::int64_t>(hashed.size())));
        markPartial();
    }
    StageSlots slots(hashed.size());
    const auto passedDeadline = [&](std::string_view stage, std::int64_t count) {
        if (platform::monotonicNow() <= deadline)
            return;
        traceDeadline(stage, count);
        result.truncated = true;
    };

    // The cap may have left the last size with one file: nothing to compare it with.
    std::vector<std::size_t> hashedFiles(hashed.size());
    std::iota(hashedFiles.begin(), hashedFiles.end(), 0);
    const auto sizeOf = [&](std::size_t file) { return hashed[file]->size; };
    const auto stillShared = sharedKeyRuns(hashedFiles, hashed, sizeOf, nullptr);

    // Reads a stage's files and keeps those whose size and new key another file shares.
    const auto narrow = [&](const std::vector<std::vector<std::size_t>>& runs,
                            std::string_view stage, std::string_view event,
                            std::string_view uniqueName, const auto& read, const auto& keyOf) {
        token->throwIfCancelled();
        runStage(flatten(runs), hashed, slots, limits.readers, *token, deadline, 50, progress,
                 read);
        token->throwIfCancelled();
        BucketStats stats;
        auto kept = sharedKeyRuns(
            readFiles(runs, slots), hashed,
            [&](std::size_t file) { return std::pair(hashed[file]->size, keyOf(file)); }, &stats);
        passedDeadline(stage, stats.totalInserts);
        traceStats(event, stats, uniqueName, "promotedGroups");
        return kept;
    };
    const auto blockRuns = narrow(
        stillShared, "block", "clutter.exactdup.block", "uniqueBlocks",
        [&](std::size_t file) {
            const auto read = readFirstBlockKey(*hashed[file]);
            slots.cold[file] = read.wasCold ? 1 : 0;
            slots.block[file] = read.value;
            return usable(read, *hashed[file], "clutter.exactdup.blockfail", "block");
        },
        [&](std::size_t file) { return slots.block[file]; });
    // Sampled head and tail; for a file of at most 128 KiB this is its whole content.
    const auto sampledRuns = narrow(
        blockRuns, "prefix", "clutter.exactdup.prefix", "uniquePrefixes",
        [&](std::size_t file) {
            const bool cold = slots.cold[file] != 0;
            const auto read = readSampledKey(*hashed[file], cold);
            slots.sampled[file] = read.value;
            slots.dropped[file] = cold && read.value.isFullDigest ? 1 : 0;
            return usable(read, *hashed[file], "clutter.exactdup.prefixfail", "prefix");
        },
        [&](std::size_t file) { return slots.sampled[file]; });

    // Full SHA-256 of what is still alike and was not read whole already.
    token->throwIfCancelled();
    std::vector<std::size_t> proven;
    std::vector<std::size_t> toRead;
    for (const std::size_t file : flatten(sampledRuns)) {
        if (slots.sampled[file].isFullDigest) {
            std::copy(slots.sampled[file].bytes.begin(), slots.sampled[file].bytes.end(),
                      slots.digest[file].begin());
            proven.push_back(file);
        } else {
            toRead.push_back(file);
        }
    }
    if (!toRead.empty()) {
        runStage(toRead, hashed, slots, limits.readers, *token, deadline, 25, progress,
                 [&](std::size_t file) {
                     const bool dropBehind = slots.cold[file] != 0;
                     const auto read = readFullDigest(*hashed[file], dropBehind);
                     slots.dropped[file] = dropBehind ? 1 : 0;
                     slots.digest[file] = read.value;
                     return usable(read, *hashed[file], "clutter.exactdup.hashfail", "full");
                 });
        for (const std::size_t file : toRead) {
            if (slots.read[file])
                proven.push_back(file);
        }
    }
    token->throwIfCancelled();
    BucketStats fullStats;
    const auto digestRuns = sharedKeyRuns(
        proven, hashed, [&](std::size_t file) { return slots.digest[file]; }, &fullStats);
    passedDeadline("full", fullStats.totalInserts);
    traceStats("clutter.exactdup.hash", fullStats, "uniqueHashes", "dupGroups");

    // Give back the pages of files nobody had cached.
    std::vector<std::size_t> toDrop;
    for (std::size_t file = 0; file < hashed.size(); ++file) {
        if (slots.cold[file] && !slots.dropped[file])
            toDrop.push_back(file);
    }
    runStage(toDrop, hashed, slots, limits.readers, *token, platform::MonotonicTime::max(),
             toDrop.size() + 1, {}, [&](std::size_t file) {
                 dropCachedPages(*hashed[file]);
                 return true;
             });

    token->throwIfCancelled();
    // Runs come by digest, members by path: groups by their first member.
    std::vector<std::vector<std::size_t>> ordered = digestRuns;
    std::sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
        return hashed[a.front()]->url.path() < hashed[b.front()]->url.path();
    });
    // Written since its bytes were hashed, a file is left out: the digest no longer
    // proves anything of it. One status serves the check and the item.
    std::vector<std::vector<ClutterDuplicateItem>> members(ordered.size());
    std::atomic<std::size_t> nextRun{0};
    platform::concurrentPerform(
        std::min(std::max<std::size_t>(limits.readers, 1), ordered.size()), [&](std::size_t) {
            for (std::size_t index; (index = nextRun++) < ordered.size();) {
                for (const std::size_t file : ordered[index]) {
                    const DuplicateCandidate& candidate = *hashed[file];
                    const auto status = readFileStatus(candidate.url.path());
                    if (!status || !isUnchanged(candidate, *status)) {
                        traceChanged(candidate.url, "group");
                        continue;
                    }
                    if (auto item = makeDuplicateItem(candidate.url, *status))
                        members[index].push_back(std::move(*item));
                }
            }
        });
    std::set<std::string> exactPaths;
    for (std::size_t index = 0; index < ordered.size(); ++index) {
        token->throwIfCancelled();
        if (members[index].size() < 2)
            continue;
        ClutterDuplicateGroup group;
        group.id = platform::Uuid::random();
        group.contentHash = slots.digest[ordered[index].front()];
        group.retainedItemID = retainedDuplicateURL(members[index]);
        group.category = duplicateBucketCategory(members[index]);
        group.kind = ClutterDuplicateKind::exact;
        for (const ClutterDuplicateItem& member : members[index])
            exactPaths.insert(member.url.path());
        group.items = std::move(members[index]);
        result.groups.push_back(std::move(group));
    }
    const std::size_t exactCount = result.groups.size();

    token->throwIfCancelled();
    // Every size that two files share, hashed or not, smallest first, in walk order.
    std::vector<SizeBucket> sizeBuckets;
    for (auto run = sizeRuns.rbegin(); run != sizeRuns.rend(); ++run) {
        std::vector<std::size_t> members = *run;
        std::sort(members.begin(), members.end());
        SizeBucket bucket{all[members.front()]->size, {}};
        for (const std::size_t file : members)
            bucket.second.push_back(all[file]->url);
        sizeBuckets.push_back(std::move(bucket));
    }
    for (ClutterDuplicateGroup& group : makeSuspiciousGroups(sizeBuckets, exactPaths))
        result.groups.push_back(std::move(group));

    std::int64_t reclaimable = 0;
    for (const ClutterDuplicateGroup& group : result.groups)
        reclaimable += group.reclaimableBytes();
    platform::emitTrace(
        platform::TraceLine("clutter.exactdup.scan")
            .add("exact", static_cast<std::int64_t>(exactCount))
            .add("suspicious", static_cast<std::int64_t>(result.groups.size() - exactCount))
            .add("reclaimable", formatByteCount(reclaimable))
            .add("truncated", result.truncated)
            .add("elapsed", clutterDuration(platform::secondsSince(start))));
    return result;
}

std::string ExactDuplicatesScanTask::groupKey(const ClutterDuplicateGroup& group) {
    const std::string hex = platform::toHex(group.contentHash);
    return (group.kind == ClutterDuplicateKind::suspicious ? "s_" : "") + hex.substr(0, 8) + "-" +
           group.id.string();
}

std::vector<ScanItem> ExactDuplicatesScanTask::makeScanItems(
    const std::vector<ClutterDuplicateGroup>& groups) {
    std::vector<const ClutterDuplicateGroup*> ordered;
    for (const ClutterDuplicateGroup& group : groups)
        ordered.push_back(&group);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        return a->reclaimableBytes() > b->reclaimableBytes();
    });
    const std::string taskName =
        platform::L("clutter.scan_task.exact_duplicates.name", "Exact Duplicates");
    std::vector<ScanItem> items;
    for (const ClutterDuplicateGroup* group : ordered) {
        const std::string key = groupKey(*group);
        const auto emit = [&](const ClutterDuplicateItem& member, bool selected) {
            ScanItem item;
            item.url = member.url;
            item.size = member.size;
            item.group = taskName;
            item.category = group->category;
            item.subCategory = key;
            item.isDefaultSelected = selected;
            items.push_back(std::move(item));
        };
        if (const auto retained = group->retainedItem())
            emit(*retained, false);
        std::vector<ClutterDuplicateItem> removable = group->removableItems();
        std::stable_sort(removable.begin(), removable.end(),
                         [](const auto& a, const auto& b) { return a.size > b.size; });
        for (const ClutterDuplicateItem& member : removable)
            emit(member, group->kind == ClutterDuplicateKind::exact);
    }
    return items;
}

}  // namespace brivane
