#include "platform/fs/file_contents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/errno_text.h"
#include "platform/core/error.h"
#include "platform/core/unique_fd.h"

namespace brivane::platform {

std::string readFileContents(const std::string& path, std::uint64_t maxBytes) {
    // Non-blocking, so a FIFO in place of the file cannot stall the open.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        throw Error("Could not open " + path + ": " + errnoText(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw Error("Could not read " + path + ": " + errnoText(errno));
    if (!S_ISREG(info.st_mode))
        throw Error("Could not read " + path + ": not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        throw Error("Could not read " + path + ": the file is larger than " +
                    std::to_string(maxBytes) + " bytes");
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Error("Could not read " + path + ": " + errnoText(errno));
        if (got == 0)
            break;
        // The file may have grown since fstat.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            throw Error("Could not read " + path + ": the file is larger than " +
                        std::to_string(maxBytes) + " bytes");
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace brivane::platform
