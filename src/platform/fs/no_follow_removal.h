// Removing an item for good without ever following a symbolic link. The item's folder
// is opened one component at a time refusing links, the item is named relative to it,
// and a folder is emptied through descriptors of its own sub-folders, each opened
// without following a link. A link anywhere, the item itself included, is removed as a
// link; what it points to is never touched. So a link swapped in during the removal
// cannot send it anywhere else, and no path is ever handed to a recursive delete.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/no_follow_folder.h"

namespace brivane::platform {

// The entry at the path is no longer the file that was checked; nothing was removed.
class EntryChangedError : public NoFollowError {
  public:
    explicit EntryChangedError(const std::string& path)
        : NoFollowError(0, path + " changed after it was checked.") {}
};

// Removes the item at `absolutePath`: a file, a link or anything else by unlinking it,
// a folder with everything in it. With `expected`, the entry must still be that file
// (device and inode), else EntryChangedError and nothing is removed. Entries that
// cannot be removed do not stop the others; the first failure is thrown at the end as
// a NoFollowError (ENOENT when nothing was there), so a folder may then be left in
// part. The removal never leaves the file system of the item's folder: a folder where
// another file system (or another mount) is mounted is left with all it holds, and
// its path is named in the error thrown at the end (EXDEV when nothing else failed);
// an item that is itself a mount point is left whole. Sub-folders are held open while
// they are emptied: a tree deeper than the descriptors the process may open fails
// part-way (EMFILE).
void removeItemWithoutFollowingLinks(std::string_view absolutePath,
                                     const std::optional<ExpectedEntry>& expected = std::nullopt);

}  // namespace brivane::platform
