#include "platform/core/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace brivane::platform {

int writeFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int flushToStorageDevice(int fd) {
    // Linux's fsync waits for the device's own write cache, which is what a full flush
    // asks for elsewhere.
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int keepRoomPastEnd(int fd, std::uint64_t bytes) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return errno;
    const auto most =
        static_cast<std::uint64_t>(std::numeric_limits<off_t>::max() - status.st_size);
    const auto length = static_cast<off_t>(bytes < most ? bytes : most);
    if (length == 0)
        return 0;
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, status.st_size, length) != 0) {
        if (errno != EINTR)
            return errno == ENOTSUP ? EOPNOTSUPP : errno;
    }
    return 0;
}

int releaseRoomPastEnd(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return errno;
    // A cut to the same size drops the blocks past the end (tmpfs and ext4 alike).
    while (::ftruncate(fd, status.st_size) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

}  // namespace brivane::platform
