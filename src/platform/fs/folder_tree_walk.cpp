#include "platform/fs/folder_tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/unique_fd.h"
#include "platform/fs/held_entry.h"

namespace brivane::platform {

namespace {
// Named apart, as the folder's files compile a few at a time as one unit.
namespace tree_walk {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::int64_t kBlockSize = 512;

bool shortOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

std::int64_t addSaturating(std::int64_t total, std::int64_t more) {
    if (more > 0 && total > std::numeric_limits<std::int64_t>::max() - more)
        return std::numeric_limits<std::int64_t>::max();
    return total + more;
}

std::int64_t regularFileBytes(const struct stat& status, bool allocated) {
    return allocated ? allocatedFileBytes(status) : static_cast<std::int64_t>(status.st_size);
}

// One folder of the walk: its names read whole when it was opened, its descriptor
// kept while descriptors last.
struct Level {
    std::string path;
    std::string ownName;  // its name in the folder above; empty for the root
    std::size_t depth = 0;
    UniqueFd owned;
    int fd = -1;  // owned's, or the caller's root; -1 once let go
    dev_t device = 0;
    ino_t inode = 0;

    std::string names;  // every name, each ended by a NUL
    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::vector<Span> spans;
    std::size_t next = 0;

    // The statuses of the entries from `statusedFrom` on, read when it was let go.
    std::size_t statusedFrom = std::numeric_limits<std::size_t>::max();
    std::vector<struct stat> statuses;
    std::vector<char> statusRead;
    // It could not be opened again as the folder it was: the rest is passed over.
    bool lost = false;

    std::string_view nameAt(std::size_t index) const {
        return std::string_view(names).substr(spans[index].offset, spans[index].length);
    }
};

enum class ReadOutcome { whole, part, unreadable };

// Reads every name of the open folder; a part when an error came after the first batch.
ReadOutcome readNames(int fd, const FolderTreeWalkOptions& options, Level& level) {
    constexpr std::size_t kBufferSize = 64 * 1024;
    thread_local const std::unique_ptr<std::uint64_t[]> storage(
        new std::uint64_t[kBufferSize / sizeof(std::uint64_t)]);
    char* const buffer = reinterpret_cast<char*>(storage.get());
    ReadOutcome outcome = ReadOutcome::whole;
    for (bool first = true;; first = false) {
        const ssize_t count = ::getdents64(fd, buffer, kBufferSize);
        if (count < 0) {
            outcome = first ? ReadOutcome::unreadable : ReadOutcome::part;
            break;
        }
        if (count == 0)
            break;
        for (ssize_t at = 0; at < count;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name.empty() || name == "." || name == ".." ||
                (options.skipHidden && name.front() == '.') ||
                (options.foldersOnly && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN))
                continue;
            level.spans.push_back({static_cast<std::uint32_t>(level.names.size()),
                                   static_cast<std::uint32_t>(name.size())});
            level.names.append(name);
            level.names.push_back('\0');
        }
    }
    if (options.sortedByName) {
        const std::string_view names = level.names;
        std::sort(level.spans.begin(), level.spans.end(),
                  [&](const Level::Span& a, const Level::Span& b) {
                      return names.substr(a.offset, a.length) < names.substr(b.offset, b.length);
                  });
    }
    return outcome;
}

class TreeWalk {
  public:
    TreeWalk(const FolderTreeWalkOptions& options, const FolderTreeVisitor& visit)
        : options_(options), visit_(visit) {}

    FolderTreeWalkResult run(UniqueFd owned, int rootFd, const std::string& rootPath) {
        auto root = std::make_unique<Level>();
        root->path = rootPath;
        root->owned = std::move(owned);
        root->fd = rootFd;
        struct stat status {};
        if (::fstat(rootFd, &status) != 0 || !S_ISDIR(status.st_mode) ||
            ::lseek(rootFd, 0, SEEK_SET) < 0 ||
            readNames(rootFd, options_, *root) == ReadOutcome::unreadable)
            return {FolderTreeWalkEnd::rootUnreadable, 0};
        root->device = status.st_dev;
        root->inode = status.st_ino;
        rootDevice_ = status.st_dev;
        if (options_.sameMount) {
            rootMount_ = mountPlaceOf(rootFd);
            if (!rootMount_)
                return {FolderTreeWalkEnd::rootUnreadable, 0};
        }
        levels_.push_back(std::move(root));
        walk();
        return result_;
    }

  private:
    void walk() {
        while (!levels_.empty()) {
            Level& top = *levels_.back();
            if (top.next >= top.spans.size()) {
                levels_.pop_back();
                continue;
            }
            const std::size_t index = top.next++;
            const std::string_view name = top.nameAt(index);
            // One buffer for every entry's path: a string of its own each would cost an
            // allocation per file walked.
            std::string& path = path_;
            path.assign(top.path);
            if (path.empty() || path.back() != '/')
                path += '/';
            path += name;
            const struct stat* status = statusOf(top, index);
            const bool otherDevice = status != nullptr && status->st_dev != rootDevice_;
            const FolderTreeAction action =
                visit_({path, name, status, top.depth + 1, otherDevice});
            if (action == FolderTreeAction::stop) {
                result_.end = FolderTreeWalkEnd::stopped;
                return;
            }
            if (action != FolderTreeAction::proceed || status == nullptr ||
                !S_ISDIR(status->st_mode) || (options_.sameDevice && otherDevice))
                continue;
            if (!enter(top, name, path))
                return;
        }
    }

    // The entry's status, as read when its folder was let go or read now.
    const struct stat* statusOf(const Level& level, std::size_t index) {
        if (index >= level.statusedFrom) {
            const std::size_t at = index - level.statusedFrom;
            return level.statusRead[at] ? &level.statuses[at] : nullptr;
        }
        const bool read = ::fstatat(level.fd, level.names.c_str() + level.spans[index].offset,
                                    &status_, AT_SYMLINK_NOFOLLOW) == 0;
        return read ? &status_ : nullptr;
    }

    // Opens the folder `name` of `parent` and makes it the next level; false when the
    // walk must end for lack of descriptors.
    bool enter(Level& parent, std::string_view name, const std::string& path) {
        if (parent.lost) {
            ++result_.unreadableFolders;
            return true;
        }
        if (parent.fd < 0) {
            switch (reopen(levels_.size() - 1)) {
                case Reopened::open:
                    break;
                case Reopened::lost:
                    ++result_.unreadableFolders;
                    return true;
                case Reopened::outOfDescriptors:
                    result_.end = FolderTreeWalkEnd::outOfDescriptors;
                    return false;
            }
        }
        const std::string ownName(name);
        int fd = ::openat(parent.fd, ownName.c_str(), kFolderFlags);
        if (fd < 0 && shortOfDescriptors(errno)) {
            letGo(levels_.size() - 1, levels_.size() - 1);
            fd = ::openat(parent.fd, ownName.c_str(), kFolderFlags);
            if (fd < 0 && shortOfDescriptors(errno)) {
                result_.end = FolderTreeWalkEnd::outOfDescriptors;
                return false;
            }
        }
        auto child = std::make_unique<Level>();
        child->owned.reset(fd);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0) {
            ++result_.unreadableFolders;
            return true;
        }
        if (options_.sameMount) {
            const std::optional<MountPlace> mount = mountPlaceOf(fd);
            if (!mount)
                ++result_.unreadableFolders;
            if (!mount || mount->isMountRoot || !mount->isSameMount(*rootMount_))
                return true;
        }
        const ReadOutcome read = readNames(fd, options_, *child);
        if (read != ReadOutcome::whole)
            ++result_.unreadableFolders;
        if (read == ReadOutcome::unreadable)
            return true;
        child->fd = fd;
        child->path = path;
        child->ownName = ownName;
        child->depth = parent.depth + 1;
        child->device = status.st_dev;
        child->inode = status.st_ino;
        levels_.push_back(std::move(child));
        return true;
    }

    // Reads the statuses of what is left of every open level but the root and the two
    // kept, and closes them.
    void letGo(std::size_t keepA, std::size_t keepB) {
        for (std::size_t i = 1; i < levels_.size(); ++i) {
            Level& level = *levels_[i];
            if (i == keepA || i == keepB || level.fd < 0)
                continue;
            if (level.statusedFrom > level.next) {
                const std::size_t from = level.next;
                const std::size_t count = level.spans.size() - from;
                level.statuses.assign(count, {});
                level.statusRead.assign(count, 0);
                for (std::size_t k = 0; k < count; ++k) {
                    level.statusRead[k] =
                        ::fstatat(level.fd, level.names.c_str() + level.spans[from + k].offset,
                                  &level.statuses[k], AT_SYMLINK_NOFOLLOW) == 0;
                }
                level.statusedFrom = from;
            }
            level.owned.reset();
            level.fd = -1;
        }
    }

    enum class Reopened { open, lost, outOfDescriptors };

    // Opens the let-go level `target` again, from its nearest open ancestor down, each
    // step by name, refusing links, and checked to be the folder read before.
    Reopened reopen(std::size_t target) {
        std::size_t from = target - 1;
        while (levels_[from]->fd < 0)
            --from;  // the root is never let go
        UniqueFd step;
        int at = levels_[from]->fd;
        for (std::size_t i = from + 1; i <= target; ++i) {
            Level& level = *levels_[i];
            int fd = ::openat(at, level.ownName.c_str(), kFolderFlags);
            if (fd < 0 && shortOfDescriptors(errno)) {
                letGo(from, target);
                fd = ::openat(at, level.ownName.c_str(), kFolderFlags);
                if (fd < 0 && shortOfDescriptors(errno))
                    return Reopened::outOfDescriptors;
            }
            UniqueFd opened(fd);
            struct stat status {};
            if (!opened || ::fstat(opened.get(), &status) != 0 || status.st_dev != level.device ||
                status.st_ino != level.inode) {
                levels_[target]->lost = true;
                return Reopened::lost;
            }
            step = std::move(opened);
            at = step.get();
        }
        Level& level = *levels_[target];
        level.owned = std::move(step);
        level.fd = level.owned.get();
        return Reopened::open;
    }

    const FolderTreeWalkOptions& options_;
    const FolderTreeVisitor& visit_;
    std::vector<std::unique_ptr<Level>> levels_;
    dev_t rootDevice_ = 0;
    std::optional<MountPlace> rootMount_;  // with sameMount only
    std::string path_;
    struct stat status_ {};
    FolderTreeWalkResult result_;
};

template <class Walk>
FolderTreeMeasurement measureOver(const FolderTreeMeasureOptions& options, Walk&& walk) {
    FolderTreeMeasurement measured;
    if (options.shouldStop && options.shouldStop()) {
        measured.end = FolderTreeWalkEnd::stopped;
        return measured;
    }
    const std::int64_t interval = std::max<std::int64_t>(1, options.checkInterval);
    const FolderTreeWalkResult result = walk([&](const FolderTreeEntry& entry) {
        if (options.shouldStop && measured.entries > 0 && measured.entries % interval == 0 &&
            options.shouldStop())
            return FolderTreeAction::stop;
        ++measured.entries;
        FolderTreeAction action = FolderTreeAction::proceed;
        if (entry.status != nullptr) {
            const struct stat& status = *entry.status;
            if (S_ISREG(status.st_mode)) {
                ++measured.files;
                measured.bytes =
                    addSaturating(measured.bytes, regularFileBytes(status, options.allocatedSize));
            } else if (S_ISDIR(status.st_mode)) {
                if (options.maxDepth && entry.depth >= *options.maxDepth) {
                    measured.tooDeep = true;
                    return FolderTreeAction::stop;
                }
                if (!(options.walk.sameDevice && entry.otherDevice) && options.enter &&
                    !options.enter(entry))
                    action = FolderTreeAction::skipDescendants;
            }
        }
        if (options.visited)
            options.visited(entry, measured);
        return action;
    });
    measured.end = result.end;
    measured.unreadableFolders = result.unreadableFolders;
    return measured;
}

}  // namespace tree_walk
}  // namespace

std::int64_t allocatedFileBytes(const struct stat& status) {
    if (!S_ISREG(status.st_mode))
        return 0;
    const auto blocks = static_cast<std::int64_t>(status.st_blocks);
    if (blocks <= 0)
        return 0;
    if (blocks > std::numeric_limits<std::int64_t>::max() / tree_walk::kBlockSize)
        return std::numeric_limits<std::int64_t>::max();
    return blocks * tree_walk::kBlockSize;
}

FolderTreeWalkResult walkFolderTree(const std::string& rootPath,
                                    const FolderTreeWalkOptions& options,
                                    const FolderTreeVisitor& visit) {
    if (rootPath.empty() || rootPath.find('\0') != std::string::npos)
        return {FolderTreeWalkEnd::rootUnreadable, 0};
    UniqueFd root(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) {
        return {tree_walk::shortOfDescriptors(errno) ? FolderTreeWalkEnd::outOfDescriptors
                                                     : FolderTreeWalkEnd::rootUnreadable,
                0};
    }
    const int fd = root.get();
    return tree_walk::TreeWalk(options, visit).run(std::move(root), fd, rootPath);
}

FolderTreeWalkResult walkFolderTree(int rootDescriptor, const std::string& rootPath,
                                    const FolderTreeWalkOptions& options,
                                    const FolderTreeVisitor& visit) {
    if (rootDescriptor < 0)
        return {FolderTreeWalkEnd::rootUnreadable, 0};
    return tree_walk::TreeWalk(options, visit).run(UniqueFd(), rootDescriptor, rootPath);
}

FolderTreeMeasurement measureFolderTree(const std::string& rootPath,
                                        const FolderTreeMeasureOptions& options) {
    return tree_walk::measureOver(options, [&](const FolderTreeVisitor& visit) {
        return walkFolderTree(rootPath, options.walk, visit);
    });
}

FolderTreeMeasurement measureFolderTree(int rootDescriptor, const std::string& rootPath,
                                        const FolderTreeMeasureOptions& options) {
    return tree_walk::measureOver(options, [&](const FolderTreeVisitor& visit) {
        return walkFolderTree(rootDescriptor, rootPath, options.walk, visit);
    });
}

}  // namespace brivane::platform
