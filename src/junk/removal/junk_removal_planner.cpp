#include "junk/removal/junk_removal_planner.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "platform/core/clock.h"
#include "scan/deletion_safety_guard.h"

namespace brivane {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kExpandedIndexFactor = 100000;

std::string standardized(const platform::FileURL& url) {
    return platform::standardizePath(url.path());
}

bool isBelow(const std::string& path, const std::string& folder) {
    const std::string prefix = folder == "/" ? folder : folder + "/";
    return path.size() > prefix.size() && path.starts_with(prefix);
}

JunkRemovalSkippedItem skipped(const JunkRemovalCandidate& candidate,
                               JunkRemovalSkipReason reason) {
    return JunkRemovalSkippedItem{candidate.url, candidate.displayName, candidate.estimatedBytes,
                                  reason, localizedSkipDetail(reason)};
}

}  // namespace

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
    if (item.displayName && !item.displayName->empty()) {
        candidate.displayName = *item.displayName;
    } else if (item.subCategory && !item.subCategory->empty()) {
        candidate.displayName = *item.subCategory;
    } else {
        candidate.displayName = item.url.lastPathComponent();
    }
    candidate.estimatedBytes = std::max<std::int64_t>(item.size, 0);
    candidate.group = item.group;
    candidate.category = item.category;
    candidate.sourceIndex = sourceIndex;
    candidate.classification = item.classification;
    return candidate;
}

JunkRemovalPlan JunkRemovalPlanner::buildFromScanItems(const std::vector<ScanItem>& items) {
    std::vector<JunkRemovalCandidate> candidates;
    candidates.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        candidates.push_back(candidateFromScanItem(items[i], static_cast<std::int64_t>(i)));
    return build(candidates);
}

std::vector<JunkRemovalCandidate> JunkRemovalPlanner::expandDirectories(
    const std::vector<JunkRemovalCandidate>& candidates, std::int64_t threshold,
    const ChildLister& listChildren) {
    if (threshold < 0 || candidates.empty())
        return candidates;
    std::vector<JunkRemovalCandidate> expanded;
    for (const JunkRemovalCandidate& candidate : candidates) {
        const std::vector<platform::FileURL> children = listChildren(candidate.url);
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
                                          const ChildLister& listChildren) {
    const std::vector<JunkRemovalCandidate> candidates =
        directoryExpansionThreshold
            ? expandDirectories(input, *directoryExpansionThreshold, listChildren)
            : input;

    JunkRemovalPlan plan;
    plan.requestedCount = static_cast<std::int64_t>(candidates.size());
    for (const JunkRemovalCandidate& candidate : candidates)
        plan.requestedBytes += candidate.estimatedBytes;
    if (candidates.empty()) {
        plan.createdAt = platform::wallNow();
        return plan;
    }

    std::vector<platform::FileURL> urls;
    urls.reserve(candidates.size());
    for (const JunkRemovalCandidate& candidate : candidates)
        urls.push_back(candidate.url);
    const DeletionSafetyGuard::Partition partition = DeletionSafetyGuard::partitionSafeURLs(urls);
    std::set<std::string> safe;
    std::set<std::string> blocked;
    for (const platform::FileURL& url : partition.safe)
        safe.insert(standardized(url));
    for (const platform::FileURL& url : partition.blocked)
        blocked.insert(standardized(url));

    std::vector<JunkRemovalCandidate> accepted;
    for (const JunkRemovalCandidate& candidate : candidates) {
        if (safe.count(standardized(candidate.url)) != 0)
            accepted.push_back(candidate);
        else
            plan.skippedItems.push_back(skipped(candidate, JunkRemovalSkipReason::safetyRejected));
    }

    sortCandidatesForPlanning(accepted);
    std::set<std::string> plannedPaths;
    std::vector<std::string> plannedList;
    for (const JunkRemovalCandidate& candidate : accepted) {
        const std::string path = standardized(candidate.url);
        const bool covered =
            plannedPaths.count(path) != 0 ||
            std::any_of(plannedList.begin(), plannedList.end(), [&](const std::string& planned) {
                return path == planned || isBelow(path, planned);
            });
        if (covered) {
            plan.skippedItems.push_back(
                skipped(candidate, JunkRemovalSkipReason::coveredByPlannedParent));
            continue;
        }
        const bool coversRefused = std::any_of(
            blocked.begin(), blocked.end(),
            [&](const std::string& refused) { return refused != path && isBelow(refused, path); });
        if (coversRefused) {
            plan.skippedItems.push_back(
                skipped(candidate, JunkRemovalSkipReason::coversRejectedDescendant));
            continue;
        }
        plannedPaths.insert(path);
        plannedList.push_back(path);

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
        plan.plannedItems.push_back(std::move(item));
    }
    plan.createdAt = platform::wallNow();
    return plan;
}

}  // namespace brivane
