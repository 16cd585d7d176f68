// The one depth-first walk of a folder tree that every feature measures and lists with,
// and the tree measure built on it.
//
// Each folder is opened relative to its parent's open folder and never through a link,
// so a parent swapped for a link after it was read cannot send the walk elsewhere; a
// folder that cannot be opened or read is passed over and counted. The walk holds one
// open folder per level while descriptors last. When the process runs short, it reads
// the rest of the folders above whole (names and statuses), lets go of them, and opens
// the next folder from the root, refusing links on the way and checking it is the
// folder it read; so a tree deeper than the limit of open files is still walked whole
// with two descriptors free. A folder it cannot open even then is passed over and
// counted, the rest walked, and the walk marked as a part for want of descriptors.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/fs/folder_walk_result.h"

namespace brivane::platform {

struct FolderTreeEntry {
    // The folder's path joined with "/" and the name; the root's as given.
    std::string_view path;
    std::string_view name;
    // The entry's own status (a link is not followed); null when it could not be read.
    const struct stat* status = nullptr;
    // 1 for the root's own entries.
    std::size_t depth = 1;
    // The entry lies on another device than the root (a mount point, for a folder).
    bool otherDevice = false;
};

enum class FolderTreeAction {
    proceed,          // go on, into the entry when it is a folder
    skipDescendants,  // go on, but not into this folder
    stop,             // end the walk
};

using FolderTreeVisitor = std::function<FolderTreeAction(const FolderTreeEntry&)>;

struct FolderTreeWalkOptions {
    // Names that begin with "." are left out entirely, never visited.
    bool skipHidden = false;
    // Each folder's entries in byte order of their names, so two walks of one tree see
    // the same entries in the same order; otherwise in the order the file system gives.
    bool sortedByName = false;
    // Folders on another device than the root's are visited but never entered.
    bool sameDevice = false;
    // Nor is a folder on another mount than the root's, a bind mount of the root's own
    // file system included: each is told by the folder it opened, never by its path.
    // One that cannot be told is passed over and counted as unreadable.
    bool sameMount = false;
    // Entries the listing itself marks as anything but a folder (links among them) are
    // passed over without reading their status, for walks that look only for folders.
    bool foldersOnly = false;
    // Told of each folder counted among the unreadable ones (the root among them), with
    // its path, so a scan over many walks counts a folder two of them missed once.
    std::function<void(std::string_view path)> unreadable;
};

// Walks the folder at `rootPath` (a final link is followed to reach it), parents before
// their contents. What the visitor throws ends the walk and passes on.
FolderTreeWalkResult walkFolderTree(const std::string& rootPath,
                                    const FolderTreeWalkOptions& options,
                                    const FolderTreeVisitor& visit);
// The same from a folder the caller opened (it stays the caller's, left open);
// `rootPath` only names the entries.
FolderTreeWalkResult walkFolderTree(int rootDescriptor, const std::string& rootPath,
                                    const FolderTreeWalkOptions& options,
                                    const FolderTreeVisitor& visit);

// The walk's own result (stopped: the stop check said yes, or a folder lay deeper than
// maxDepth) with the figures it counted.
struct FolderTreeMeasurement : FolderTreeWalkResult {
    // Of the regular files counted: their blocks x 512, or their logical sizes.
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    // Every entry visited, of any kind.
    std::int64_t entries = 0;
    bool tooDeep = false;

    bool operator==(const FolderTreeMeasurement&) const = default;
};

struct FolderTreeMeasureOptions {
    FolderTreeWalkOptions walk;
    // Blocks x 512 (what the file occupies) or the logical size.
    bool allocatedSize = true;
    // Asked before the first entry and then every `checkInterval` entries; true ends
    // the walk as stopped.
    std::function<bool()> shouldStop;
    // Looked at with the stop check (on the monotonic clock): once past, the walk ends
    // as pastDeadline.
    std::optional<MonotonicTime> deadline;
    std::int64_t checkInterval = 256;
    // Asked of each folder (its status read) before the walk enters it; false passes
    // over it and what it holds. Not asked of a folder `walk.sameDevice` keeps out.
    std::function<bool(const FolderTreeEntry&)> enter;
    // Told of every entry after it was counted, with the figures so far.
    std::function<void(const FolderTreeEntry&, const FolderTreeMeasurement&)> visited;
    // A folder at this depth or deeper (1 for the root's own entries) ends the walk as
    // stopped with `tooDeep`.
    std::optional<std::size_t> maxDepth;
};

// What a regular file occupies on disk, its blocks x 512 (saturating); 0 for anything
// else.
std::int64_t allocatedFileBytes(const struct stat& status);

// The sizes of the regular files below the folder (links neither counted nor followed;
// a file with two names inside counts twice).
FolderTreeMeasurement measureFolderTree(const std::string& rootPath,
                                        const FolderTreeMeasureOptions& options);
FolderTreeMeasurement measureFolderTree(int rootDescriptor, const std::string& rootPath,
                                        const FolderTreeMeasureOptions& options);

}  // namespace brivane::platform
