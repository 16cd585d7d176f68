#include "platform/fs/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace brivane::platform {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

WallTime wallTimeOf(std::int64_t seconds, std::uint32_t nanoseconds) {
    return WallTime(std::chrono::duration_cast<WallTime::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

bool hasNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

}  // namespace

std::optional<std::vector<std::string>> directoryEntryNames(const std::string& path) {
    if (path.empty() || hasNul(path))
        return std::nullopt;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0)
                return std::nullopt;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name);
    }
    return names;
}

std::optional<std::vector<DirectoryListingEntry>> listDirectory(const std::string& path,
                                                                bool skipHidden) {
    auto names = directoryEntryNames(path);
    if (!names)
        return std::nullopt;
    const std::string prefix = path.back() == '/' ? path : path + "/";
    std::vector<DirectoryListingEntry> entries;
    entries.reserve(names->size());
    for (std::string& name : *names) {
        if (skipHidden && name.front() == '.')
            continue;
        std::string entryPath = prefix + name;
        entries.push_back({std::move(name), std::move(entryPath)});
    }
    return entries;
}

bool itemExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && !hasNul(path) && ::stat(path.c_str(), &info) == 0;
}

bool folderExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && !hasNul(path) && ::stat(path.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

std::optional<ItemDates> itemDates(const std::string& path) {
    if (path.empty() || hasNul(path))
        return std::nullopt;
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MTIME | STATX_BTIME, &info) !=
        0) {
        return std::nullopt;
    }
    ItemDates dates;
    if ((info.stx_mask & STATX_MTIME) != 0)
        dates.modification = wallTimeOf(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    if ((info.stx_mask & STATX_BTIME) != 0)
        dates.creation = wallTimeOf(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
    return dates;
}

}  // namespace brivane::platform
