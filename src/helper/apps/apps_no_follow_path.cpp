/*
 * Opens an absolute folder path one component at a time, and splits such a path into parent and
 * last name. The opening checks the whole text before it touches the disk, then looks up each name
 * inside the folder it has just reached.
 */
#include "helper/apps/apps_no_follow_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace brivane {

platform::UniqueFd openFolderNoFollow(std::string_view absolutePath, int flags) {
    if (absolutePath.empty() || absolutePath.front() != '/') {
        errno = EINVAL;
        return platform::UniqueFd();
    }
    std::vector<std::string> components;
    std::size_t pos = 0;
    // Empty pieces are dropped, so "/a//b/" yields just "a" and "b".
    while (pos < absolutePath.size()) {
        const std::size_t next = absolutePath.find('/', pos);
        const std::size_t end = next == std::string_view::npos ? absolutePath.size() : next;
        const std::string_view part = absolutePath.substr(pos, end - pos);
        if (part == "." || part == "..") {
            errno = EINVAL;  // a checked path is already resolved
            return platform::UniqueFd();
        }
        if (!part.empty())
            components.emplace_back(part);
        pos = end + 1;
    }
    const int common = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // For "/" alone this open is also the last step, so it takes the caller's flags.
    platform::UniqueFd current(::open("/", (components.empty() ? flags : O_PATH) | common));
    for (std::size_t i = 0; current && i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        // The old folder is closed only after `openat` has used it as its base.
        current = platform::UniqueFd(
            ::openat(current.get(), components[i].c_str(), (last ? flags : O_PATH) | common));
    }
    if (!current)
        return current;
    // O_PATH with O_NOFOLLOW would open a link itself: make sure it is a folder.
    struct stat info {};
    if (::fstat(current.get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        errno = ELOOP;
        return platform::UniqueFd();
    }
    return current;
}

// Trailing slashes go first: "/a/b//" gives "/a" and "b", and "/a" gives "/" and "a". `out` is
// already filled when "." or ".." is refused, so read it only on true.
bool splitParent(std::string_view absolutePath, AppsPathSplit& out) {
    while (absolutePath.size() > 1 && absolutePath.back() == '/')
        absolutePath.remove_suffix(1);
    if (absolutePath.empty() || absolutePath.front() != '/' || absolutePath == "/")
        return false;
    const std::size_t slash = absolutePath.rfind('/');
    out.name = std::string(absolutePath.substr(slash + 1));
    out.parent = slash == 0 ? "/" : std::string(absolutePath.substr(0, slash));
    return !out.name.empty() && out.name != "." && out.name != "..";
}

}  // namespace brivane
