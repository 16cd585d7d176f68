// The walk of the exact-duplicates task: which files become candidates.
//
// Folders are listed, their entries' statuses read and judged on several threads ahead
// of the walk, which only counts, caps and takes them in the order of the plain walk.
#include <unordered_set>

#include "clutter/duplicates/exact_duplicates_scan_task.h"
#include "clutter/duplicates/file_content_type.h"
#include "clutter/model/clutter_exclusions.h"
#include "clutter/model/clutter_walk.h"
#include "clutter/model/lowercased_name.h"
#include "platform/core/trace.h"
#include "platform/fs/ordered_folder_walk.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

// What a lister found of an entry.
enum CandidateMark : std::uint8_t {
    kExcludedEntry = 1,
    // A regular file of at least the smallest size: its identity is taken, so a later
    // link to it, under any name, is not taken again.
    kSizedFile = 2,
    // Such a file that is no developer artifact, or holds user content all the same.
    kCandidateFile = 4,
};

std::string joinedPath(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    if (folder != "/")
        path = folder;
    path += '/';
    path += name;
    return path;
}

// The clutter exclusions, judged one entry at a time in a walk that never enters an
// excluded folder: below a root that is itself clear, an entry is excluded only by its
// own name, its extension, or by being one of the excluded places exactly (what lies
// below those places is never reached).
class EntryExclusions {
  public:
    explicit EntryExclusions(const std::string& rootPath)
        : prefixes_(clutterExcludedPathPrefixes()), names_(clutterSkippedDirectoryNames()) {
        for (const std::string& prefix : prefixes_)
            everything_ |= platform::isPathAtOrBelow(rootPath, prefix);
        for (std::size_t start = 0; start < rootPath.size();) {
            std::size_t end = rootPath.find('/', start);
            if (end == std::string::npos)
                end = rootPath.size();
            if (end > start &&
                names_.contains(std::string_view(rootPath).substr(start, end - start)))
                everything_ = true;
            start = end + 1;
        }
    }

    bool excludes(std::string_view folder, std::string_view name) const {
        if (everything_ || names_.contains(name))
            return true;
        const std::string_view parent = folder == "/" ? std::string_view() : folder;
        for (const std::string& prefix : prefixes_) {
            if (prefix.size() == parent.size() + 1 + name.size() && prefix.starts_with(parent) &&
                prefix[parent.size()] == '/' && std::string_view(prefix).ends_with(name))
                return true;
        }
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
            return false;
        return clutterSkippedPackageExtensions().contains(lowercasedName(name.substr(dot + 1)));
    }

  private:
    const std::vector<std::string>& prefixes_;
    const std::set<std::string, std::less<>>& names_;
    bool everything_ = false;
};

}  // namespace

bool ExactDuplicatesScanTask::collectSizeCandidates(std::vector<DuplicateCandidate>& candidates,
                                                    const ScanProgress& progress,
                                                    platform::MonotonicTime deadline,
                                                    platform::FolderTreeWalkResult* read) const {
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
    const EntryExclusions exclusions(scope.root.path());
    const std::int64_t smallest = limits.minimumCandidateSize;
    const auto judge = [&](const platform::OrderedWalkEntry& entry) {
        platform::OrderedWalkJudgement judgement;
        if (exclusions.excludes(entry.folderPath, entry.name)) {
            judgement.mark = kExcludedEntry;
            return judgement;
        }
        const struct stat* status = entry.status;
        if (!status)
            return judgement;
        judgement.enter = S_ISDIR(status->st_mode) && !isClutterPackageName(entry.name);
        if (!S_ISREG(status->st_mode) || status->st_size < smallest)
            return judgement;
        judgement.mark = kSizedFile;
        if (!isDeveloperArtifactName(entry.name) ||
            isUserContentType(platform::FileURL(joinedPath(entry.folderPath, entry.name))))
            judgement.mark |= kCandidateFile;
        return judgement;
    };
    platform::OrderedWalkOptions options;
    options.recursive = scope.recursive;
    options.listers = limits.walkListers;
    const platform::FolderTreeWalkResult walked = platform::walkFoldersInOrder(
        scope.root.path(), options, judge, [&](const platform::OrderedWalkEntry& entry) {
            token->throwIfCancelled();
            if (handled >= limits.walkEntryCap) {
                traceCap("max");
                return false;
            }
            if (platform::monotonicNow() > deadline) {
                traceCap("deadline");
                return false;
            }
            if (entry.mark & kExcludedEntry)
                return true;
            const std::int64_t n = ++handled;
            if (scope.recursive && n % 200 == 0 && progress)
                progress(joinedPath(entry.folderPath, entry.name));
            if (!(entry.mark & kSizedFile))
                return true;
            const FileStatus status = fileStatusFrom(*entry.status);
            // A second hard link to a file already taken is the same file, not a copy.
            if (!taken.insert(status.identity).second || !(entry.mark & kCandidateFile))
                return true;
            candidates.push_back({platform::FileURL(joinedPath(entry.folderPath, entry.name)),
                                  status.logicalSize, status.identity, status.dates.modifiedAt});
            return true;
        });
    if (read != nullptr)
        *read = walked;
    if (walked.unreadableFolders > 0)
        platform::emitTrace(platform::TraceLine("clutter.exactdup.enum.unreadable")
                                .add("folders", walked.unreadableFolders)
                                .add("end", platform::folderTreeWalkEndName(walked.end)));
    return whole;
}

}  // namespace brivane
