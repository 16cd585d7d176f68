#include "platform/fs/no_follow_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/errno_text.h"
#include "platform/core/unique_fd.h"
#include "platform/fs/held_entry.h"

namespace brivane::platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string joined(const std::string& folder, std::string_view name) {
    return (folder == "/" ? std::string() : folder) + "/" + std::string(name);
}

bool sameRemovedFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The first failure of a removal (later ones add nothing the caller could act on), and
// every folder left in place because another file system is mounted there.
class FirstFailure {
  public:
    void note(int error, const std::string& path) {
        if (error_ == 0) {
            error_ = error;
            path_ = path;
        }
    }
    void leave(const std::string& mountPoint) { left_.push_back(mountPoint); }
    bool any() const { return error_ != 0 || !left_.empty(); }
    [[noreturn]] void raise() const {
        std::string description = error_ != 0 ? path_ + ": " + errnoText(error_) : std::string();
        if (!left_.empty()) {
            std::string names;
            for (const std::string& path : left_)
                names += (names.empty() ? "" : ", ") + path;
            description +=
                (description.empty() ? "" : "; ") + names +
                (left_.size() == 1 ? " was left in place: another file system is mounted there"
                                   : " were left in place: other file systems are mounted there");
        }
        throw NoFollowError(error_ != 0 ? error_ : EXDEV, description);
    }

  private:
    int error_ = 0;
    std::string path_;
    std::vector<std::string> left_;
};

// The file system a removal stays on: that of the folder holding the item, as
// `rm --one-file-system` stays on its argument's. A folder where another file system,
// or another mount of the same one, is mounted is never entered.
bool crossesBoundary(int fd, const MountPlace& boundary) {
    const std::optional<MountPlace> mount = mountPlaceOf(fd);
    return !mount || mount->isMountRoot || !mount->isSameMount(boundary);
}

// One folder being emptied: its open stream and how to remove it once empty.
struct OpenFolder {
    DIR* stream = nullptr;
    std::size_t parent = 0;  // index of the folder holding it; the top's is unused
    std::string name;
    std::string path;
    bool keep = false;  // it holds a mount point left in place
};

// A folder, opened without following links, still the file that was examined and on
// the removal's file system (else EXDEV).
DIR* openFolder(int parentFd, const std::string& name, const struct stat& examined,
                const MountPlace& boundary) {
    UniqueFd fd(::openat(parentFd, name.c_str(), kFolderFlags));
    if (!fd)
        return nullptr;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        return nullptr;
    if (!sameRemovedFile(opened, examined)) {
        errno = ESTALE;
        return nullptr;
    }
    if (crossesBoundary(fd.get(), boundary)) {
        errno = EXDEV;
        return nullptr;
    }
    DIR* stream = ::fdopendir(fd.get());
    if (stream != nullptr)
        fd.release();
    return stream;
}

// Empties and removes the folder `name` of `parentFd`, examined as `examined`.
void removeFolderTree(int parentFd, const std::string& name, const std::string& path,
                      const struct stat& examined, const MountPlace& boundary,
                      FirstFailure& failure) {
    DIR* top = openFolder(parentFd, name, examined, boundary);
    if (top == nullptr) {
        // No longer the folder that was examined, or no folder at all any more.
        if (errno == ESTALE || errno == ELOOP || errno == ENOTDIR)
            throw EntryChangedError(path);
        if (errno == EXDEV)
            throw NoFollowError(EXDEV, path + " is a mount point; it was left in place.");
        failure.note(errno, path);
        return;
    }
    std::vector<OpenFolder> stack;
    stack.push_back(OpenFolder{top, 0, name, path});

    while (!stack.empty()) {
        OpenFolder& current = stack.back();
        const int currentFd = ::dirfd(current.stream);
        errno = 0;
        const dirent* entry = ::readdir(current.stream);
        if (entry == nullptr) {
            if (errno != 0)
                failure.note(errno, current.path);
            const OpenFolder done = current;
            stack.pop_back();
            ::closedir(done.stream);
            if (done.keep)
                continue;
            const int holder = stack.empty() ? parentFd : ::dirfd(stack[done.parent].stream);
            if (::unlinkat(holder, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                failure.note(errno, done.path);
            continue;
        }
        const std::string child = entry->d_name;
        if (child == "." || child == "..")
            continue;
        const std::string childPath = joined(current.path, child);
        struct stat status {};
        if (::fstatat(currentFd, child.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                failure.note(errno, childPath);
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            DIR* stream = openFolder(currentFd, child, status, boundary);
            if (stream != nullptr) {
                const std::size_t parentIndex = stack.size() - 1;
                stack.push_back(OpenFolder{stream, parentIndex, child, childPath});
                continue;
            }
            if (errno == EXDEV) {
                // Left with all it holds, and so is every folder on the way to it.
                failure.leave(childPath);
                for (OpenFolder& holder : stack)
                    holder.keep = true;
                continue;
            }
            // Replaced by something else since it was examined: whatever it is now is
            // removed as an entry of its own, a link as the link.
            if (errno != ENOTDIR && errno != ELOOP && errno != ESTALE) {
                if (errno != ENOENT)
                    failure.note(errno, childPath);
                continue;
            }
        }
        // A folder put in a file's place meanwhile fails here and is left for a caller
        // that looks again; chasing swaps would never end.
        if (::unlinkat(currentFd, child.c_str(), 0) != 0 && errno != ENOENT)
            failure.note(errno, childPath);
    }
}

}  // namespace

void removeItemWithoutFollowingLinks(std::string_view absolutePath,
                                     const std::optional<ExpectedEntry>& expected) {
    const std::string path(absolutePath);
    const std::optional<SplitPath> split = splitParentPath(absolutePath);
    if (!split)
        throw NoFollowError(EINVAL, path + " cannot be removed: it names no entry of a folder.");
    const NoFollowFolder parent = NoFollowFolder::open(split->parent);
    const std::optional<struct stat> status = parent.entryStatus(split->name);
    if (!status)
        throw NoFollowError(ENOENT, path + ": " + errnoText(ENOENT));
    if (expected && (status->st_dev != expected->device || status->st_ino != expected->inode)) {
        throw EntryChangedError(path);
    }

    FirstFailure failure;
    if (S_ISDIR(status->st_mode)) {
        const std::optional<MountPlace> boundary = mountPlaceOf(parent.descriptor());
        if (!boundary)
            throw NoFollowError(errno, split->parent + ": " + errnoText(errno));
        removeFolderTree(parent.descriptor(), split->name, path, *status, *boundary, failure);
    } else if (::unlinkat(parent.descriptor(), split->name.c_str(), 0) != 0) {
        failure.note(errno, path);
    }
    if (failure.any())
        failure.raise();
}

}  // namespace brivane::platform
