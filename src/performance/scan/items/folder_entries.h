// Listing the folders the background-item scans read: one level, hidden names left out.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brivane {

// Something exists at the path and it is a folder, links followed.
bool isExistingFolder(const std::string& path);

// The paths of the entries directly in `folder`, in the order the file system lists
// them, without those whose names start with "."; none when the folder cannot be listed.
std::optional<std::vector<std::string>> visibleFolderEntries(const std::string& folder);

}  // namespace brivane
