/*
 * Pairs each name in a folder's listing with a stat of its full path to tell folders from other
 * items.
 */
#include "applications/inventory/directory_entries.h"

#include <sys/stat.h>

#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"

namespace brivane {

std::vector<DirectoryEntry> listDirectoryEntries(const std::string& folder) {
    const std::string expanded = platform::expandingTilde(folder);
    const auto names = platform::directoryEntryNames(expanded);
    if (!names)
        return {};
    std::vector<DirectoryEntry> entries;
    entries.reserve(names->size());
    for (const std::string& name : *names) {
        std::string path = expanded + "/" + name;
        struct stat info {};
        // A link to a folder counts as a folder, because stat looks at the target. An item that
        // vanishes after the listing fails here and is skipped.
        if (::stat(path.c_str(), &info) != 0)
            continue;
        entries.push_back({name, std::move(path), S_ISDIR(info.st_mode)});
    }
    return entries;
}

}  // namespace brivane
