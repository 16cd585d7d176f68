/*
 * Pins an entry with an O_PATH descriptor and reads its facts from that descriptor instead of
 * looking the name up again. HeldEntry::open checks the name, opens the entry, then takes status
 * and mount from the descriptor, so both speak of one inode; the form for an absolute path opens
 * the parent and goes on through the first. identity() opens the same inode again for reading,
 * since an O_PATH descriptor takes no ioctl.
 */
#include "platform/fs/held_entry.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <string>

#include "platform/core/errno_text.h"
#include "platform/fs/no_follow_folder.h"

namespace brivane::platform {

namespace {

// O_PATH neither opens a device or a pipe nor needs read permission: the entry is only held.
constexpr int kHoldFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

namespace {

std::optional<MountPlace> mountPlaceAt(int at, const char* name, int flags) {
    struct statx status {};
    if (::statx(at, name, flags | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0)
        return std::nullopt;
    MountPlace place;
    place.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    // A field counts only when its mask bit says the kernel filled it; otherwise the mount id
    // stays 0, which isSameMount takes as untold.
    if ((status.stx_mask & STATX_MNT_ID) != 0)
        place.mountId = status.stx_mnt_id;
    place.isMountRoot = (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                        (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return place;
}

}  // namespace

std::optional<MountPlace> mountPlaceOf(int descriptor) {
    return mountPlaceAt(descriptor, "", AT_EMPTY_PATH);
}

std::optional<MountPlace> mountPlaceOf(const std::string& absolutePath) {
    // A relative path would be looked up from the current directory, so it is refused.
    if (absolutePath.empty() || absolutePath.front() != '/')
        return std::nullopt;
    return mountPlaceAt(AT_FDCWD, absolutePath.c_str(), 0);
}

std::optional<HeldEntry> HeldEntry::open(int folder, std::string_view name) {
    const std::string entry(name);
    // A slash would let openat pass through folders, links among them, as O_NOFOLLOW covers the
    // last component alone.
    if (entry.empty() || entry == "." || entry == ".." || entry.find('/') != std::string::npos ||
        entry.find('\0') != std::string::npos)
        throw NoFollowError(EINVAL, entry + " is not a file name.");
    UniqueFd fd(::openat(folder, entry.c_str(), kHoldFlags));
    if (!fd) {
        if (errno == ENOENT)
            return std::nullopt;
        throw NoFollowError(errno, entry + ": " + errnoText(errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        throw NoFollowError(errno, entry + ": " + errnoText(errno));
    const std::optional<MountPlace> mount = mountPlaceOf(fd.get());
    if (!mount)
        throw NoFollowError(errno ? errno : EIO, entry + ": " + errnoText(errno ? errno : EIO));
    return HeldEntry(std::move(fd), status, *mount);
}

std::optional<HeldEntry> HeldEntry::open(std::string_view absolutePath) {
    // Trailing slashes are dropped, so "/tmp/x/" holds "x" itself even when it is a link; "/" has
    // no parent and throws.
    const std::optional<SplitPath> split = splitParentPath(absolutePath);
    if (!split)
        throw NoFollowError(EINVAL, std::string(absolutePath) + " names no entry of a folder.");
    UniqueFd parent(::open(split->parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
        // Without the parent there is no entry either, so this answers as a missing name does.
        if (errno == ENOENT)
            return std::nullopt;
        throw NoFollowError(errno, split->parent + ": " + errnoText(errno));
    }
    return open(parent.get(), split->name);
}

EntryIdentity HeldEntry::identity() const {
    EntryIdentity identity;
    identity.device = static_cast<std::uint64_t>(status_.st_dev);
    identity.inode = static_cast<std::uint64_t>(status_.st_ino);
    // The generation is asked of an open file, so the held entry itself is opened for
    // reading: a folder through ".", a regular file through its descriptor's /proc name
    // (both the very inode held, whatever has its name now). Nothing else is opened: a
    // device or a pipe would act on being opened, and a link cannot be.
    UniqueFd readable;
    if (S_ISDIR(status_.st_mode)) {
        readable.reset(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else if (S_ISREG(status_.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        readable.reset(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
    unsigned int generation = 0;
    // Set only when the request succeeded, so the 0 above is not passed on as an answer.
    if (readable && ::ioctl(readable.get(), FS_IOC_GETVERSION, &generation) == 0)
        identity.generation = generation;
    struct statx birth {};
    if (::statx(fd_.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &birth) == 0 &&
        (birth.stx_mask & STATX_BTIME) != 0) {
        // Nanoseconds since 1970, widened to 64 bits before the multiplication: 2 s and 5 ns give
        // 2000000005.
        identity.birthTime = static_cast<std::int64_t>(birth.stx_btime.tv_sec) * 1'000'000'000 +
                             static_cast<std::int64_t>(birth.stx_btime.tv_nsec);
    }
    return identity;
}

std::optional<EntryIdentity> entryIdentityAt(std::string_view absolutePath) {
    try {
        // The entry is held only until this returns; after that its inode number may go to another
        // file.
        if (const std::optional<HeldEntry> held = HeldEntry::open(absolutePath))
            return held->identity();
    } catch (const NoFollowError&) {
    }
    return std::nullopt;
}

bool HeldEntry::isSameFile(const struct stat& other) const {
    // Only the type bits of the mode are compared, so a change of permissions does not make it
    // another file.
    return other.st_dev == status_.st_dev && other.st_ino == status_.st_ino &&
           (other.st_mode & S_IFMT) == (status_.st_mode & S_IFMT);
}

}  // namespace brivane::platform
