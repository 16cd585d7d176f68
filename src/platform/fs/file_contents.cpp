#include "platform/fs/file_contents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/core/errno_text.h"
#include "platform/core/unique_fd.h"

namespace brivane::platform {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

[[noreturn]] void fail(const std::string& what, const std::string& path, int error,
                       FileReadError::Reason reason) {
    throw FileReadError("Could not " + what + " " + path + ": " + errnoText(error), reason, error);
}

std::string linkFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "a/../b/name" as the folder really is, for a path a user may be shown; as it was when
// the folder cannot be resolved.
std::string withFolderResolved(const std::string& path) {
    const std::string folder = linkFolderOf(path);
    char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string out = resolved;
    std::free(resolved);
    return (out == "/" ? out : out + "/") + path.substr(folder.size());
}

}  // namespace

std::string readFileContents(const std::string& path, std::uint64_t maxBytes) {
    using Reason = FileReadError::Reason;
    const auto tooLarge = [&] {
        throw FileReadError("Could not read " + path + ": the file is larger than " +
                                std::to_string(maxBytes) + " bytes",
                            Reason::tooLarge);
    };
    // Non-blocking, so a FIFO in place of the file cannot stall the open.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        fail("open", path, errno, Reason::open);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        fail("read", path, errno, Reason::read);
    if (!S_ISREG(info.st_mode))
        throw FileReadError("Could not read " + path + ": not a regular file",
                            Reason::notRegularFile);
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        tooLarge();
    try {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                fail("read", path, errno, Reason::read);
            if (got == 0)
                break;
            // The file may have grown since fstat.
            if (bytes.size() + static_cast<std::size_t>(got) > maxBytes)
                tooLarge();
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    } catch (const std::bad_alloc&) {
        fail("read", path, ENOMEM, Reason::read);
    }
}

std::string linkTargetPath(const std::string& path) {
    std::string current = path;
    for (int followed = 0; followed <= kMostLinks; ++followed) {
        char target[4096];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        if (length < 0) {
            // Not a link, or nothing there: this is where the file is (or will be).
            if (errno == EINVAL || errno == ENOENT)
                return followed == 0 ? current : withFolderResolved(current);
            fail("open", path, errno, FileReadError::Reason::open);
        }
        if (static_cast<std::size_t>(length) == sizeof target)
            fail("open", path, ENAMETOOLONG, FileReadError::Reason::open);
        const std::string link(target, static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : linkFolderOf(current) + link;
    }
    fail("open", path, ELOOP, FileReadError::Reason::open);
}

}  // namespace brivane::platform
