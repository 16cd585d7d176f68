/*
 * Opens a folder by walking its path one part at a time, refusing symbolic links below the
 * starting folder, then works on its files through the descriptor it holds. Later calls use that
 * descriptor and a single plain name, so replacing a parent folder afterwards does not redirect
 * them. The walk checks the owner and mode of each folder it enters and keeps one flag for the
 * chain. Files are read up to a size limit, created only where nothing exists, and replaced by
 * renaming a finished temporary file. A NoFollowError carries a failed call's errno, or 0 for a
 * failed check.
 */
#include "helper/service/no_follow_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/errno_text.h"
#include "platform/core/locations.h"
#include "platform/core/random.h"

namespace brivane {

namespace {

NoFollowError systemError(int error, const std::string& path) {
    return NoFollowError(error, path + ": " + platform::errnoText(error));
}

NoFollowError checkError(const std::string& path, const std::string& reason) {
    return NoFollowError(0, path + " " + reason);
}

// Closes its descriptor on leaving scope, so the throws in open and the file methods leak nothing.
// Callers pass errno to systemError before the unwinding reaches close.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Accepts one entry of the folder and nothing that leads elsewhere. A null byte is refused since
// c_str() would end the name there and another file would be used.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Empty parts are dropped, so "/a//b/" gives a and b.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<SplitPath> splitParentPath(std::string_view absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/')
        return std::nullopt;
    // For "/a/b" the parent is "/a" and the name b. For "/b" the parent would be empty and becomes
    // "/", while "/a/" is refused because its name is empty.
    const std::size_t slash = absolutePath.rfind('/');
    const std::string_view name = absolutePath.substr(slash + 1);
    if (!isPlainName(name))
        return std::nullopt;
    std::string parent(absolutePath.substr(0, slash));
    if (parent.empty())
        parent = "/";
    return SplitPath{std::move(parent), std::string(name)};
}

// Root or the effective user must be the owner, and neither group nor others may write: mode 0755
// passes, 0775 does not.
bool NoFollowFolder::isTrustedStatus(const struct stat& status) {
    const bool trustedOwner = status.st_uid == 0 || status.st_uid == ::geteuid();
    return trustedOwner && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

NoFollowFolder NoFollowFolder::open(std::string_view absolutePath, const Options& options) {
    const std::string path(absolutePath);
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        throw checkError(path, "is not an absolute path.");

    // The system root is where the process was told to look; below it nothing is
    // taken on trust.
    std::string base = "/";
    std::string_view rest = absolutePath;
    const std::string root = platform::systemRoot();
    // The slash in the comparison keeps a sibling out: with root "/r", the path "/r/x" matches but
    // "/rx" does not.
    if (root != "/" &&
        (absolutePath == root || absolutePath.substr(0, root.size() + 1) == root + "/")) {
        char resolved[PATH_MAX];
        if (::realpath(root.c_str(), resolved) == nullptr)
            throw systemError(errno, root);
        base = resolved;
        rest = absolutePath.substr(root.size());
    }

    Fd current(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0)
        throw systemError(errno, base);

    bool trusted = true;
    std::string walked = base == "/" ? std::string() : root;
    for (const std::string& part : components(rest)) {
        if (part == ".")
            continue;
        walked += "/" + part;
        if (part == "..")
            throw checkError(walked, "leaves the folder it names.");
        int next = ::openat(current.get(), part.c_str(), kFolderFlags);
        if (next < 0 && errno == ENOENT && options.create) {
            // EEXIST means something else made the entry in between; the second openat then
            // applies the same no-follow rule to it.
            if (::mkdirat(current.get(), part.c_str(), options.create->mode) != 0 &&
                errno != EEXIST)
                throw systemError(errno, walked);
            next = ::openat(current.get(), part.c_str(), kFolderFlags);
            // The mode given to mkdirat is cut by the umask, so the exact mode is set again on the
            // open descriptor.
            if (next >= 0 && (::fchown(next, options.create->owner, options.create->group) != 0 ||
                              ::fchmod(next, options.create->mode) != 0)) {
                const int error = errno;
                ::close(next);
                throw systemError(error, walked);
            }
        }
        if (next < 0) {
            const int error = errno;
            // The errno for opening a link with these flags differs between systems, so the entry
            // itself is looked at to give a clear message. Other failures report the error saved
            // above.
            struct stat link {};
            if (::fstatat(current.get(), part.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(link.st_mode))
                throw checkError(walked, "is a symbolic link.");
            throw systemError(error, walked);
        }
        current.reset(next);
        struct stat status {};
        if (::fstat(current.get(), &status) != 0)
            throw systemError(errno, walked);
        if (!isTrustedStatus(status)) {
            // One such folder clears the flag for the whole chain, and nothing sets it again. It
            // is an error only when the caller asked for that.
            trusted = false;
            if (options.requireTrustedChain)
                throw checkError(walked, "can be changed by other users.");
        }
    }
    if (walked.empty())
        walked = "/";
    return NoFollowFolder(current.release(), std::move(walked), trusted);
}

NoFollowFolder::NoFollowFolder(NoFollowFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      chainTrusted_(other.chainTrusted_) {}

NoFollowFolder& NoFollowFolder::operator=(NoFollowFolder&& other) noexcept {
    // Without this test a self-move would close the descriptor and keep its number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        chainTrusted_ = other.chainTrusted_;
    }
    return *this;
}

NoFollowFolder::~NoFollowFolder() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string NoFollowFolder::entryPath(std::string_view name) const {
    return (path_ == "/" ? std::string() : path_) + "/" + std::string(name);
}

struct stat NoFollowFolder::status() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        throw systemError(errno, path_);
    return status;
}

// An absent entry gives an empty optional, while other failures throw. A link is described itself,
// not its target.
std::optional<struct stat> NoFollowFolder::entryStatus(std::string_view name) const {
    if (!isPlainName(name))
        throw checkError(entryPath(name), "is not a file name.");
    const std::string entry(name);
    struct stat status {};
    if (::fstatat(fd_, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return status;
    if (errno == ENOENT)
        return std::nullopt;
    throw systemError(errno, entryPath(name));
}

std::string NoFollowFolder::readRegularFile(std::string_view name, std::size_t maxBytes,
                                            struct stat* statusOut) const {
    const std::string path = entryPath(name);
    if (!isPlainName(name))
        throw checkError(path, "is not a file name.");
    const std::string entry(name);
    // Non-blocking, so a pipe put in the file's place cannot stall the open.
    Fd file(
        ::openat(fd_, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ELOOP)
            throw checkError(path, "is a symbolic link.");
        throw systemError(errno, path);
    }
    struct stat status {};
    // Checks the open descriptor, not the name, so the file tested is the one read.
    if (::fstat(file.get(), &status) != 0)
        throw systemError(errno, path);
    if (!S_ISREG(status.st_mode))
        throw checkError(path, "is not a regular file.");
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes)
        throw checkError(path, "is larger than " + std::to_string(maxBytes) + " bytes.");

    std::string contents;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw systemError(errno, path);
        }
        if (count == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(count));
        // Checked again while reading, as the file can grow after fstat. Exactly maxBytes is
        // allowed.
        if (contents.size() > maxBytes)
            throw checkError(path, "is larger than " + std::to_string(maxBytes) + " bytes.");
    }
    if (statusOut != nullptr)
        *statusOut = status;
    return contents;
}

void NoFollowFolder::createFile(std::string_view name, std::string_view contents, mode_t mode,
                                uid_t owner, gid_t group) const {
    const std::string path = entryPath(name);
    if (!isPlainName(name))
        throw checkError(path, "is not a file name.");
    const std::string entry(name);
    // O_EXCL makes this fail if the name exists, even as a link. Mode 0600 keeps other users out
    // until the owner and mode are set.
    Fd file(
        ::openat(fd_, entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0)
        throw systemError(errno, path);
    struct stat created {};
    // The chain stops at the first failure, so errno belongs to that step. The owner is set before
    // the mode because chown can clear set-ID bits, and fsync comes last to cover the earlier
    // steps.
    const bool ok = ::fstat(file.get(), &created) == 0 && writeAll(file.get(), contents) &&
                    ::fchown(file.get(), owner, group) == 0 && ::fchmod(file.get(), mode) == 0 &&
                    ::fsync(file.get()) == 0;
    if (!ok) {
        const int error = errno;
        struct stat now {};
        // Removes the entry only if it is still the file made above, not one put there since.
        if (::fstatat(fd_, entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, created))
            ::unlinkat(fd_, entry.c_str(), 0);
        throw systemError(error, path);
    }
}

// Readers see the old file or the complete new one, since the contents are written and synced
// under another name before the rename.
void NoFollowFolder::replaceFile(std::string_view name, std::string_view contents,
                                 mode_t mode) const {
    if (!isPlainName(name))
        throw checkError(entryPath(name), "is not a file name.");
    std::string temporary = "." + std::string(name) + ".tmp-";
    for (const std::uint8_t byte : platform::secureRandomBytes(8)) {
        static constexpr char kHex[] = "0123456789abcdef";
        temporary += kHex[byte >> 4];
        temporary += kHex[byte & 0xF];
    }
    createFile(temporary, contents, mode, ::geteuid(), ::getegid());
    const std::string entry(name);
    if (::renameat(fd_, temporary.c_str(), fd_, entry.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(fd_, temporary.c_str(), 0);
        throw systemError(error, entryPath(name));
    }
    ::fsync(fd_);
}

void NoFollowFolder::removeFile(std::string_view name, const struct stat& expected) const {
    const std::string path = entryPath(name);
    const std::optional<struct stat> now = entryStatus(name);
    if (!now)
        throw systemError(ENOENT, path);
    // The caller passes the status it obtained earlier, and a different inode found under the same
    // name is left alone.
    if (!sameFile(*now, expected))
        throw checkError(path, "changed after it was checked.");
    const std::string entry(name);
    if (::unlinkat(fd_, entry.c_str(), 0) != 0)
        throw systemError(errno, path);
}

void NoFollowFolder::removeFileIfPresent(std::string_view name) const noexcept {
    if (!isPlainName(name))
        return;
    const std::string entry(name);
    ::unlinkat(fd_, entry.c_str(), 0);
}

void NoFollowFolder::setMode(mode_t mode) const {
    if (::fchmod(fd_, mode) != 0)
        throw systemError(errno, path_);
}

}  // namespace brivane
