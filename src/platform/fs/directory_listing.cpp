/*
 * Listings open the folder, read all its names, and only then build entries from them, so a read
 * that fails part way gives no listing at all rather than a short one. The two entry listings
 * share listEntries() and differ only in the function that makes an entry. The questions about a
 * single item go straight to stat or statx and keep nothing open.
 */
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

// A C string ends at its first NUL, so "a\0b" would otherwise be looked up as "a", a different
// item.
bool hasNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

// Tells the caller why a listing failed, when it asks.
std::nullopt_t failed(int* error, int reason) {
    // Returning nullopt lets a caller report the reason and give up in one statement.
    if (error != nullptr)
        *error = reason;
    return std::nullopt;
}

// Every name but "." and "..", in the file system's order; none when a read fails.
std::optional<std::vector<std::string>> readListingNames(DIR* dir, int* error) {
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end;
        // only clearing it first tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0)
                return failed(error, errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Copied, since the next readdir may overwrite the entry.
        names.emplace_back(name);
    }
    return names;
}

std::unique_ptr<DIR, DirCloser> openListing(const std::string& path, int* error) {
    // Refused before opendir, and reported as if no such folder were there.
    if (path.empty() || hasNul(path)) {
        failed(error, ENOENT);
        return nullptr;
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir)
        failed(error, errno);
    return dir;
}

// The entries `make` builds from the open folder's descriptor, each name and its path.
template <class Entry, class Make>
std::optional<std::vector<Entry>> listEntries(const std::string& path, bool skipHidden, int* error,
                                              const Make& make) {
    const auto dir = openListing(path, error);
    if (!dir)
        return std::nullopt;
    auto names = readListingNames(dir.get(), error);
    if (!names)
        return std::nullopt;
    // The descriptor belongs to `dir` and is closed with it, so `make` must not keep it.
    const int folder = ::dirfd(dir.get());
    // openListing() has refused an empty path, so back() has a character to look at. "/srv"
    // becomes "/srv/", while "/" stays as it is and gives "/etc", not "//etc".
    const std::string prefix = path.back() == '/' ? path : path + "/";
    std::vector<Entry> entries;
    entries.reserve(names->size());
    for (std::string& name : *names) {
        if (skipHidden && name.front() == '.')
            continue;
        // Built before `name` is moved away in the next statement.
        std::string entryPath = prefix + name;
        entries.push_back(make(folder, std::move(name), std::move(entryPath)));
    }
    return entries;
}

}  // namespace

std::optional<std::vector<std::string>> directoryEntryNames(const std::string& path, int* error) {
    const auto dir = openListing(path, error);
    if (!dir)
        return std::nullopt;
    return readListingNames(dir.get(), error);
}

std::optional<std::vector<DirectoryListingEntry>> listDirectory(const std::string& path,
                                                                bool skipHidden, int* error) {
    return listEntries<DirectoryListingEntry>(
        path, skipHidden, error, [](int, std::string name, std::string entryPath) {
            return DirectoryListingEntry{std::move(name), std::move(entryPath)};
        });
}

std::optional<std::vector<StatusedListingEntry>> listDirectoryWithStatuses(const std::string& path,
                                                                           bool skipHidden,
                                                                           int* error) {
    return listEntries<StatusedListingEntry>(
        path, skipHidden, error, [](int folder, std::string name, std::string entryPath) {
            StatusedListingEntry entry{std::move(name), std::move(entryPath), std::nullopt};
            struct stat status {};
            // The name is taken from `entry`, as the parameter has been moved from. A failure
            // leaves the status empty but keeps the entry in the listing.
            if (::fstatat(folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
                entry.status = status;
            return entry;
        });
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
    // Success does not mean that both dates were given: stx_mask tells which fields were filled
    // in, and each date is set only when its own bit is there.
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
