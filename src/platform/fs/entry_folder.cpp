/*
 * A batch of paths is sorted by folder, and each folder that holds several of them is opened once
 * as an EntryFolder, which answers questions about its entries by name. The folder's status,
 * writability and resolved place are read in open() and reused for every entry. Work goes in
 * turns: a turn opens its folders in parallel, judges its paths in parallel, then closes the
 * folders before the next turn begins.
 */
#include "platform/fs/entry_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include "platform/core/file_url.h"
#include "platform/dispatch/concurrent_perform.h"
#include "platform/fs/file_access.h"

namespace brivane::platform {

namespace {

// Keeps a lookup inside the open folder: "..", "a/b" or an absolute name would lead elsewhere. The
// length 2 is given because the NUL would otherwise end the set after "/".
bool isOneComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

std::optional<EntryFolder> EntryFolder::open(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    EntryFolder folder;
    // O_PATH needs no read permission on the folder, and such a descriptor is enough for fstat and
    // for lookups relative to it.
    folder.descriptor_.reset(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.descriptor_ || ::fstat(folder.descriptor_.get(), &folder.status_) != 0)
        return std::nullopt;
    folder.path_ = path;
    // Asked for the effective ids, as isDeletableFile() asks it, so that mayRemove() judges by the
    // same rule.
    folder.writable_ = ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    if (const std::optional<std::string> named = kernelPathOf(folder.descriptor_.get()))
        folder.resolved_ = standardizePath(*named);
    return folder;
}

std::optional<struct stat> EntryFolder::entryStatus(std::string_view name) const {
    // A whole path past PATH_MAX could not be looked up, so neither is its entry here.
    if (!isOneComponent(name) || entryPathLength(name) >= PATH_MAX)
        return std::nullopt;
    struct stat status {};
    // Copied into a string because a view need not end in a NUL.
    if (::fstatat(descriptor_.get(), std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

std::optional<std::string> EntryFolder::resolvedEntry(
    std::string_view name, const std::optional<struct stat>& status) const {
    // Past PATH_MAX neither the whole path nor its resolution can be named at once, and
    // the long way says what is wrong.
    if (status && !S_ISLNK(status->st_mode) && resolved_ && isOneComponent(name) &&
        entryPathLength(name) < PATH_MAX) {
        // The root is taken as empty, so the result is "/name" and not "//name".
        std::string resolved = *resolved_ == "/" ? std::string() : *resolved_;
        resolved += '/';
        resolved += name;
        // The resolved folder may be longer than the path it was opened by, so the earlier length
        // check does not cover this one.
        if (resolved.size() < PATH_MAX)
            return resolved;
    }
    const std::optional<FileURL> resolved =
        FileURL(entryPath(name)).resolvingSymlinksInPathStrictly();
    return resolved ? std::optional(resolved->path()) : std::nullopt;
}

bool EntryFolder::mayRemove(const struct stat& entry) const {
    return isDeletableEntry(status_, writable_, entry);
}

bool EntryFolder::mayRead(std::string_view name) const {
    // Flags of 0 make faccessat use the real ids and follow a link, unlike the check in open().
    return isOneComponent(name) && entryPathLength(name) < PATH_MAX &&
           ::faccessat(descriptor_.get(), std::string(name).c_str(), R_OK, 0) == 0;
}

std::size_t EntryFolder::entryPathLength(std::string_view name) const {
    // PATH_MAX counts the ending NUL, hence the callers' strict comparison. "a.txt" in "/srv"
    // gives 4 + 1 + 5 = 10, and in "/" it gives 6, matching what entryPath() builds.
    return (path_ == "/" ? 0 : path_.size()) + 1 + name.size();
}

std::string EntryFolder::entryPath(std::string_view name) const {
    std::string whole = path_ == "/" ? std::string() : path_;
    whole += '/';
    whole += name;
    return whole;
}

namespace {

// Folders held open at once while their paths are judged; more are judged in turns.
constexpr std::size_t kFoldersAtOnce = 256;
// Opening a folder costs several lookups, so even a few are opened in parallel.
constexpr std::size_t kFolderSerialLimit = 8;

std::string_view folderOf(std::string_view path) {
    // "/a/b" lies in "/a", and "/a" in "/".
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string_view::npos ? std::string_view("/")
                                                         : path.substr(0, slash);
}

std::string_view nameIn(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void judgeInFolders(const std::vector<std::string_view>& paths, std::size_t serialLimit,
                    const std::function<void(std::size_t, const PathInFolder&)>& judge) {
    // Indices are sorted instead of the paths, so judge still receives the caller's own index.
    std::vector<std::size_t> order(paths.size());
    for (std::size_t index = 0; index < paths.size(); ++index)
        order[index] = index;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return folderOf(paths[a]) < folderOf(paths[b]);
    });
    for (std::size_t first = 0; first < order.size();) {
        // One turn: the paths of up to kFoldersAtOnce folders, each with its folder's slot.
        std::vector<std::size_t> slotOf;
        std::vector<std::string_view> folders;
        std::vector<std::size_t> sharing;
        std::size_t end = first;
        for (; end < order.size(); ++end) {
            const std::string_view folder = folderOf(paths[order[end]]);
            // Paths of one folder are neighbours after the sort, so comparing with the last folder
            // is enough.
            if (folders.empty() || folders.back() != folder) {
                // Stops at the first path of the next folder, so no folder is split between turns:
                // 300 folders make turns of 256 and 44. A turn takes at least one path, so the
                // outer loop moves on.
                if (folders.size() == kFoldersAtOnce)
                    break;
                folders.push_back(folder);
                sharing.push_back(0);
            }
            slotOf.push_back(folders.size() - 1);
            ++sharing.back();
        }
        // Opened before any path is judged, so no thread waits for another's opening.
        std::vector<std::optional<EntryFolder>> opened(folders.size());
        concurrentPerformAbove(kFolderSerialLimit, folders.size(), [&](std::size_t i) {
            // Each call writes only its own slot, so no lock is needed. A folder with a single
            // path stays unopened, and judge gets a null folder for it.
            if (sharing[i] > 1)
                opened[i] = EntryFolder::open(std::string(folders[i]));
        });
        concurrentPerformAbove(serialLimit, end - first, [&](std::size_t at) {
            const std::size_t index = order[first + at];
            const std::optional<EntryFolder>& folder = opened[slotOf[at]];
            // May run on several threads at once, so judge must bear that. The folder pointer is
            // good only during the call, since `opened` goes at the end of the turn.
            judge(index, {folder ? &*folder : nullptr, nameIn(paths[index])});
        });
        first = end;
    }
}

}  // namespace brivane::platform
