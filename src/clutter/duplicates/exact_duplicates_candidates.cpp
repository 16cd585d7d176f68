// The walk of the exact-duplicates task: which files become candidates.
#include <unordered_set>

#include "clutter/duplicates/exact_duplicates_scan_task.h"
#include "clutter/duplicates/file_content_type.h"
#include "clutter/model/clutter_exclusions.h"
#include "clutter/model/clutter_walk.h"
#include "platform/core/trace.h"
#include "scan/file_size.h"

namespace brivane {

bool ExactDuplicatesScanTask::collectSizeCandidates(std::vector<DuplicateCandidate>& candidates,
                                                    const ScanProgress& progress,
                                                    platform::MonotonicTime deadline) const {
    if (!directoryExists(scope.root.path()))
        return true;
    struct IdentityHash {
        std::size_t operator()(const FileIdentity& id) const noexcept {
            return std::hash<std::uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
        }
    };
    std::unordered_set<FileIdentity, IdentityHash> taken;
    std::int64_t handled = 0;
    bool whole = true;
    const auto traceCap = [&](std::string_view reason) {
        platform::emitTrace(platform::TraceLine("clutter.exactdup.enum.cap")
                                .add("count", handled)
                                .add("reason", reason));
        whole = false;
    };
    walkClutterScope(scope, [&](const ClutterWalkEntry& entry) {
        token->throwIfCancelled();
        if (handled >= limits.walkEntryCap) {
            traceCap("max");
            return ClutterWalkAction::stop;
        }
        if (platform::monotonicNow() > deadline) {
            traceCap("deadline");
            return ClutterWalkAction::stop;
        }
        if (isExcludedFromClutterScan(entry.url))
            return ClutterWalkAction::skipDescendants;
        const std::int64_t n = handled + 1;
        handled = n;
        if (scope.recursive && n % 200 == 0 && progress)
            progress(entry.url.path());
        const auto& status = entry.status;
        if (!status || status->isDirectory || status->isSymbolicLink)
            return ClutterWalkAction::proceed;
        // A second hard link to a file already taken is the same file, not a copy.
        if (!taken.insert(status->identity).second)
            return ClutterWalkAction::proceed;
        // The size the stages compare and read, so every file admitted can be sampled.
        if (!status->isRegularFile || status->logicalSize < limits.minimumCandidateSize)
            return ClutterWalkAction::proceed;
        if (isDeveloperArtifact(entry.url) && !isUserContentType(entry.url))
            return ClutterWalkAction::proceed;
        candidates.push_back(
            {entry.url, status->logicalSize, status->identity, status->dates.modifiedAt});
        return ClutterWalkAction::proceed;
    });
    return whole;
}

}  // namespace brivane
