// A depth-first walk of a folder tree in the order of a plain one-thread walk (each
// folder's entries in byte order of their names, a folder before its contents) whose
// folders are listed ahead of the caller on other threads: while the caller goes
// through the entries one by one, the folders it will enter next are read, their
// entries' statuses taken and judged. So the order of the visits, and any cap that
// counts them, is that of the plain walk, and the system calls of the walk run on
// several cores.
//
// Folders are opened relative to their parent's open folder, never through a link, so
// a swapped parent cannot send the walk elsewhere. A folder that cannot be opened or
// read is passed over and counted. Short of descriptors, the walk lets go of the open
// parents of the folders still queued and opens each from the root instead, by a path
// that refuses links, checked to be the folder listed; a folder it cannot open even
// then is counted as well, and the walk marked a part for want of descriptors.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dispatch/concurrent_perform.h"  // usableProcessorCount, which walkers size by
#include "platform/fs/folder_walk_result.h"

namespace brivane::platform {

struct OrderedWalkOptions {
    // Whether the walk enters folders at all; without it only the root's entries come.
    bool recursive = true;
    // Names that begin with "." are left out, never judged nor visited.
    bool skipHidden = true;
    // Threads that list folders besides the caller; 0 lists each folder as the caller
    // reaches it.
    std::size_t listers = 0;
    // Entries listed ahead of the caller at most, so a walk stopped early (a cap) wastes
    // little and memory stays bounded. The caller lists a folder itself when it needs it
    // and no lister has taken it, so it never waits on work still queued.
    std::size_t lookahead = 16'384;
};

// How a lister judged an entry: whether the walk enters it (a folder) and a small value
// of the caller's, handed back with the entry.
struct OrderedWalkJudgement {
    bool enter = false;
    std::uint8_t mark = 0;
};

struct OrderedWalkEntry {
    // The folder's path: the root's as given, then names joined with "/".
    std::string_view folderPath;
    std::string_view name;
    // The entry's own status (a link is not followed); null when it could not be read.
    const struct stat* status = nullptr;
    std::uint8_t mark = 0;
};

// Called on lister threads, several at once, with `mark` unset. What it throws ends the
// walk when the caller reaches that folder.
using OrderedWalkJudge = std::function<OrderedWalkJudgement(const OrderedWalkEntry&)>;
// Called on the caller's thread in walk order; false ends the walk. What it throws ends
// the walk and passes on, once the listers have let go of the judge.
using OrderedWalkVisitor = std::function<bool(const OrderedWalkEntry&)>;

// The walk's result: rootUnreadable (or outOfDescriptors), visiting nothing, when the
// root cannot be opened or listed; stopped when the visitor ended it.
FolderTreeWalkResult walkFoldersInOrder(const std::string& rootPath,
                                        const OrderedWalkOptions& options,
                                        const OrderedWalkJudge& judge,
                                        const OrderedWalkVisitor& visit);

}  // namespace brivane::platform
