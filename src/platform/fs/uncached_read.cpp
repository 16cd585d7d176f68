#include "platform/fs/uncached_read.h"

#include <fcntl.h>

#include <cerrno>

namespace brivane::platform {

UncachedReadFile openForUncachedRead(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return {};
    }
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::open(path.c_str(), kFlags | O_DIRECT));
    if (fd)
        return {std::move(fd), true};
    // EINVAL: the file system takes no uncached reads (tmpfs, some network and FUSE file
    // systems); anything else fails the ordinary open the same way.
    if (errno != EINVAL)
        return {};
    return {UniqueFd(::open(path.c_str(), kFlags)), false};
}

int uncachedOpenFlag() {
    return O_DIRECT;
}

bool setUncachedReads(int fd, bool uncached) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    const int wanted = uncached ? flags | O_DIRECT : flags & ~O_DIRECT;
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

}  // namespace brivane::platform
