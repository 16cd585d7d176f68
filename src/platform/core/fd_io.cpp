#include "platform/core/fd_io.h"

#include <unistd.h>

#include <cerrno>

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

}  // namespace brivane::platform
