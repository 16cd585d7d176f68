#include "platform/fs/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/core/digest.h"
#include "platform/core/errno_text.h"
#include "platform/core/fd_io.h"
#include "platform/core/random.h"
#include "platform/core/unique_fd.h"

namespace brivane::platform {

namespace {

constexpr int kNameAttempts = 16;
constexpr std::size_t kCopyBufferBytes = 64 * 1024;

[[noreturn]] void fail(const std::string& what, const std::string& path, const std::string& why) {
    throw FileWriteError("Could not " + what + " \"" + path + "\": " + why);
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    fail(what, path, errnoText(error));
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string randomSuffix(const std::string& path) {
    try {
        return toHex(secureRandomBytes(6));
    } catch (const Error& error) {
        fail("create a temporary file for", path, error.description());
    }
}

mode_t modeFor(const std::string& path, unsigned mode, ExistingFileMode existing) {
    struct stat info {};
    if (existing == ExistingFileMode::kept && ::stat(path.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
        return info.st_mode & 07777;
    }
    return static_cast<mode_t>(mode & 07777);
}

// Makes the temporary beside `path`, lets `fill` write it (throwing FileWriteError on
// failure), and puts it in place. Whatever fails, the temporary does not outlive the call.
void replaceThroughTemporary(const std::string& path, mode_t mode,
                             const std::function<void(int fd)>& fill) {
    if (path.empty() || path.back() == '/')
        fail("write", path, EISDIR);
    const std::string folder = folderOf(path);
    const std::size_t slash = path.rfind('/');
    // Cut long names so the temporary one stays within the file system's name limit.
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1, 200);

    std::string temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < kNameAttempts && !fd; ++attempt) {
        temporary = folder + "/." + name + ".tmp-" + randomSuffix(path);
        // Private until it is complete; the asked mode is set just before the rename.
        fd.reset(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd && errno != EEXIST)
            fail("create a temporary file for", path, errno);
    }
    if (!fd)
        fail("create a temporary file for", path, EEXIST);

    try {
        fill(fd.get());
        if (::fchmod(fd.get(), mode) != 0)
            fail("set the permissions of", path, errno);
        if (::fsync(fd.get()) != 0)
            fail("flush", path, errno);
        // A close can report a write the file system deferred.
        if (::close(fd.release()) != 0)
            fail("write", path, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            fail("replace", path, errno);
    } catch (...) {
        fd.reset();
        ::unlink(temporary.c_str());
        throw;
    }

    // The rename is durable only once the folder's entry is on disk.
    const UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd)
        fail("flush the folder of", path, errno);
    // Some file systems cannot flush a folder; the file itself is on disk already.
    if (::fsync(folderFd.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        fail("flush the folder of", path, errno);
}

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode,
                         ExistingFileMode existing) {
    replaceThroughTemporary(path, modeFor(path, mode, existing), [&](int fd) {
        if (const int error = writeFully(fd, bytes); error != 0)
            fail("write", path, error);
    });
}

void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         unsigned mode, ExistingFileMode existing) {
    writeFileAtomically(path,
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        mode, existing);
}

void copyFileAtomically(const std::string& source, const std::string& target) {
    const auto failCopy = [&](const std::string& why) {
        throw FileWriteError("Could not copy \"" + source + "\" to \"" + target + "\": " + why);
    };
    // Non-blocking so that a FIFO put in the file's place cannot hold the call.
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in)
        failCopy(errnoText(errno));
    struct stat info {};
    if (::fstat(in.get(), &info) != 0)
        failCopy(errnoText(errno));
    if (!S_ISREG(info.st_mode))
        failCopy("not a regular file");

    replaceThroughTemporary(target, info.st_mode & 0777, [&](int fd) {
        char buffer[kCopyBufferBytes];
        for (;;) {
            const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                failCopy(errnoText(errno));
            if (got == 0)
                return;
            if (const int error =
                    writeFully(fd, std::string_view(buffer, static_cast<std::size_t>(got)));
                error != 0) {
                fail("write", target, error);
            }
        }
    });
}

}  // namespace brivane::platform
