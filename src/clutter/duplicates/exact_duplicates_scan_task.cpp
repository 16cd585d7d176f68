#include "clutter/duplicates/exact_duplicates_scan_task.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <set>
#include <utility>

#include "clutter/duplicates/content_hasher.h"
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

struct Candidate {
    platform::FileURL url;
    std::int64_t size = 0;
    // For a file of at most 128 KiB the sampled digest already covers every byte.
    std::optional<platform::Sha256Digest> wholeFileDigest;
};

std::vector<std::uint8_t> sampledKey(const platform::Sha256Digest& digest, std::int64_t size) {
    std::vector<std::uint8_t> key(digest.begin(), digest.end());
    auto value = static_cast<std::uint64_t>(size);
    for (int i = 0; i < 8; ++i) {
        key.push_back(static_cast<std::uint8_t>(value & 0xff));  // little-endian
        value >>= 8;
    }
    return key;
}

void traceFailure(std::string_view event, const platform::FileURL& url, const std::string& error) {
    platform::emitTrace(platform::TraceLine(event).add("path", url.path()).add("error", error));
}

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

// Runs `hash` for every candidate on all cores, largest files first so the stage does
// not end waiting on one big file. Every item looks at the token and the deadline
// first, so a cancelled or late stage ends within one file per worker.
template <typename Hash>
void runStage(const std::vector<Candidate>& candidates, const ClutterCancellationToken& token,
              platform::MonotonicTime deadline, std::size_t progressEvery,
              const ScanProgress& progress, const Hash& hash) {
    std::vector<std::size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return candidates[a].size > candidates[b].size;
    });
    std::atomic<bool> stopped{false};
    platform::concurrentPerform(order.size(), [&](std::size_t position) {
        const std::size_t index = order[position];
        if (stopped.load(std::memory_order_relaxed))
            return;
        if (token.isCancelled() || platform::monotonicNow() > deadline) {
            stopped.store(true, std::memory_order_relaxed);
            return;
        }
        hash(candidates[index]);
        if (index % progressEvery == 0 && progress)
            progress(candidates[index].url.path());
    });
}

bool pathLess(const platform::FileURL& a, const platform::FileURL& b) {
    return a.path() < b.path();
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

    SizeBucketsStore sizes;
    collectSizeCandidates(sizes, progress, deadline);
    const BucketStats sizeStats = sizes.stats();
    platform::emitTrace(platform::TraceLine("clutter.exactdup.size")
                            .add("scope", scope.displayName())
                            .add("files", sizeStats.totalInserts)
                            .add("uniqueSizes", sizeStats.uniqueKeys)
                            .add("candidateGroups", sizeStats.candidateGroups));
    token->throwIfCancelled();

    // Sizes ascending, each bucket in walk order: the same tree gives the same list, and
    // the cap below keeps the same files.
    const std::vector<SizeBucketsStore::Bucket> sizeBuckets = sizes.candidateBuckets();
    std::vector<Candidate> candidates;
    for (const auto& [size, urls] : sizeBuckets) {
        for (const platform::FileURL& url : urls)
            candidates.push_back({url, size, std::nullopt});
    }
    if (candidates.size() > limits.maxFilesToHash) {
        candidates.resize(limits.maxFilesToHash);
        platform::emitTrace(platform::TraceLine("clutter.exactdup.cap")
                                .add("reason", "maxFilesToHash")
                                .add("stage", "prefix")
                                .add("hashed", static_cast<std::int64_t>(candidates.size())));
        if (progress)
            progress(platform::L("clutter.exact_duplicates.partial_progress",
                                 "(Exact duplicate scan reached its limit; returning partial "
                                 "results)"));
        result.truncated = true;
    }

    FileHashBucketsStore sampled;
    runStage(candidates, *token, deadline, 50, progress, [&](const Candidate& candidate) {
        try {
            sampled.insert(candidate.url,
                           sampledKey(ContentHasher::sampledHash(candidate.url, candidate.size),
                                      candidate.size));
        } catch (const ContentHasher::HasherError& error) {
            if (error.kind() != ContentHasher::HasherError::Kind::fileTooSmall)
                traceFailure("clutter.exactdup.prefixfail", candidate.url, error.description());
        }
    });
    token->throwIfCancelled();
    const BucketStats sampledStats = sampled.stats();
    if (platform::monotonicNow() > deadline) {
        traceDeadline("prefix", sampledStats.totalInserts);
        result.truncated = true;
    }
    traceStats("clutter.exactdup.prefix", sampledStats, "uniquePrefixes", "promotedGroups");

    token->throwIfCancelled();
    std::vector<Candidate> promoted;
    for (const auto& [key, urls] : sampled.candidateBuckets()) {
        std::int64_t size = 0;
        for (std::size_t i = 0; i < 8; ++i)
            size |= static_cast<std::int64_t>(key[32 + i]) << (8 * i);
        std::optional<platform::Sha256Digest> whole;
        if (size <= 2 * ContentHasher::sampleLength) {
            whole.emplace();
            std::copy(key.begin(), key.begin() + 32, whole->begin());
        }
        for (const platform::FileURL& url : urls)
            promoted.push_back({url, size, whole});
    }

    FileHashBucketsStore full;
    if (!promoted.empty()) {
        runStage(promoted, *token, deadline, 25, progress, [&](const Candidate& candidate) {
            try {
                // A small file still of its listed size was read whole by the sampled
                // stage; reading it again would prove nothing more.
                const auto status =
                    candidate.wholeFileDigest ? readFileStatus(candidate.url.path()) : std::nullopt;
                const platform::Sha256Digest digest =
                    status && status->isRegularFile && status->logicalSize == candidate.size
                        ? *candidate.wholeFileDigest
                        : ContentHasher::fullHash(candidate.url);
                full.insert(candidate.url, std::vector<std::uint8_t>(digest.begin(), digest.end()));
            } catch (const ContentHasher::HasherError& error) {
                traceFailure("clutter.exactdup.hashfail", candidate.url, error.description());
            }
        });
    }
    token->throwIfCancelled();
    const BucketStats fullStats = full.stats();
    if (platform::monotonicNow() > deadline) {
        traceDeadline("full", fullStats.totalInserts);
        result.truncated = true;
    }
    traceStats("clutter.exactdup.hash", fullStats, "uniqueHashes", "dupGroups");

    token->throwIfCancelled();
    // Workers inserted in no fixed order: members by path, groups by their first member.
    std::vector<FileHashBucketsStore::Bucket> digestBuckets = full.candidateBuckets();
    for (auto& [digest, urls] : digestBuckets)
        std::sort(urls.begin(), urls.end(), pathLess);
    std::sort(digestBuckets.begin(), digestBuckets.end(), [](const auto& a, const auto& b) {
        return pathLess(a.second.front(), b.second.front());
    });

    std::set<std::string> exactPaths;
    for (const auto& [digest, urls] : digestBuckets) {
        token->throwIfCancelled();
        std::vector<ClutterDuplicateItem> members;
        for (const platform::FileURL& url : urls) {
            if (auto item = makeDuplicateItem(url))
                members.push_back(std::move(*item));
        }
        if (members.size() < 2)
            continue;
        ClutterDuplicateGroup group;
        group.id = platform::Uuid::random();
        std::copy(digest.begin(), digest.end(), group.contentHash.begin());
        group.retainedItemID = retainedDuplicateURL(members);
        group.category = duplicateBucketCategory(members);
        group.kind = ClutterDuplicateKind::exact;
        for (const ClutterDuplicateItem& member : members)
            exactPaths.insert(member.url.path());
        group.items = std::move(members);
        result.groups.push_back(std::move(group));
    }
    const std::size_t exactCount = result.groups.size();

    token->throwIfCancelled();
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
