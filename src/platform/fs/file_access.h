// What the current user may do with a file, as the kernel would judge it for this
// process's effective ids.
#pragma once

#include <sys/stat.h>

#include <string>

namespace brivane::platform {

// Whether the entry at `path` (not followed when it is a link) can be removed by this
// process: its folder is writable and searchable, and, when that folder is sticky, the
// process owns the entry or the folder (or is root). False when nothing is there.
bool isDeletableFile(const std::string& path);

// The same rule on statuses read already: the folder's (links followed), whether this
// process may write in it and search it, and the entry's own.
bool isDeletableEntry(const struct stat& folder, bool folderWritable, const struct stat& entry);

}  // namespace brivane::platform
