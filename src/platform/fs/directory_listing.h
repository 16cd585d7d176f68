// One level of a folder as the file system lists it, and the few facts about one item
// that listings are judged by: whether it exists and its dates.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"

namespace brivane::platform {

// The names in the folder at `path` (links followed to reach it): hidden names
// included, "." and ".." left out, in the order the file system gives, not sorted.
// None when the folder cannot be opened or read to its end; `error`, when given, then
// receives why (ENOENT or ENOTDIR: there is no folder there; EMFILE: no descriptor was
// free).
std::optional<std::vector<std::string>> directoryEntryNames(const std::string& path,
                                                            int* error = nullptr);

struct DirectoryListingEntry {
    std::string name;
    std::string path;  // the folder's path, "/", and the name

    bool operator==(const DirectoryListingEntry&) const = default;
};

// The same listing with each entry's path; with `skipHidden`, names beginning with "."
// are left out too.
std::optional<std::vector<DirectoryListingEntry>> listDirectory(const std::string& path,
                                                                bool skipHidden = true,
                                                                int* error = nullptr);

struct StatusedListingEntry {
    std::string name;
    std::string path;  // the folder's path, "/", and the name
    // The entry's own status (a link not followed); none when it could not be read (it
    // went meanwhile, or the folder cannot be searched).
    std::optional<struct stat> status;
};

// listDirectory with each entry's status, read relative to the folder while it is open:
// one lookup of one name an entry instead of a walk of the whole path.
std::optional<std::vector<StatusedListingEntry>> listDirectoryWithStatuses(const std::string& path,
                                                                           bool skipHidden = true,
                                                                           int* error = nullptr);

// Something exists at the path, a final symbolic link followed (a dangling link does
// not count).
bool itemExists(const std::string& path);
// A folder exists at the path, a final symbolic link followed.
bool folderExists(const std::string& path);

struct ItemDates {
    std::optional<WallTime> modification;
    // Absent where the file system keeps no creation time.
    std::optional<WallTime> creation;

    bool operator==(const ItemDates&) const = default;
};

// The dates of the item itself, a final symbolic link not followed; none when they
// cannot be read.
std::optional<ItemDates> itemDates(const std::string& path);

}  // namespace brivane::platform
