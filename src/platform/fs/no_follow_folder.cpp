/*
 * Opens a folder one component at a time, each step relative to the descriptor of the one before
 * and refusing links, then works on its entries through the last descriptor. NoFollowFolder::open
 * picks a starting folder, walks the rest with openStep and notes whether other users can change a
 * folder on the way. The entry methods take plain names, so they act in the folder that was opened
 * even when its path has since been renamed or swapped. Failures are thrown as NoFollowError with
 * an errno value, or with 0 for a refusal that has none. replaceFile builds on createFile, and
 * removeFile on entryStatus.
 */
#include "platform/fs/no_follow_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/core/digest.h"
#include "platform/core/errno_text.h"
#include "platform/core/fd_io.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/random.h"

namespace brivane::platform {

namespace {

NoFollowError systemError(int error, const std::string& path) {
    return NoFollowError(error, path + ": " + errnoText(error));
}

NoFollowError checkError(int error, const std::string& path, const std::string& reason) {
    return NoFollowError(error, path + " " + reason);
}

NoFollowError linkError(const std::string& path) {
    return checkError(ELOOP, path, "is a symbolic link.");
}

// Folders on the way are only passed through, so they need no read permission; the
// folder walked to is opened for reading, so it can be listed and have its mode set.
constexpr int kPassFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A slash would lead the *at calls through further folders, where O_NOFOLLOW checks the last
// component alone, and a NUL would cut the name short.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The components of a path, "." left out.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    // "/a//b/./c/" gives a, b and c. ".." is kept, so that open() can refuse it.
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start && path.substr(start, end - start) != ".")
            parts.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

bool sameFileStatus(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One step of the walk: the folder `part` of `parent`, never a link. A missing folder
// is made when `create` says how.
UniqueFd openStep(int parent, const std::string& part, const std::string& walked, int flags,
                  const std::optional<NoFollowFolder::Creation>& create) {
    UniqueFd next(::openat(parent, part.c_str(), flags));
    if (!next && errno == ENOENT && create) {
        // EEXIST means another process made the folder in between; it is then opened and given
        // owner and mode like one made here.
        if (::mkdirat(parent, part.c_str(), create->mode) != 0 && errno != EEXIST)
            throw systemError(errno, walked);
        // Opened for reading: ownership and mode cannot be set through a path descriptor.
        next = UniqueFd(::openat(parent, part.c_str(), kOpenFlags));
        // The umask cuts mkdirat's mode, so 0775 under 022 is 0755 until fchmod sets it whole. The
        // owner goes first because fchown can clear the set-id bits.
        if (next && (::fchown(next.get(), create->owner, create->group) != 0 ||
                     ::fchmod(next.get(), create->mode) != 0))
            throw systemError(errno, walked);
    }
    if (!next) {
        // Kept before fstatat overwrites errno. The open can answer a link with ENOTDIR, as it
        // does a plain file, so a second look tells the two apart.
        const int error = errno;
        struct stat link {};
        if (::fstatat(parent, part.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode))
            throw linkError(walked);
        throw systemError(error, walked);
    }
    return next;
}

// Where the process was told to work: the home folder for a path in it, else the system
// root. A home reached through a link (/home leading to /var/home) is still walked.
std::string defaultTrustedBase(std::string_view path) {
    std::vector<std::string> homes{homeDirectory()};
    // Paths from outside (a dropped file, say) may name the home as HOME writes it.
    if (const char* written = std::getenv("HOME"); written != nullptr && *written == '/')
        homes.push_back(standardizePath(written));
    for (const std::string& home : homes) {
        // A home of "/" would cover every path, so it is passed by. The home is returned as
        // spelled, since open() cuts it off the path by its length.
        if (home.size() > 1 && isPathAtOrBelow(path, home))
            return home;
    }
    return systemRoot();
}

}  // namespace

std::optional<SplitPath> splitParentPath(std::string_view absolutePath) {
    // "/a/b/" gives "/a" and "b", "/x" gives "/" and "x", and "/" gives nothing. Only the name is
    // checked; the parent may still hold ".." or links.
    while (absolutePath.size() > 1 && absolutePath.back() == '/')
        absolutePath.remove_suffix(1);
    if (!absolutePath.starts_with('/'))
        return std::nullopt;
    const std::size_t slash = absolutePath.rfind('/');
    const std::string_view name = absolutePath.substr(slash + 1);
    if (!isPlainName(name))
        return std::nullopt;
    std::string parent(absolutePath.substr(0, slash));
    if (parent.empty())
        parent = "/";
    return SplitPath{std::move(parent), std::string(name)};
}

bool NoFollowFolder::isTrustedStatus(const struct stat& status) {
    // An owner can change the mode at will, so the owner counts as much as the write bits. A
    // folder of root's at 0755 passes; one at 0775 or a sticky one at 1777 does not.
    const bool trustedOwner = status.st_uid == 0 || status.st_uid == ::geteuid();
    return trustedOwner && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

NoFollowFolder NoFollowFolder::open(std::string_view absolutePath, const Options& options) {
    const std::string path(absolutePath);
    if (!path.starts_with('/') || path.find('\0') != std::string::npos)
        throw checkError(EINVAL, path, "is not an absolute path.");

    // The trusted base is where the process was told to look; below it nothing is
    // taken on trust.
    std::string base = "/";
    std::string_view rest = absolutePath;
    std::string trusted = options.trustedBase.value_or(defaultTrustedBase(absolutePath));
    // Without a trailing slash the base can be cut off by length: "/srv/data", 9 characters,
    // leaves "/x" of "/srv/data/x".
    while (trusted.size() > 1 && trusted.back() == '/')
        trusted.pop_back();
    if (trusted != "/" && isPathAtOrBelow(absolutePath, trusted)) {
        char resolved[PATH_MAX];
        // Links in the base itself are followed; a path outside the base skips this and is walked
        // from "/".
        if (::realpath(trusted.c_str(), resolved) == nullptr)
            throw systemError(errno, trusted);
        base = resolved;
        rest = absolutePath.substr(trusted.size());
    }

    const std::vector<std::string> parts = components(rest);
    for (const std::string& part : parts) {
        // ".." is no link, so O_NOFOLLOW would let it climb out of the base. All parts are checked
        // before the walk, so a path refused here has had no folder made on its way.
        if (part == "..")
            throw checkError(EINVAL, path, "leaves the folder it names.");
    }

    // With nothing left to walk, the base is the folder asked for and is opened for reading, as
    // the last step of a walk is.
    UniqueFd current(
        ::open(base.c_str(), (parts.empty() ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC));
    if (!current)
        throw systemError(errno, base);

    // Speaks of the folders below the base; the base's own status is not looked at.
    bool chainTrusted = true;
    // Built from the base as written, not as resolved, so messages and the stored path keep that
    // spelling.
    std::string walked = base == "/" ? std::string() : trusted;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        walked += "/" + part;
        const int flags = i + 1 == parts.size() ? kOpenFlags : kPassFlags;
        // The parent stays open until the child is, and the assignment then lets go of it, so a
        // deep path does not pile up descriptors.
        current = openStep(current.get(), part, walked, flags, options.create);
        struct stat status {};
        if (::fstat(current.get(), &status) != 0)
            throw systemError(errno, walked);
        // A path descriptor opened with O_NOFOLLOW is the link itself.
        if (S_ISLNK(status.st_mode))
            throw linkError(walked);
        if (!S_ISDIR(status.st_mode))
            throw systemError(ENOTDIR, walked);
        // Judged by the descriptor's status, so the verdict is on the very folder the next step
        // goes through. Without requireTrustedChain it is only recorded.
        if (!isTrustedStatus(status)) {
            chainTrusted = false;
            if (options.requireTrustedChain)
                throw checkError(0, walked, "can be changed by other users.");
        }
    }
    if (walked.empty())
        walked = "/";
    return NoFollowFolder(std::move(current), std::move(walked), chainTrusted);
}

std::string NoFollowFolder::entryPath(std::string_view name) const {
    // The root's own "/" is left out, which gives "/x" and not "//x".
    return (path_ == "/" ? std::string() : path_) + "/" + std::string(name);
}

struct stat NoFollowFolder::status() const {
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0)
        throw systemError(errno, path_);
    return status;
}

std::optional<struct stat> NoFollowFolder::entryStatus(std::string_view name) const {
    if (!isPlainName(name))
        throw checkError(EINVAL, entryPath(name), "is not a file name.");
    const std::string entry(name);
    struct stat status {};
    if (::fstatat(fd_.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return status;
    // A missing entry is an answer; other errors are thrown so that they cannot pass for one.
    if (errno == ENOENT)
        return std::nullopt;
    throw systemError(errno, entryPath(name));
}

std::string NoFollowFolder::readRegularFile(std::string_view name, std::size_t maxBytes,
                                            struct stat* statusOut) const {
    const std::string path = entryPath(name);
    if (!isPlainName(name))
        throw checkError(EINVAL, path, "is not a file name.");
    const std::string entry(name);
    // Non-blocking, so a pipe put in the file's place cannot stall the open.
    UniqueFd file(::openat(fd_.get(), entry.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        if (errno == ELOOP)
            throw linkError(path);
        throw systemError(errno, path);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw systemError(errno, path);
    // Asked of the open file and not of the name, so type and size are those of the file read
    // below.
    if (!S_ISREG(status.st_mode))
        throw checkError(0, path, "is not a regular file.");
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes)
        throw checkError(0, path, "is larger than " + std::to_string(maxBytes) + " bytes.");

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
        // The size checked above can be too low: the file may grow, and many files under /proc
        // report 0. With maxBytes 10, ten bytes pass and an eleventh throws; at most one buffer is
        // held beyond the limit.
        if (contents.size() > maxBytes)
            throw checkError(0, path, "is larger than " + std::to_string(maxBytes) + " bytes.");
    }
    if (statusOut != nullptr)
        *statusOut = status;
    return contents;
}

void NoFollowFolder::createFile(std::string_view name, std::string_view contents, mode_t mode,
                                uid_t owner, gid_t group) const {
    const std::string path = entryPath(name);
    if (!isPlainName(name))
        throw checkError(EINVAL, path, "is not a file name.");
    const std::string entry(name);
    // O_EXCL fails with EEXIST when the name is taken, even by a link. Starting at 0600 keeps
    // other users out until contents, owner and mode are in place.
    UniqueFd file(::openat(fd_.get(), entry.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        throw systemError(errno, path);
    struct stat created {};
    // The chain stops at the first failure. The mode follows the owner, since fchown can clear
    // set-id bits, and fsync comes last, so it covers the data and both changes.
    const bool ok = ::fstat(file.get(), &created) == 0 && writeFully(file.get(), contents) == 0 &&
                    ::fchown(file.get(), owner, group) == 0 && ::fchmod(file.get(), mode) == 0 &&
                    ::fsync(file.get()) == 0;
    if (!ok) {
        const int error = errno;
        struct stat now {};
        // The name may have gone to another file meanwhile, which must stay. This file is still
        // open, so its inode number cannot have been reused.
        if (::fstatat(fd_.get(), entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFileStatus(now, created))
            ::unlinkat(fd_.get(), entry.c_str(), 0);
        throw systemError(error, path);
    }
}

void NoFollowFolder::replaceFile(std::string_view name, std::string_view contents,
                                 mode_t mode) const {
    if (!isPlainName(name))
        throw checkError(EINVAL, entryPath(name), "is not a file name.");
    // The random part keeps two writers apart. The file lies in the same folder because a rename
    // cannot cross file systems.
    const std::string temporary = "." + std::string(name) + ".tmp-" + toHex(secureRandomBytes(8));
    createFile(temporary, contents, mode, ::geteuid(), ::getegid());
    const std::string entry(name);
    // The rename swaps the name in one step: a reader finds the old contents or the new, and a
    // link under the name is replaced, not followed. The fsync after it is for the rename itself,
    // and its result is not looked at.
    if (::renameat(fd_.get(), temporary.c_str(), fd_.get(), entry.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(fd_.get(), temporary.c_str(), 0);
        throw systemError(error, entryPath(name));
    }
    ::fsync(fd_.get());
}

bool NoFollowFolder::moveEntryWithoutReplacing(std::string_view name,
                                               const NoFollowFolder& destination,
                                               std::string_view newName) const {
    if (!isPlainName(name))
        throw checkError(EINVAL, entryPath(name), "is not a file name.");
    if (!isPlainName(newName))
        throw checkError(EINVAL, destination.entryPath(newName), "is not a file name.");
    const std::string entry(name);
    const std::string target(newName);
    // The kernel checks for a taken name and moves in one step, so nothing can appear between the
    // two. Folders on different file systems give EXDEV, which is thrown; nothing is copied.
    if (::renameat2(fd_.get(), entry.c_str(), destination.fd_.get(), target.c_str(),
                    RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    throw systemError(errno, entryPath(name));
}

void NoFollowFolder::removeFile(std::string_view name, const struct stat& expected) const {
    const std::string path = entryPath(name);
    const std::optional<struct stat> now = entryStatus(name);
    if (!now)
        throw systemError(ENOENT, path);
    // Compares device and inode only: a file rewritten in place still matches, while a different
    // file renamed over it does not.
    if (!sameFileStatus(*now, expected))
        throw checkError(0, path, "changed after it was checked.");
    const std::string entry(name);
    if (::unlinkat(fd_.get(), entry.c_str(), 0) != 0)
        throw systemError(errno, path);
}

void NoFollowFolder::removeFileIfPresent(std::string_view name) const noexcept {
    // A name that is not plain and a failed removal both pass in silence, so a caller cannot learn
    // from this whether the file is gone.
    if (!isPlainName(name))
        return;
    const std::string entry(name);
    ::unlinkat(fd_.get(), entry.c_str(), 0);
}

void NoFollowFolder::setMode(mode_t mode) const {
    // Needs the folder opened for reading, as open() does with the last one; fchmod fails with
    // EBADF on an O_PATH descriptor.
    if (::fchmod(fd_.get(), mode) != 0)
        throw systemError(errno, path_);
}

}  // namespace brivane::platform
