/*
 * Walks a folder tree depth first without recursion: a stack of levels, each with its folder's
 * names read whole, feeds the visitor one entry at a time, and the visitor's answer decides
 * whether to stop, pass over or descend. When descriptors run short, levels are closed after the
 * statuses of their remaining entries are saved, and are opened again only as the same device and
 * inode. The root's descriptor stays open throughout, as the base for every reopening. Measuring
 * runs the same walk with a visitor that adds up files and bytes and watches for a stop request or
 * a deadline.
 */
#include "platform/fs/folder_tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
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

// Refusing links matters because an entry may be replaced by one between the reading of its status
// and its opening.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::int64_t kBlockSize = 512;

bool shortOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

std::int64_t addSaturating(std::int64_t total, std::int64_t more) {
    // Compares against the room left instead of adding first, since signed overflow is undefined.
    // A total 10 below the maximum plus 20 gives the maximum.
    if (more > 0 && total > std::numeric_limits<std::int64_t>::max() - more)
        return std::numeric_limits<std::int64_t>::max();
    return total + more;
}

std::int64_t regularFileBytes(const struct stat& status, bool allocated) {
    // The two sizes can differ widely: a sparse file 1 GiB long with 8 blocks on disk counts as
    // 4096 bytes when allocated size is asked for.
    return allocated ? allocatedFileBytes(status) : static_cast<std::int64_t>(status.st_size);
}

// One folder of the walk: its names read whole when it was opened, its descriptor
// kept while descriptors last.
struct Level {
    std::string path;
    std::string ownName;  // its name in the folder above; empty for the root
    std::size_t depth = 0;
    // Empty for a root whose descriptor belongs to the caller, so dropping the level does not
    // close it.
    UniqueFd owned;
    int fd = -1;  // owned's, or the caller's root; -1 once let go
    // Taken from the open descriptor; a reopened folder must match both to be accepted.
    dev_t device = 0;
    ino_t inode = 0;

    // One buffer for the whole folder saves an allocation per name, and the NULs let a name go to
    // a system call by its offset alone. "a" and "bc" are stored as a, NUL, b, c, NUL with spans
    // {0, 1} and {2, 2}.
    std::string names;  // every name, each ended by a NUL
    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::vector<Span> spans;
    // Already past the entry being visited, so what letGo saves starts with the entry after it.
    std::size_t next = 0;

    // The statuses of the entries from `statusedFrom` on, read when it was let go.
    std::size_t statusedFrom = std::numeric_limits<std::size_t>::max();
    // Slot k belongs to entry statusedFrom + k; statusRead holds 0 where that status could not be
    // read.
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
    // Allocated as 64-bit words so that the kernel's records are aligned for dirent64. One buffer
    // per thread is enough, as every name is copied out before another folder is read.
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
            // Advanced before the filters below, so that skipping an entry still moves on to the
            // next record.
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            // Some file systems report no entry type. Such entries are kept even with foldersOnly,
            // so the visitor may then be given something that is not a folder.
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
    // Only the spans move; the name buffer stays as read. The order is by byte value, so "B" comes
    // before "a".
    if (options.sortedByName) {
        const std::string_view names = level.names;
        std::sort(level.spans.begin(), level.spans.end(),
                  [&](const Level::Span& a, const Level::Span& b) {
                      return names.substr(a.offset, a.length) < names.substr(b.offset, b.length);
                  });
    }
    return outcome;
}

// Serves one walk: the stack, the flags and the result are never reset. The options and the
// visitor are held by reference and must outlive it.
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
        // Reading names continues from the descriptor's current position, so a descriptor the
        // caller has already listed from must be rewound or names would be missing. This moves the
        // caller's own position in the folder.
        if (::fstat(rootFd, &status) != 0 || !S_ISDIR(status.st_mode) ||
            ::lseek(rootFd, 0, SEEK_SET) < 0 ||
            readNames(rootFd, options_, *root) == ReadOutcome::unreadable) {
            countUnreadable(rootPath);
            result_.end = FolderTreeWalkEnd::rootUnreadable;
            return result_;
        }
        root->device = status.st_dev;
        root->inode = status.st_ino;
        rootDevice_ = status.st_dev;
        if (options_.sameMount) {
            // Every folder below is compared with this mount, so when it cannot be determined the
            // walk ends before the first entry.
            rootMount_ = mountPlaceOf(rootFd);
            if (!rootMount_) {
                countUnreadable(rootPath);
                result_.end = FolderTreeWalkEnd::rootUnreadable;
                return result_;
            }
        }
        levels_.push_back(std::move(root));
        walk();
        // Relies on the declared order of FolderTreeWalkEnd: an end that ranks at or above
        // outOfDescriptors is kept.
        if (shortOfDescriptors_ && result_.end < FolderTreeWalkEnd::outOfDescriptors)
            result_.end = FolderTreeWalkEnd::outOfDescriptors;
        return result_;
    }

    // A root that could not be opened: the one folder not read.
    FolderTreeWalkResult unopened(const std::string& rootPath, int error) {
        countUnreadable(rootPath);
        result_.end = shortOfDescriptors(error) ? FolderTreeWalkEnd::outOfDescriptors
                                                : FolderTreeWalkEnd::rootUnreadable;
        return result_;
    }

  private:
    // Each turn takes one entry from the deepest level, so a folder's contents come right after
    // the folder itself and before its next sibling. With a folder "a" holding "x", and a file "b"
    // beside it, the sorted order is a, a/x, b. Levels are held by pointer, so references to them
    // stay valid when the stack grows.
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
            // A root of "/" already ends in a slash, so its entry "etc" becomes "/etc", not
            // "//etc".
            if (path.empty() || path.back() != '/')
                path += '/';
            path += name;
            const struct stat* status = statusOf(top, index);
            const bool otherDevice = status != nullptr && status->st_dev != rootDevice_;
            // The visitor sees every entry, including one whose status could not be read (null)
            // and one on another device; the limits on descending apply only afterwards.
            const FolderTreeAction action =
                visit_({path, name, status, top.depth + 1, otherDevice});
            if (action == FolderTreeAction::stop) {
                result_.end = FolderTreeWalkEnd::stopped;
                return;
            }
            if (action != FolderTreeAction::proceed || status == nullptr ||
                !S_ISDIR(status->st_mode) || (options_.sameDevice && otherDevice))
                continue;
            enter(levels_.size() - 1, name, path, status->st_dev, status->st_ino);
        }
    }

    // The entry's status, as read when its folder was let go or read now.
    const struct stat* statusOf(const Level& level, std::size_t index) {
        // Saved statuses are used even if the level has been opened again since. Otherwise the
        // result points to status_, which the next call overwrites.
        if (index >= level.statusedFrom) {
            const std::size_t at = index - level.statusedFrom;
            return level.statusRead[at] ? &level.statuses[at] : nullptr;
        }
        const bool read = ::fstatat(level.fd, level.names.c_str() + level.spans[index].offset,
                                    &status_, AT_SYMLINK_NOFOLLOW) == 0;
        return read ? &status_ : nullptr;
    }

    void countUnreadable(std::string_view path) {
        ++result_.unreadableFolders;
        if (options_.unreadable)
            options_.unreadable(path);
    }

    // Opens the folder `name` of the level `parentIndex` (its status read as `device`
    // and `inode`) and makes it the next level; what cannot be opened is counted and
    // passed over.
    void enter(std::size_t parentIndex, std::string_view name, const std::string& path,
               dev_t device, ino_t inode) {
        const std::string ownName(name);
        int error = 0;
        const int fd = openEntry(parentIndex, ownName, device, inode, error);
        Level& parent = *levels_[parentIndex];
        auto child = std::make_unique<Level>();
        // Owned before the checks, so each early return below closes it.
        child->owned.reset(fd);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0) {
            shortOfDescriptors_ |= fd < 0 && shortOfDescriptors(error);
            countUnreadable(path);
            return;
        }
        // A folder on another mount is left out silently, since that is what was asked for; one
        // whose mount cannot be determined counts as unreadable.
        if (options_.sameMount) {
            const std::optional<MountPlace> mount = mountPlaceOf(fd);
            if (!mount)
                countUnreadable(path);
            if (!mount || mount->isMountRoot || !mount->isSameMount(*rootMount_))
                return;
        }
        // After a partial read the folder is counted as unreadable, yet the names that were read
        // are still walked.
        const ReadOutcome read = readNames(fd, options_, *child);
        if (read != ReadOutcome::whole)
            countUnreadable(path);
        if (read == ReadOutcome::unreadable)
            return;
        child->fd = fd;
        child->path = path;
        child->ownName = ownName;
        child->depth = parent.depth + 1;
        // Taken from the descriptor the names were read through, not from the status the visitor
        // saw, so a later reopening is checked against the folder really listed.
        child->device = status.st_dev;
        child->inode = status.st_ino;
        levels_.push_back(std::move(child));
    }

    // The folder's descriptor, or -1 with the reason in `error`. Short of descriptors, it
    // lets go of the levels above but the root and the parent and tries again, and then
    // of the parent too, going from the root.
    int openEntry(std::size_t parentIndex, const std::string& name, dev_t device, ino_t inode,
                  int& error) {
        Level& parent = *levels_[parentIndex];
        if (parent.lost) {
            // Not a descriptor shortage, so the folder is counted as unreadable without changing
            // how the walk ends.
            error = ESTALE;
            return -1;
        }
        if (parent.fd < 0) {
            switch (reopen(parentIndex)) {
                case Reopened::open:
                    break;
                case Reopened::lost:
                    error = ESTALE;
                    return -1;
                case Reopened::outOfDescriptors:
                    return openFromRoot(parentIndex, name, device, inode, error);
            }
        }
        int fd = ::openat(parent.fd, name.c_str(), kFolderFlags);
        if (fd < 0 && shortOfDescriptors(errno)) {
            // Keeps the parent, whose descriptor the second attempt needs. The root needs no
            // mention, as letGo never touches it.
            letGo(parentIndex, parentIndex);
            fd = ::openat(parent.fd, name.c_str(), kFolderFlags);
            if (fd < 0 && shortOfDescriptors(errno))
                return openFromRoot(parentIndex, name, device, inode, error);
        }
        error = fd < 0 ? errno : 0;
        return fd;
    }

    // With only the root held besides: every other level let go, the folder opened by
    // its path below the root in one step that refuses links and leaving the root, and
    // taken only when it is the folder read.
    int openFromRoot(std::size_t parentIndex, const std::string& name, dev_t device, ino_t inode,
                     int& error) {
        // Directly below the root no further level is left to close, so another attempt could not
        // succeed.
        if (parentIndex == 0 || !beneathRootWorks_) {
            error = EMFILE;
            return -1;
        }
        // kNoLevel matches no index, so everything but the root is closed, the parent included.
        letGo(kNoLevel, kNoLevel);
        // Joins the names of the levels below the root: with levels root, a and b, opening c asks
        // for "a/b/c".
        std::string relative;
        for (std::size_t i = 1; i <= parentIndex; ++i) {
            relative += levels_[i]->ownName;
            relative += '/';
        }
        relative += name;
        struct open_how how {};
        how.flags = kFolderFlags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const int fd = static_cast<int>(
            ::syscall(SYS_openat2, levels_[0]->fd, relative.c_str(), &how, sizeof how));
        if (fd < 0) {
            error = errno;
            // A kernel or a filter without the call: nothing more to try.
            if (error == ENOSYS || error == EPERM) {
                // Remembered for the rest of the walk, so the call is not tried again for each
                // folder. The error becomes EMFILE because the shortage is what brought the walk
                // here.
                beneathRootWorks_ = false;
                error = EMFILE;
            }
            return -1;
        }
        UniqueFd opened(fd);
        struct stat status {};
        // The names may have been given to other folders since they were read, so only the device
        // and inode the visitor was shown are accepted.
        if (::fstat(fd, &status) != 0 || status.st_dev != device || status.st_ino != inode) {
            error = ESTALE;
            return -1;
        }
        error = 0;
        // Ownership passes up to enter, which stores the descriptor in the new level.
        return opened.release();
    }

    static constexpr std::size_t kNoLevel = std::numeric_limits<std::size_t>::max();

    // Reads the statuses of what is left of every open level but the root and the two
    // kept, and closes them.
    void letGo(std::size_t keepA, std::size_t keepB) {
        for (std::size_t i = 1; i < levels_.size(); ++i) {
            Level& level = *levels_[i];
            if (i == keepA || i == keepB || level.fd < 0)
                continue;
            // Done at most once per level: after a reopening, the statuses saved the first time
            // still cover everything from `next` on. With 10 names and `next` at 4, entries 4 to 9
            // go into slots 0 to 5. This must precede the closing below, since each status is read
            // relative to the folder's descriptor.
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
        // The target is never the root, since only a level without a descriptor is passed in, so
        // this does not go below zero.
        std::size_t from = target - 1;
        while (levels_[from]->fd < 0)
            --from;  // the root is never let go
        // Holds only the latest folder on the way down; moving on closes the one before, so a deep
        // path needs at most two descriptors at once beyond the starting one.
        UniqueFd step;
        int at = levels_[from]->fd;
        for (std::size_t i = from + 1; i <= target; ++i) {
            Level& level = *levels_[i];
            int fd = ::openat(at, level.ownName.c_str(), kFolderFlags);
            if (fd < 0 && shortOfDescriptors(errno)) {
                // The starting ancestor must be kept, because `at` may be its descriptor.
                letGo(from, target);
                fd = ::openat(at, level.ownName.c_str(), kFolderFlags);
                if (fd < 0 && shortOfDescriptors(errno))
                    return Reopened::outOfDescriptors;
            }
            UniqueFd opened(fd);
            struct stat status {};
            if (!opened || ::fstat(opened.get(), &status) != 0 || status.st_dev != level.device ||
                status.st_ino != level.inode) {
                // A mismatch at any step makes the target unreachable. Its remaining entries still
                // go to the visitor with their saved statuses, but none of its folders is entered.
                levels_[target]->lost = true;
                return Reopened::lost;
            }
            step = std::move(opened);
            at = step.get();
        }
        Level& level = *levels_[target];
        // Only the target regains a descriptor. Levels passed on the way stay closed and are
        // opened when the walk returns to them and needs to enter a folder.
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
    bool shortOfDescriptors_ = false;
    bool beneathRootWorks_ = true;
    FolderTreeWalkResult result_;
};

// Shared by both ways of naming the root: `walk` is handed the counting visitor and runs the walk
// with it.
template <class Walk>
FolderTreeMeasurement measureOver(const FolderTreeMeasureOptions& options, Walk&& walk) {
    FolderTreeMeasurement measured;
    bool pastDeadline = false;
    const auto stopNow = [&] {
        if (options.shouldStop && options.shouldStop())
            return true;
        // Reached only when shouldStop did not ask to stop, so pastDeadline tells the two causes
        // apart.
        pastDeadline = options.deadline && monotonicNow() > *options.deadline;
        return pastDeadline;
    };
    const bool checks = options.shouldStop || options.deadline;
    // Checked before the walk starts, so a deadline already past costs no opening of the root.
    if (checks && stopNow()) {
        measured.end = pastDeadline ? FolderTreeWalkEnd::pastDeadline : FolderTreeWalkEnd::stopped;
        return measured;
    }
    // Zero or a negative interval becomes 1, as the remainder below would otherwise divide by
    // zero.
    const std::int64_t interval = std::max<std::int64_t>(1, options.checkInterval);
    const FolderTreeWalkResult result = walk([&](const FolderTreeEntry& entry) {
        // With an interval of 100 the checks come before entries 101, 201 and so on. The first
        // entry is left out because the check before the walk has just covered it.
        if (checks && measured.entries > 0 && measured.entries % interval == 0 && stopNow())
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
                // The root's own entries have depth 1. With maxDepth 3, a folder at depth 3 ends
                // the whole measurement, even if it is empty; it is counted in `entries` but not
                // reported to `visited`.
                if (options.maxDepth && entry.depth >= *options.maxDepth) {
                    measured.tooDeep = true;
                    return FolderTreeAction::stop;
                }
                // `enter` is not asked about a folder on another device that the walk would leave
                // out anyway.
                if (!(options.walk.sameDevice && entry.otherDevice) && options.enter &&
                    !options.enter(entry))
                    action = FolderTreeAction::skipDescendants;
            }
        }
        // Called after the counting, so the running totals include this entry, and also for a
        // folder whose contents will be skipped.
        if (options.visited)
            options.visited(entry, measured);
        return action;
    });
    // Copies only the walk's part of the result; the counts gathered by the visitor stay as they
    // are.
    static_cast<FolderTreeWalkResult&>(measured) = result;
    // The walk knows only that its visitor stopped it, so a stop caused by the deadline is renamed
    // here.
    if (pastDeadline && measured.end == FolderTreeWalkEnd::stopped)
        measured.end = FolderTreeWalkEnd::pastDeadline;
    return measured;
}

}  // namespace tree_walk
}  // namespace

std::int64_t allocatedFileBytes(const struct stat& status) {
    if (!S_ISREG(status.st_mode))
        return 0;
    // st_blocks counts units of 512 bytes whatever the file system's own block size, so 8 blocks
    // make 4096 bytes.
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
    // Reported as ENOENT so that the walk ends as rootUnreadable, not as a shortage of
    // descriptors.
    if (rootPath.empty() || rootPath.find('\0') != std::string::npos)
        return tree_walk::TreeWalk(options, visit).unopened(rootPath, ENOENT);
    // Without O_NOFOLLOW, unlike the folders below: a root given as a link is followed.
    UniqueFd root(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) {
        const int error = errno;
        return tree_walk::TreeWalk(options, visit).unopened(rootPath, error);
    }
    // Read before the move, since the order in which arguments are evaluated is not fixed and
    // `root` might already be empty.
    const int fd = root.get();
    return tree_walk::TreeWalk(options, visit).run(std::move(root), fd, rootPath);
}

FolderTreeWalkResult walkFolderTree(int rootDescriptor, const std::string& rootPath,
                                    const FolderTreeWalkOptions& options,
                                    const FolderTreeVisitor& visit) {
    if (rootDescriptor < 0)
        return tree_walk::TreeWalk(options, visit).unopened(rootPath, EBADF);
    // The empty UniqueFd leaves ownership with the caller, whose descriptor stays open after the
    // walk and must stay open during it.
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
