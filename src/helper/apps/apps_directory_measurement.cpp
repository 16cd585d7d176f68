#include "helper/apps/apps_directory_measurement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/errno_text.h"
#include "platform/fs/no_follow_folder.h"

namespace brivane {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// How many entries pass between two looks at the clock.
constexpr int kClockInterval = 64;

std::int64_t saturatingAdd(std::int64_t total, std::int64_t more) {
    if (more > std::numeric_limits<std::int64_t>::max() - total)
        return std::numeric_limits<std::int64_t>::max();
    return total + more;
}

Dir openDir(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr)
        ::close(fd);
    return Dir(dir);
}

AppsDirectoryMeasurementResult failure(std::string description) {
    return AppsDirectoryMeasurementResult{std::nullopt, std::move(description)};
}

}  // namespace

AppsDirectoryMeasurementResult AppsDirectoryMeasurer::measure(
    const std::string& resolvedPath) const {
    const auto deadline = platform::monotonicNow() + timeLimit;
    platform::UniqueFd root;
    try {
        root = platform::NoFollowFolder::open(resolvedPath).releaseDescriptor();
    } catch (const platform::NoFollowError& error) {
        return failure("Cannot open the folder " + resolvedPath + ": " +
                       platform::errnoText(error.errorNumber()));
    }
    std::vector<Dir> stack;
    stack.push_back(openDir(root.release()));
    if (!stack.back())
        return failure("Cannot read the folder " + resolvedPath + ": " +
                       platform::errnoText(errno));

    AppsDirectoryMeasurement total;
    int sinceClock = 0;
    while (!stack.empty()) {
        if (++sinceClock >= kClockInterval) {
            sinceClock = 0;
            if (platform::monotonicNow() >= deadline) {
                return failure("Measuring " + resolvedPath + " took longer than " +
                               std::to_string(timeLimit.count()) + " ms.");
            }
        }
        DIR* dir = stack.back().get();
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            stack.pop_back();  // the end, or an unreadable rest: skipped either way
            continue;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode)) {
            total.totalSize =
                saturatingAdd(total.totalSize, static_cast<std::int64_t>(info.st_blocks) * 512);
            total.itemCount = saturatingAdd(total.itemCount, 1);
        } else if (S_ISDIR(info.st_mode)) {
            if (stack.size() >= maxDepth) {
                return failure("The folder " + resolvedPath + " is nested deeper than " +
                               std::to_string(maxDepth) + " levels.");
            }
            const int child = ::openat(::dirfd(dir), entry->d_name,
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            if (Dir opened = openDir(child))
                stack.push_back(std::move(opened));
        }
    }
    return AppsDirectoryMeasurementResult{total, {}};
}

}  // namespace brivane
