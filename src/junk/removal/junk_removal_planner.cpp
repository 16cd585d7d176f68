/*
 * Turns selected findings into a plan: items to remove, whose paths neither repeat nor nest, and
 * skipped candidates with their reasons. Candidates may first be expanded into children, log
 * folders are reduced to the parts that count, and the safety guard then sorts out what may go.
 * One pass over the sorted rest absorbs what a planned folder covers, refuses folders holding a
 * blocked path, and splits folders around findings the user kept. Paths are compared as
 * standardised strings throughout, so a new lookup must standardise its key too. The file system
 * is read here but not changed.
 */
#include "junk/removal/junk_removal_planner.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>

#include "junk/removal/log_folder_parts.h"
#include "platform/core/clock.h"
#include "scan/deletion_safety_guard.h"
#include "scan/file_size.h"
#include "scan/filesystem_adapter.h"

namespace brivane {

namespace {

namespace fs = std::filesystem;

// Spaces out the indices of expanded children: child 7 of candidate 3 gets 3 * 100000 + 7 =
// 300007. Children of different folders stay apart as long as a folder lists no more than 100000
// of them.
constexpr std::int64_t kExpandedIndexFactor = 100000;

std::string standardized(const platform::FileURL& url) {
    return platform::standardizePath(url.path());
}

// Strictly below: a path is not below itself. The added slash keeps "/a/bc" from counting as below
// "/a/b", and the root already ends in one, so it gets no second.
bool isBelow(const std::string& path, const std::string& folder) {
    const std::string prefix = folder == "/" ? folder : folder + "/";
    return path.size() > prefix.size() && path.starts_with(prefix);
}

JunkRemovalSkippedItem skipped(const JunkRemovalCandidate& candidate,
                               JunkRemovalSkipReason reason) {
    return JunkRemovalSkippedItem{candidate.url, candidate.displayName, candidate.estimatedBytes,
                                  reason, localizedSkipDetail(reason)};
}

// Uses lstat, so a link to a folder is not a real one, and neither is a path that cannot be
// examined.
bool isRealDirectory(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The guard's verdict as standardised paths.
struct Partition {
    std::set<std::string> safe;
    std::set<std::string> blocked;
};

// Puts the guard's answer into the same spelling the planner looks paths up by. Duplicates
// collapse in the sets, so one verdict serves each candidate that shares the path.
Partition partitionByGuard(const std::vector<JunkRemovalCandidate>& candidates) {
    std::vector<platform::FileURL> urls;
    urls.reserve(candidates.size());
    for (const JunkRemovalCandidate& candidate : candidates)
        urls.push_back(candidate.url);
    const DeletionSafetyGuard::Partition verdict = DeletionSafetyGuard::partitionSafeURLs(urls);
    Partition partition;
    for (const platform::FileURL& url : verdict.safe)
        partition.safe.insert(standardized(url));
    for (const platform::FileURL& url : verdict.blocked)
        partition.blocked.insert(standardized(url));
    return partition;
}

// The entries of `folder` that can go while every kept finding below it stays: each
// entry that neither is nor holds one, and the same again inside each real folder that
// holds one. A link or anything else on the way to a kept finding stays whole. The
// folders walked through are added to `walked`.
void collectEntriesAround(const std::string& folder, const std::vector<std::string>& kept,
                          const JunkRemovalPlanner::ChildLister& listChildren,
                          std::vector<std::string>& entries, std::set<std::string>& walked) {
    // Recorded before the listing, so a folder counts as walked even when nothing in it can go. If
    // the lister returns nothing for it, no entry is offered and its contents stay.
    walked.insert(folder);
    std::vector<std::string> children;
    for (const platform::FileURL& child : listChildren(platform::FileURL(folder, true)))
        children.push_back(standardized(child));
    // The listing's order is the system's; the plan's should not depend on it.
    std::sort(children.begin(), children.end());
    for (const std::string& child : children) {
        if (std::find(kept.begin(), kept.end(), child) != kept.end())
            continue;
        // Say "/a/b/x" is kept and "/a" holds "b" and "c". Then "c" goes whole, "b" is walked in
        // turn, and inside it everything but "x" can go. "/a" and "/a/b" themselves remain.
        const bool holdsKept = std::any_of(kept.begin(), kept.end(), [&](const std::string& path) {
            return isBelow(path, child);
        });
        if (!holdsKept)
            entries.push_back(child);
        else if (isRealDirectory(child))
            collectEntriesAround(child, kept, listChildren, entries, walked);
    }
}

// A log folder goes whole only while everything in it still counts by the age rule;
// otherwise its counted files (and its subfolders counted throughout) stand in for it,
// so its recent logs and the folder itself stay.
std::vector<JunkRemovalCandidate> countedLogParts(const std::vector<JunkRemovalCandidate>& input) {
    std::vector<JunkRemovalCandidate> candidates;
    candidates.reserve(input.size());
    const LogFolderRules rules = removalLogFolderRules();
    for (const JunkRemovalCandidate& candidate : input) {
        const std::string path = standardized(candidate.url);
        // Only a real folder classified as logs is examined further. Other candidates, single log
        // files and links included, pass through unchanged.
        if (!candidate.classification || candidate.classification->reason != RemovalReason::logs ||
            !isRealDirectory(path)) {
            candidates.push_back(candidate);
            continue;
        }
        const CountedLogFolder counted =
            countLogFolder(path, *KnowledgeBasePredicate::defaultInstance(), rules);
        if (counted.whole) {
            candidates.push_back(candidate);
            continue;
        }
        for (const CountedLogPart& part : counted.parts) {
            // Copying the candidate carries over its group, category, source index and
            // classification, so parts of one folder share an index. Only the path, name and size
            // are the part's own.
            JunkRemovalCandidate piece = candidate;
            piece.url = platform::FileURL(part.path, part.isDirectory);
            piece.displayName = piece.url.lastPathComponent();
            piece.estimatedBytes = part.bytes;
            candidates.push_back(std::move(piece));
        }
    }
    return candidates;
}

}  // namespace

// An error at any point gives an empty list, not a partial one. The planner then errs towards
// leaving things as they are: an unreadable folder is not expanded, and nothing is picked out of
// it around a kept finding.
std::vector<platform::FileURL> listDirectoryChildren(const platform::FileURL& folder) {
    std::vector<platform::FileURL> children;
    std::error_code error;
    fs::directory_iterator it(folder.path(), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        children.emplace_back(it->path().string());
    if (error)
        return {};
    return children;
}

// Links, sockets and entries that cannot be examined count as 0, so a link does not bring in the
// size of its target. Files are measured by allocated size, as are folders.
std::int64_t measureRemovalEntry(const platform::FileURL& entry) {
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) != 0)
        return 0;
    if (S_ISREG(status.st_mode))
        return allocatedFileSize(status);
    if (!S_ISDIR(status.st_mode))
        return 0;
    const ScanOptions options =
        ScanOptions::skipPackages | ScanOptions::allocatedSize | ScanOptions::useSizeCache;
    return DefaultFilesystemAdapter::shared().measureSize(entry.path(), options).bytes;
}

// Resolves links in the parent but not in the last component, so a selected link stays the target
// itself. If "/a/link" leads to "/b", then "/a/link/x" becomes "/b/x", even when "x" is a link
// too. The root has no parent to resolve and is returned as it is.
platform::FileURL JunkRemovalPlanner::resolvedRemovalURL(const platform::FileURL& url) {
    const platform::FileURL standardizedURL(standardized(url), url.isDirectory());
    if (standardizedURL.path() == "/")
        return standardizedURL;
    return standardizedURL.deletingLastPathComponent()
        .resolvingSymlinksInPath()
        .appendingPathComponent(standardizedURL.lastPathComponent(), url.isDirectory());
}

JunkRemovalCandidate JunkRemovalPlanner::candidateFromScanItem(const ScanItem& item,
                                                               std::int64_t sourceIndex) {
    JunkRemovalCandidate candidate;
    candidate.url = platform::FileURL(standardized(item.url), item.url.isDirectory());
    // The item's own name comes first, then its subcategory, then the last part of the path. An
    // empty string counts as absent.
    if (item.displayName && !item.displayName->empty()) {
        candidate.displayName = *item.displayName;
    } else if (item.subCategory && !item.subCategory->empty()) {
        candidate.displayName = *item.subCategory;
    } else {
        candidate.displayName = item.url.lastPathComponent();
    }
    // A negative size would lower the plan's totals, so it is raised to 0.
    candidate.estimatedBytes = std::max<std::int64_t>(item.size, 0);
    candidate.group = item.group;
    candidate.category = item.category;
    candidate.sourceIndex = sourceIndex;
    candidate.classification = item.classification;
    return candidate;
}

JunkRemovalPlan JunkRemovalPlanner::buildFromScanItems(
    const std::vector<ScanItem>& items, const std::vector<platform::FileURL>& keptFindings) {
    std::vector<JunkRemovalCandidate> candidates;
    candidates.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        candidates.push_back(candidateFromScanItem(items[i], static_cast<std::int64_t>(i)));
    // Passing no threshold turns directory expansion off, and identities are captured from the
    // live file system.
    return build(candidates, RemovalFileIdentity::capture, std::nullopt, listDirectoryChildren,
                 keptFindings);
}

std::vector<JunkRemovalCandidate> JunkRemovalPlanner::expandDirectories(
    const std::vector<JunkRemovalCandidate>& candidates, std::int64_t threshold,
    const ChildLister& listChildren) {
    if (threshold < 0 || candidates.empty())
        return candidates;
    std::vector<JunkRemovalCandidate> expanded;
    for (const JunkRemovalCandidate& candidate : candidates) {
        const std::vector<platform::FileURL> children = listChildren(candidate.url);
        // Replaced only above the threshold: with a threshold of 2, a folder of two children stays
        // whole and one of three becomes three candidates. A file or an unreadable folder lists
        // nothing with listDirectoryChildren, so it stays as well. Expansion goes one level deep.
        if (static_cast<std::int64_t>(children.size()) <= threshold) {
            expanded.push_back(candidate);
            continue;
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            JunkRemovalCandidate child;
            child.url = platform::FileURL(standardized(children[i]));
            child.displayName = child.url.lastPathComponent();
            child.estimatedBytes = 0;
            child.group = candidate.group;
            child.category = candidate.category;
            child.sourceIndex =
                candidate.sourceIndex * kExpandedIndexFactor + static_cast<std::int64_t>(i);
            expanded.push_back(std::move(child));
        }
    }
    return expanded;
}

JunkRemovalPlan JunkRemovalPlanner::build(const std::vector<JunkRemovalCandidate>& input,
                                          const IdentityCapture& captureIdentity,
                                          std::optional<std::int64_t> directoryExpansionThreshold,
                                          const ChildLister& listChildren,
                                          const std::vector<platform::FileURL>& keptFindings,
                                          const EntrySizer& sizeEntry) {
    // Expansion and the log split come first, so the requested count and bytes below describe the
    // resulting candidates and may differ from the input's.
    const std::vector<JunkRemovalCandidate> candidates =
        countedLogParts(directoryExpansionThreshold
                            ? expandDirectories(input, *directoryExpansionThreshold, listChildren)
                            : input);

    JunkRemovalPlan plan;
    plan.requestedCount = static_cast<std::int64_t>(candidates.size());
    for (const JunkRemovalCandidate& candidate : candidates)
        plan.requestedBytes += candidate.estimatedBytes;
    if (candidates.empty()) {
        plan.createdAt = platform::wallNow();
        return plan;
    }

    // A candidate goes on only if the guard named it safe; one found in neither set is refused
    // too. The blocked paths are needed again below, to protect them from a selected folder above
    // them.
    const Partition partition = partitionByGuard(candidates);
    std::vector<JunkRemovalCandidate> accepted;
    for (const JunkRemovalCandidate& candidate : candidates) {
        if (partition.safe.count(standardized(candidate.url)) != 0)
            accepted.push_back(candidate);
        else
            plan.skippedItems.push_back(skipped(candidate, JunkRemovalSkipReason::safetyRejected));
    }

    // A path both selected and left unticked is selected.
    std::set<std::string> candidatePaths;
    for (const JunkRemovalCandidate& candidate : candidates)
        candidatePaths.insert(standardized(candidate.url));
    std::vector<std::string> kept;
    for (const platform::FileURL& finding : keptFindings) {
        std::string path = standardized(finding);
        if (candidatePaths.count(path) == 0)
            kept.push_back(std::move(path));
    }

    // The pass below needs a folder ahead of what lies inside it. plannedCover looks upward only,
    // so a child planned first would go unnoticed when its folder came later, and both would be
    // planned.
    sortCandidatesForPlanning(accepted);
    // Each accepted path once, with the first estimate given for it.
    std::map<std::string, std::int64_t> acceptedBytes;
    for (const JunkRemovalCandidate& candidate : accepted)
        acceptedBytes.emplace(standardized(candidate.url), candidate.estimatedBytes);
    // Planned paths never nest: whatever lies below one is covered by it.
    std::map<std::string, std::size_t> plannedAt;
    // Paths whose bytes have already been added to a planned folder, so that a path selected twice
    // adds them once.
    std::set<std::string> absorbed;
    // The folders removed around a kept finding: removing one again would take it along.
    std::set<std::string> removedAround;
    // The identity is captured from the resolved path, while plannedAt is keyed by the candidate's
    // own path, which is what later lookups use. The position is taken before the item is appended
    // and so is its index; an index stays valid when the vector grows.
    const auto planItem = [&](const JunkRemovalCandidate& candidate) {
        JunkRemovalPlanItem item;
        item.url = candidate.url;
        item.resolvedURL = resolvedRemovalURL(candidate.url);
        item.displayName = candidate.displayName;
        item.estimatedBytes = candidate.estimatedBytes;
        item.group = candidate.group;
        item.category = candidate.category;
        item.sourceIndex = candidate.sourceIndex;
        item.identity = captureIdentity ? captureIdentity(item.resolvedURL) : std::nullopt;
        item.classification = candidate.classification;
        plannedAt.emplace(standardized(candidate.url), plan.plannedItems.size());
        plan.plannedItems.push_back(std::move(item));
    };
    // Finds the planned item at the path or at the nearest folder above it. For "/a/b/c" it tries
    // that path, then "/a/b", "/a" and "/". The path is taken by value because it is shortened on
    // the way.
    const auto plannedCover = [&](std::string path) -> std::optional<std::size_t> {
        while (true) {
            if (const auto it = plannedAt.find(path); it != plannedAt.end())
                return it->second;
            const std::size_t slash = path.rfind('/');
            if (slash == std::string::npos || path == "/")
                return std::nullopt;
            path = slash == 0 ? std::string("/") : path.substr(0, slash);
        }
    };

    for (const JunkRemovalCandidate& candidate : accepted) {
        const std::string path = standardized(candidate.url);
        if (const std::optional<std::size_t> cover = plannedCover(path)) {
            plan.skippedItems.push_back(
                skipped(candidate, JunkRemovalSkipReason::coveredByPlannedParent));
            // A duplicate reports the same bytes; a candidate inside reports its own.
            JunkRemovalPlanItem& parent = plan.plannedItems[*cover];
            // With a folder planned at 100 bytes, a candidate of 30 inside it raises the estimate
            // to 130, and the same path a second time adds nothing. A repeat of the folder itself
            // adds nothing either.
            if (standardized(parent.url) != path && absorbed.insert(path).second)
                parent.estimatedBytes += candidate.estimatedBytes;
            continue;
        }
        // A folder that was split is not in plannedAt, so plannedCover misses it. Its removable
        // entries have already been dealt with, and planning it now would take the kept finding
        // too.
        if (removedAround.count(path) != 0) {
            plan.skippedItems.push_back(
                skipped(candidate, JunkRemovalSkipReason::coveredByPlannedParent));
            continue;
        }
        // Removing a folder would take a blocked path inside it along, so with "/a/b/c" blocked,
        // "/a/b" is skipped whole. Unlike a kept finding, a blocked one does not lead to a split.
        const bool coversRefused =
            std::any_of(partition.blocked.begin(), partition.blocked.end(),
                        [&](const std::string& refused) { return isBelow(refused, path); });
        if (coversRefused) {
            plan.skippedItems.push_back(
                skipped(candidate, JunkRemovalSkipReason::coversRejectedDescendant));
            continue;
        }
        std::vector<std::string> keptInside;
        for (const std::string& finding : kept) {
            if (isBelow(finding, path))
                keptInside.push_back(finding);
        }
        // Only a real folder can be split. A link is planned as it stands, since what is reached
        // through it lives in its target.
        if (keptInside.empty() || !isRealDirectory(path)) {
            planItem(candidate);
            continue;
        }

        std::vector<std::string> entries;
        collectEntriesAround(path, keptInside, listChildren, entries, removedAround);
        std::vector<JunkRemovalCandidate> pieces;
        for (const std::string& entry : entries) {
            JunkRemovalCandidate piece = candidate;
            piece.url = platform::FileURL(entry);
            piece.displayName = piece.url.lastPathComponent();
            // What the selected candidates inside it report comes back when they are
            // absorbed, so the piece's own estimate leaves it out.
            std::int64_t inside = 0;
            // Paths that share a prefix sit next to each other in the map, so the walk starts just
            // past "entry/" and ends at the first path not below the entry. The entry's own
            // estimate is not counted.
            for (auto it = acceptedBytes.upper_bound(entry + "/");
                 it != acceptedBytes.end() && isBelow(it->first, entry); ++it) {
                inside += it->second;
            }
            // An entry measured at 500 bytes with selected candidates of 120 and 30 inside starts
            // at 350, and absorbing those two later brings it back to 500. The floor of 0 covers
            // estimates that exceed the measured size, or a missing sizer.
            piece.estimatedBytes =
                std::max<std::int64_t>((sizeEntry ? sizeEntry(piece.url) : 0) - inside, 0);
            pieces.push_back(std::move(piece));
        }
        // The first verdict was on the selected folder, not on these entries, so each needs its
        // own. A refused piece is skipped alone and the others are still planned.
        const Partition piecePartition = partitionByGuard(pieces);
        for (const JunkRemovalCandidate& piece : pieces) {
            if (piecePartition.safe.count(standardized(piece.url)) != 0)
                planItem(piece);
            else
                plan.skippedItems.push_back(skipped(piece, JunkRemovalSkipReason::safetyRejected));
        }
    }
    plan.createdAt = platform::wallNow();
    return plan;
}

}  // namespace brivane
