#include "platform/fs/held_entry.h"

#include <fcntl.h>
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
    if (absolutePath.empty() || absolutePath.front() != '/')
        return std::nullopt;
    return mountPlaceAt(AT_FDCWD, absolutePath.c_str(), 0);
}

std::optional<HeldEntry> HeldEntry::open(int folder, std::string_view name) {
    const std::string entry(name);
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
    const std::optional<SplitPath> split = splitParentPath(absolutePath);
    if (!split)
        throw NoFollowError(EINVAL, std::string(absolutePath) + " names no entry of a folder.");
    UniqueFd parent(::open(split->parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
        if (errno == ENOENT)
            return std::nullopt;
        throw NoFollowError(errno, split->parent + ": " + errnoText(errno));
    }
    return open(parent.get(), split->name);
}

bool HeldEntry::isSameFile(const struct stat& other) const {
    return other.st_dev == status_.st_dev && other.st_ino == status_.st_ino &&
           (other.st_mode & S_IFMT) == (status_.st_mode & S_IFMT);
}

}  // namespace brivane::platform
