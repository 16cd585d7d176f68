// File-size primitives the scan tasks measure their findings with: allocated sizes,
// folder and link tests, the tree walk behind them and the slow folder sizing that
// fast sizing falls back to.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "platform/core/file_url.h"
#include "platform/fs/folder_walk_result.h"
#include "scan/scan_task.h"

namespace brivane {

// Byte counts never wrap: a total that would overflow stays at the largest value.
inline std::int64_t addSaturating(std::int64_t total, std::int64_t bytes) {
    if (bytes > 0 && total > std::numeric_limits<std::int64_t>::max() - bytes)
        return std::numeric_limits<std::int64_t>::max();
    return total + bytes;
}

// The bytes a regular file occupies on disk (its blocks x 512); 0 for a symbolic link,
// anything that is not a regular file, or a status that cannot be read. Links are
// never followed.
std::int64_t allocatedFileSize(const platform::FileURL& url);
std::int64_t allocatedFileSize(const struct stat& status);

// Whether something exists at the tilde-expanded path and is a folder, following a
// symbolic link.
bool directoryExists(std::string_view path);

// Whether the tilde-expanded path is itself a symbolic link; false when unreadable.
bool isSymbolicLink(std::string_view path);

// One entry of enumerateDirectoryTree.
struct DirectoryTreeEntry {
    const std::string& path;
    std::string_view name;
    // The entry's own status (links not followed); null when it cannot be read.
    const struct stat* status;
};

enum class DirectoryTreeAction {
    proceed,          // go on, into the entry when it is a folder
    skipDescendants,  // go on, but not into this folder
    stop,             // end the walk
};

// Visits everything below the folder, parents before their contents. Symbolic links
// are reported but never followed; folders that cannot be opened are passed over and
// counted, in the result and in the calling thread's scan record. With
// `skipHiddenEntries`, names beginning with "." are left out entirely. The walk's result
// (rootUnreadable, nothing visited, when the folder itself cannot be opened).
platform::FolderTreeWalkResult enumerateDirectoryTree(
    const std::string& root, bool skipHiddenEntries,
    const std::function<DirectoryTreeAction(const DirectoryTreeEntry&)>& visit);
// The same, visiting only folders (and entries whose kind the listing does not tell):
// the files are never read, for walks that look for folders by name.
platform::FolderTreeWalkResult enumerateFolderTree(
    const std::string& root, bool skipHiddenEntries,
    const std::function<DirectoryTreeAction(const DirectoryTreeEntry&)>& visit);

// The allocated bytes of every regular file below the tilde-expanded folder, walked
// entry by entry. A root that is a symbolic link, missing or not a folder gives 0; a
// walk stopped by the thread's cancelled scan token gives what it had counted. Links
// inside are not descended into. Never fails; `read`, when given, receives the walk's
// result (what it could not read goes to the calling thread's scan record as well).
std::int64_t legacyDirectorySize(std::string_view path, const ScanProgress& progress = {},
                                 platform::FolderTreeWalkResult* read = nullptr);

}  // namespace brivane
