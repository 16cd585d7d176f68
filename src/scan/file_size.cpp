#include "scan/file_size.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

constexpr std::int64_t kBlockSize = 512;

std::string joinPath(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// A path with a NUL byte cannot reach the file system whole: its C string would name
// the shorter path before the NUL, so it names nothing here.
bool isUsablePath(std::string_view path) {
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

struct OpenFolder {
    DIR* dir;
    std::string path;
};

void traceLegacySkip(const std::string& path, std::string_view reason) {
    platform::emitTrace(platform::TraceLine("fileScanner.legacyDirectorySize.skip")
                            .add("path", path)
                            .add("reason", reason));
}

}  // namespace

std::int64_t allocatedFileSize(const struct stat& status) {
    if (!S_ISREG(status.st_mode))
        return 0;
    const auto blocks = static_cast<std::int64_t>(status.st_blocks);
    if (blocks <= 0)
        return 0;
    if (blocks > std::numeric_limits<std::int64_t>::max() / kBlockSize)
        return std::numeric_limits<std::int64_t>::max();
    return blocks * kBlockSize;
}

std::int64_t allocatedFileSize(const platform::FileURL& url) {
    struct stat status {};
    if (!isUsablePath(url.path()) || ::lstat(url.path().c_str(), &status) != 0)
        return 0;
    return allocatedFileSize(status);
}

bool directoryExists(std::string_view path) {
    const std::string expanded = platform::expandingTilde(path);
    struct stat status {};
    return isUsablePath(expanded) && ::stat(expanded.c_str(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

bool isSymbolicLink(std::string_view path) {
    const std::string expanded = platform::expandingTilde(path);
    struct stat status {};
    return isUsablePath(expanded) && ::lstat(expanded.c_str(), &status) == 0 &&
           S_ISLNK(status.st_mode);
}

bool enumerateDirectoryTree(
    const std::string& root, bool skipHiddenEntries,
    const std::function<DirectoryTreeAction(const DirectoryTreeEntry&)>& visit) {
    if (!isUsablePath(root))
        return false;
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return false;
    DIR* rootDir = ::fdopendir(rootFd);
    if (rootDir == nullptr) {
        ::close(rootFd);
        return false;
    }

    // One open folder per level of depth, each entry opened relative to its parent so a
    // renamed or swapped parent cannot send the walk elsewhere.
    std::vector<OpenFolder> stack;
    stack.push_back({rootDir, root});
    bool stopped = false;
    while (!stack.empty() && !stopped) {
        DIR* dir = stack.back().dir;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            ::closedir(dir);
            stack.pop_back();
            continue;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (skipHiddenEntries && name.front() == '.')
            continue;

        const std::string path = joinPath(stack.back().path, name);
        struct stat status {};
        const bool readable =
            ::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0;
        const DirectoryTreeAction action = visit({path, name, readable ? &status : nullptr});
        if (action == DirectoryTreeAction::stop) {
            stopped = true;
        } else if (action == DirectoryTreeAction::proceed && readable && S_ISDIR(status.st_mode)) {
            const int fd = ::openat(::dirfd(dir), entry->d_name,
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                if (DIR* child = ::fdopendir(fd)) {
                    stack.push_back({child, path});
                } else {
                    ::close(fd);
                }
            }
        }
    }
    for (auto& folder : stack)
        ::closedir(folder.dir);
    return true;
}

std::int64_t legacyDirectorySize(std::string_view path, const ScanProgress& progress) {
    const auto start = platform::monotonicNow();
    const std::string expanded = platform::expandingTilde(path);
    platform::emitTrace(
        platform::TraceLine("fileScanner.legacyDirectorySize.begin").add("path", expanded));
    if (progress)
        progress(expanded);

    if (isSymbolicLink(expanded)) {
        traceLegacySkip(expanded, "symlink_root");
        return 0;
    }
    if (!directoryExists(expanded)) {
        traceLegacySkip(expanded, "missing_or_not_directory");
        return 0;
    }

    std::int64_t count = 0;
    std::int64_t total = 0;
    const bool opened =
        enumerateDirectoryTree(expanded, false, [&](const DirectoryTreeEntry& entry) {
            if (isCurrentScanCancelled()) {
                platform::emitTrace(platform::TraceLine("fileScanner.legacyDirectorySize.cancelled")
                                        .add("count", count)
                                        .add("total", total));
                return DirectoryTreeAction::stop;
            }
            if (entry.status != nullptr && S_ISLNK(entry.status->st_mode))
                return DirectoryTreeAction::skipDescendants;
            if (progress)
                progress(entry.path);
            ++count;
            if (entry.status != nullptr)
                total = addSaturating(total, allocatedFileSize(*entry.status));
            return DirectoryTreeAction::proceed;
        });
    if (!opened) {
        traceLegacySkip(expanded, "enumerator_nil");
        return 0;
    }
    platform::emitTrace(platform::TraceLine("fileScanner.legacyDirectorySize.finish")
                            .add("path", expanded)
                            .add("count", count)
                            .add("total", total)
                            .addDuration("elapsed", platform::secondsSince(start)));
    return total;
}

}  // namespace brivane
