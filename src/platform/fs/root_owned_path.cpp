/*
 * Walks from the system root to an entry one name at a time, holding each step by descriptor and
 * checking its owner, mode and type before going on. Each name is opened relative to the folder
 * just checked, so a later swap of the path's text cannot redirect the walk. The first failure
 * ends it with false.
 */
#include "platform/fs/root_owned_path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/unique_fd.h"

namespace brivane::platform {

namespace {

bool isRootsAlone(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && !S_ISLNK(status.st_mode) && status.st_uid == 0 &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool isChangeableOnlyByRoot(std::string_view absolutePath) {
    // A NUL would cut the name short at c_str(), so another entry than the one named would be
    // checked.
    if (!absolutePath.starts_with('/') || absolutePath.find('\0') != std::string_view::npos)
        return false;
    const std::string root = standardizePath(systemRoot());
    const std::string path = standardizePath(absolutePath);
    if (!isPathAtOrBelow(path, root))
        return false;
    UniqueFd at(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at || !isRootsAlone(at.get()))
        return false;
    std::string_view rest = std::string_view(path).substr(root == "/" ? 0 : root.size());
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of('/');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const std::size_t end = rest.find('/');
        const std::string name(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (name == "..")
            return false;
        // O_PATH with O_NOFOLLOW opens a link itself instead of failing, which is why isRootsAlone
        // tests for S_ISLNK.
        UniqueFd next(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next || !isRootsAlone(next.get()))
            return false;
        at = std::move(next);
    }
    return true;
}

}  // namespace brivane::platform
