// An entry of a folder held open as itself, from the moment it is examined until it has
// been acted on. While it is held, the file cannot be freed, so no other file can be
// given its inode number: a later status with the same device, inode and type is this
// very file, however often the name was swapped, deleted or made again in between.
// Where the entry lies among the mounts is read from the same descriptor.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/unique_fd.h"
#include "platform/fs/file_identity.h"

namespace brivane::platform {

// The mount a file lies on, as the system tells it.
struct MountPlace {
    dev_t device = 0;
    std::uint64_t mountId = 0;  // 0 when the system does not tell it
    // The file is the top of a mount: a file system's root, or a bind mount's.
    bool isMountRoot = false;

    // Whether both lie on one mount (by device, and by mount where both are told).
    bool isSameMount(const MountPlace& other) const {
        return device == other.device &&
               (mountId == 0 || other.mountId == 0 || mountId == other.mountId);
    }
};

// The identity of the entry at an absolute path, itself (the last component is not
// followed), as HeldEntry::identity reads it; no value when nothing is there or it
// cannot be looked at.
std::optional<EntryIdentity> entryIdentityAt(std::string_view absolutePath);

// The mount of an open file (a path descriptor will do). No value when it cannot be read.
std::optional<MountPlace> mountPlaceOf(int descriptor);
// The mount of the file at an absolute path the process chose itself (the last
// component is not followed); only search permission on the way is needed.
std::optional<MountPlace> mountPlaceOf(const std::string& absolutePath);

class HeldEntry {
  public:
    // The entry `name` of the open folder, itself: a link is held as the link, never what
    // it points to. No value when nothing has that name; throws NoFollowError for a name
    // that is not one entry of the folder and for every other failure.
    static std::optional<HeldEntry> open(int folder, std::string_view name);
    // The same for an absolute path (links on the way are followed; the last is not).
    static std::optional<HeldEntry> open(std::string_view absolutePath);

    // The entry's status as read from the held descriptor.
    const struct stat& status() const { return status_; }
    const MountPlace& mount() const { return mount_; }
    int descriptor() const { return fd_.get(); }

    // Whether a status (read through any name) is the held file: same device, inode and
    // type. Since the held file cannot be freed, no other file can match.
    bool isSameFile(const struct stat& other) const;

    // The held entry's identity, read from its descriptor: the generation where the file
    // system gives one and this process may open the entry (a regular file or a folder),
    // and the birth time where the file system keeps one.
    EntryIdentity identity() const;

  private:
    HeldEntry(UniqueFd fd, const struct stat& status, MountPlace mount)
        : fd_(std::move(fd)), status_(status), mount_(mount) {}

    UniqueFd fd_;
    struct stat status_ {};
    MountPlace mount_;
};

}  // namespace brivane::platform
