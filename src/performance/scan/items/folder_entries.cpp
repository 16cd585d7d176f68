/*
 * Wraps the error-code forms of the file system library, so a missing or unreadable folder comes
 * back as false or as no list instead of an exception.
 */
#include "performance/scan/items/folder_entries.h"

#include <filesystem>
#include <system_error>

namespace brivane {

namespace fs = std::filesystem;

bool isExistingFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::optional<std::vector<std::string>> visibleFolderEntries(const std::string& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return std::nullopt;
    std::vector<std::string> entries;
    // A failed step turns the iterator into the end iterator, so the loop stops with `error` still
    // set for the check after it.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with('.'))
            entries.push_back(it->path().string());
    }
    // A listing that broke off part-way is no listing.
    if (error)
        return std::nullopt;
    return entries;
}

}  // namespace brivane
