#include "platform/fs/ordered_folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/core/unique_fd.h"
#include "platform/dispatch/dispatch_queue.h"

namespace brivane::platform {

namespace {

struct WalkFolder;

struct WalkName {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool hasStatus = false;
    std::uint8_t mark = 0;
    struct stat status {};
    // The folder the walk enters from this entry.
    std::unique_ptr<WalkFolder> child;
};

struct WalkFolder {
    enum class State { queued, listing, listed };

    // The entry's index in each folder from the root down: the walk's order is theirs.
    std::vector<std::uint32_t> position;
    std::string path;
    // The open parent, until this folder is opened relative to it; none once the walk
    // ran short of descriptors: it is then opened from the root.
    std::shared_ptr<UniqueFd> parent;
    std::string name;
    // As its parent's listing read it, to tell it from another folder put in its place.
    dev_t device = 0;
    ino_t inode = 0;
    State state = State::queued;
    bool readable = false;
    // Why it could not be opened or read at all; 0 when it was.
    int openError = 0;
    // Its names could be read only in part.
    bool part = false;
    std::string names;  // every entry's name, each ended by a NUL
    std::vector<WalkName> entries;
    std::exception_ptr error;

    std::string_view nameOf(const WalkName& entry) const {
        return std::string_view(names).substr(entry.offset, entry.length);
    }
};

struct WalkFolderEarlier {
    bool operator()(const WalkFolder* a, const WalkFolder* b) const {
        return a->position < b->position;
    }
};

// The root every folder can be opened from, and whether folders still are from their
// parents.
struct WalkRoot {
    std::shared_ptr<UniqueFd> fd;
    // Of the root's path as given: what a folder's path begins with.
    std::size_t pathLength = 0;
    // Set once descriptors ran short: new folders no longer hold their parents open.
    std::atomic<bool> fromRoot{false};
};

struct WalkShared {
    explicit WalkShared(const OrderedWalkOptions& options, const OrderedWalkJudge& judge,
                        const WalkRoot& root)
        : options(options), judge(&judge), root(&root) {}

    const OrderedWalkOptions options;
    // Used only while `done` is false, by listers counted in `active`.
    const OrderedWalkJudge* const judge;
    const WalkRoot* const root;
    std::mutex mutex;
    std::condition_variable listerWake;                 // a folder to list and room ahead, or done
    std::condition_variable listed;                     // a folder listed, or a lister gone idle
    std::set<WalkFolder*, WalkFolderEarlier> frontier;  // folders no one has taken yet
    std::size_t listedEntries = 0;
    std::size_t visitedEntries = 0;  // as the caller last told
    std::size_t active = 0;          // listers inside a listing
    bool done = false;

    bool roomAhead() const { return listedEntries - visitedEntries < options.lookahead; }
};

bool descriptorsRanOut(int error) {
    return error == EMFILE || error == ENFILE;
}

// Reads the open folder's names in byte order; false when it cannot be read at all (the
// reason in `openError`), `part` set when only some could.
bool readNames(int fd, bool skipHidden, WalkFolder& folder) {
    constexpr std::size_t kBufferSize = 64 * 1024;
    // One buffer per thread that lists, made when it first lists.
    thread_local const std::unique_ptr<std::uint64_t[]> storage(
        new std::uint64_t[kBufferSize / sizeof(std::uint64_t)]);
    char* const buffer = reinterpret_cast<char*>(storage.get());
    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::vector<Span> spans;
    bool first = true;
    for (;;) {
        const ssize_t count = ::getdents64(fd, buffer, kBufferSize);
        if (count < 0 && first) {
            folder.openError = errno;
            return false;
        }
        first = false;
        folder.part = count < 0;
        if (count <= 0)
            break;  // the end, or an error past the start: what was read stands
        for (ssize_t at = 0; at < count;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name.empty() || name == "." || name == ".." || (skipHidden && name[0] == '.'))
                continue;
            spans.push_back({static_cast<std::uint32_t>(folder.names.size()),
                             static_cast<std::uint32_t>(name.size())});
            folder.names.append(name);
            folder.names.push_back('\0');
        }
    }
    const std::string_view names = folder.names;
    std::sort(spans.begin(), spans.end(), [&](const Span& a, const Span& b) {
        return names.substr(a.offset, a.length) < names.substr(b.offset, b.length);
    });
    folder.entries.resize(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        folder.entries[i].offset = spans[i].offset;
        folder.entries[i].length = spans[i].length;
    }
    return true;
}

constexpr int kListedFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the folder by its path below the root, refusing links on the way where the
// kernel can, and only when it is the folder its parent's listing read.
int openFromRoot(const WalkRoot& root, const WalkFolder& folder) {
    std::string_view relative = std::string_view(folder.path).substr(root.pathLength);
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    const std::string path(relative);
    struct open_how how {};
    how.flags = kListedFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd =
        static_cast<int>(::syscall(SYS_openat2, root.fd->get(), path.c_str(), &how, sizeof how));
    // A kernel or a filter without the call: the check below tells the folder apart.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))
        fd = ::openat(root.fd->get(), path.c_str(), kListedFolderFlags);
    if (fd < 0)
        return -1;
    UniqueFd opened(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_dev != folder.device ||
        status.st_ino != folder.inode) {
        errno = ESTALE;
        return -1;
    }
    return opened.release();
}

// Opens, reads and judges one folder; what fails leaves it empty with the reason, what
// the judge throws is kept for the caller. Runs without the lock.
void listWalkFolder(WalkFolder& folder, const OrderedWalkOptions& options,
                    const OrderedWalkJudge& judge, const WalkRoot& root,
                    std::shared_ptr<UniqueFd> opened = {}) {
    try {
        std::shared_ptr<UniqueFd> fd = std::move(opened);
        if (!fd) {
            const int raw = folder.parent ? ::openat(folder.parent->get(), folder.name.c_str(),
                                                     kListedFolderFlags)
                                          : openFromRoot(root, folder);
            folder.openError = raw < 0 ? errno : 0;
            fd = std::make_shared<UniqueFd>(raw);
            folder.parent.reset();
        }
        folder.part = false;
        if (!*fd || !readNames(fd->get(), options.skipHidden, folder)) {
            folder.entries.clear();
            return;
        }
        folder.openError = 0;
        folder.readable = true;
        for (std::uint32_t i = 0; i < folder.entries.size(); ++i) {
            WalkName& entry = folder.entries[i];
            const std::string_view name = folder.nameOf(entry);
            entry.hasStatus =
                ::fstatat(fd->get(), name.data(), &entry.status, AT_SYMLINK_NOFOLLOW) == 0;
            const OrderedWalkJudgement judgement =
                judge({folder.path, name, entry.hasStatus ? &entry.status : nullptr, 0});
            entry.mark = judgement.mark;
            if (!judgement.enter || !options.recursive)
                continue;
            auto child = std::make_unique<WalkFolder>();
            child->position = folder.position;
            child->position.push_back(i);
            child->path.reserve(folder.path.size() + 1 + name.size());
            child->path = folder.path == "/" ? std::string() : folder.path;
            child->path += '/';
            child->path += name;
            if (!root.fromRoot.load(std::memory_order_relaxed))
                child->parent = fd;
            child->name = name;
            if (entry.hasStatus) {
                child->device = entry.status.st_dev;
                child->inode = entry.status.st_ino;
            }
            entry.child = std::move(child);
        }
    } catch (...) {
        folder.error = std::current_exception();
    }
}

// Marks the folder listed and queues the folders it leads to. Under the lock.
void finishWalkListing(WalkShared& shared, WalkFolder& folder) {
    folder.state = WalkFolder::State::listed;
    shared.listedEntries += folder.entries.size();
    bool queued = false;
    for (WalkName& entry : folder.entries) {
        if (entry.child) {
            shared.frontier.insert(entry.child.get());
            queued = true;
        }
    }
    if (queued)
        shared.listerWake.notify_all();
    shared.listed.notify_all();
}

void runWalkLister(const std::shared_ptr<WalkShared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->listerWake.wait(lock, [&] {
            return shared->done || (!shared->frontier.empty() && shared->roomAhead());
        });
        if (shared->done)
            return;
        WalkFolder* folder = *shared->frontier.begin();
        shared->frontier.erase(shared->frontier.begin());
        folder->state = WalkFolder::State::listing;
        ++shared->active;
        lock.unlock();
        listWalkFolder(*folder, shared->options, *shared->judge, *shared->root);
        lock.lock();
        --shared->active;
        finishWalkListing(*shared, *folder);
    }
}

// Ends the listers' part however the walk ends: those not started find nothing to do,
// and the walk returns only once those inside a listing have left it.
class WalkListers {
  public:
    explicit WalkListers(std::shared_ptr<WalkShared> shared) : shared_(std::move(shared)) {}
    ~WalkListers() {
        std::unique_lock lock(shared_->mutex);
        shared_->done = true;
        shared_->listerWake.notify_all();
        shared_->listed.wait(lock, [&] { return shared_->active == 0; });
    }
    WalkListers(const WalkListers&) = delete;
    WalkListers& operator=(const WalkListers&) = delete;

    void start(std::size_t count) {
        const DispatchQueue queue = globalQueue(QualityOfService::userInitiated);
        for (std::size_t i = 0; i < count; ++i)
            queue.async([shared = shared_] { runWalkLister(shared); });
    }

  private:
    std::shared_ptr<WalkShared> shared_;
};

}  // namespace

FolderTreeWalkResult walkFoldersInOrder(const std::string& rootPath,
                                        const OrderedWalkOptions& options,
                                        const OrderedWalkJudge& judge,
                                        const OrderedWalkVisitor& visit) {
    FolderTreeWalkResult result;
    if (rootPath.empty())
        return {FolderTreeWalkEnd::rootUnreadable, 1};
    // Declared before the listers, so they outlive every listing they are in.
    WalkRoot walkRoot;
    walkRoot.fd =
        std::make_shared<UniqueFd>(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    walkRoot.pathLength = rootPath.size();
    if (!*walkRoot.fd) {
        return {descriptorsRanOut(errno) ? FolderTreeWalkEnd::outOfDescriptors
                                         : FolderTreeWalkEnd::rootUnreadable,
                1};
    }
    WalkFolder root;
    root.path = rootPath;
    root.state = WalkFolder::State::listing;
    listWalkFolder(root, options, judge, walkRoot, walkRoot.fd);
    if (root.error)
        std::rethrow_exception(root.error);
    if (!root.readable)
        return {FolderTreeWalkEnd::rootUnreadable, 1};
    result.unreadableFolders += root.part ? 1 : 0;

    const auto shared = std::make_shared<WalkShared>(options, judge, walkRoot);
    WalkListers listers(shared);
    {
        std::lock_guard lock(shared->mutex);
        finishWalkListing(*shared, root);
    }
    if (options.recursive && !shared->frontier.empty())
        listers.start(options.listers);

    // The caller needs this folder now: it lists it itself when no lister has taken it.
    const auto obtain = [&](WalkFolder& folder) {
        std::unique_lock lock(shared->mutex);
        if (folder.state == WalkFolder::State::queued) {
            shared->frontier.erase(&folder);
            folder.state = WalkFolder::State::listing;
            lock.unlock();
            listWalkFolder(folder, options, judge, walkRoot);
            lock.lock();
            finishWalkListing(*shared, folder);
        } else {
            shared->listed.wait(lock, [&] { return folder.state == WalkFolder::State::listed; });
        }
    };
    // Short of descriptors: the folders still queued let go of their parents, which only
    // they held open, and the folder is listed again from the root.
    bool short_ = false;
    const auto listAgainFromRoot = [&](WalkFolder& folder) {
        {
            std::lock_guard lock(shared->mutex);
            walkRoot.fromRoot.store(true, std::memory_order_relaxed);
            for (WalkFolder* queued : shared->frontier)
                queued->parent.reset();
        }
        listWalkFolder(folder, options, judge, walkRoot);
        std::lock_guard lock(shared->mutex);
        finishWalkListing(*shared, folder);
    };

    struct Level {
        WalkFolder* folder;
        std::size_t next;
    };
    std::vector<Level> stack{{&root, 0}};
    std::size_t unreported = 0;
    while (!stack.empty()) {
        Level& level = stack.back();
        WalkFolder& folder = *level.folder;
        if (level.next >= folder.entries.size()) {
            stack.pop_back();
            // Every folder below it has been visited: none is still listed or queued.
            folder.entries.clear();
            folder.entries.shrink_to_fit();
            continue;
        }
        WalkName& entry = folder.entries[level.next++];
        if (!visit({folder.path, folder.nameOf(entry), entry.hasStatus ? &entry.status : nullptr,
                    entry.mark})) {
            result.end = FolderTreeWalkEnd::stopped;
            break;
        }
        if (++unreported == 256) {
            std::lock_guard lock(shared->mutex);
            shared->visitedEntries += unreported;
            unreported = 0;
            if (shared->roomAhead() && !shared->frontier.empty())
                shared->listerWake.notify_all();
        }
        if (WalkFolder* child = entry.child.get()) {
            obtain(*child);
            if (child->error)
                std::rethrow_exception(child->error);
            if (!child->readable && descriptorsRanOut(child->openError)) {
                listAgainFromRoot(*child);
                if (child->error)
                    std::rethrow_exception(child->error);
            }
            // Something told to be entered that is no folder (a file, a link) is no loss.
            const bool notAFolder = child->openError == ENOTDIR || child->openError == ELOOP;
            if ((!child->readable && !notAFolder) || child->part) {
                ++result.unreadableFolders;
                short_ |= descriptorsRanOut(child->openError);
            }
            stack.push_back({child, 0});
        }
    }
    if (short_ && result.end < FolderTreeWalkEnd::outOfDescriptors)
        result.end = FolderTreeWalkEnd::outOfDescriptors;
    return result;
}

}  // namespace brivane::platform
