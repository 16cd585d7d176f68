// Opening a checked path as root without following any symbolic link on the way, so a
// link swapped in after the check cannot redirect the action.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/unique_fd.h"

namespace brivane {

// The folder at an absolute path, reached component by component from "/" with every
// step refusing a symbolic link; `flags` are the open flags of the last step (O_PATH or
// O_RDONLY; O_DIRECTORY, O_NOFOLLOW and O_CLOEXEC are added). On failure the descriptor
// is empty and errno says why (ELOOP or ENOTDIR for a link on the way).
platform::UniqueFd openFolderNoFollow(std::string_view absolutePath, int flags);

// "/a/b/c" -> {"/a/b", "c"}; no value for "/" or a path that is not absolute, and for
// a last component of "." or "..".
struct AppsPathSplit {
    std::string parent;
    std::string name;
};
bool splitParent(std::string_view absolutePath, AppsPathSplit& out);

}  // namespace brivane
