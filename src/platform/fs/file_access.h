// What the current user may do with a file, as the kernel would judge it for this
// process's effective ids.
#pragma once

#include <string>

namespace brivane::platform {

// Whether the entry at `path` (not followed when it is a link) can be removed by this
// process: its folder is writable and searchable, and, when that folder is sticky, the
// process owns the entry or the folder (or is root). False when nothing is there.
bool isDeletableFile(const std::string& path);

}  // namespace brivane::platform
