// One level of a folder as the application inventory reads it: each item's name, full
// path and whether it is a folder, links followed; items that do not exist when tested
// (dangling links) are left out.
#pragma once

#include <string>
#include <vector>

namespace brivane {

struct DirectoryEntry {
    std::string name;
    std::string path;  // the expanded folder path, "/" and the name
    bool isDirectory = false;

    bool operator==(const DirectoryEntry&) const = default;
};

// A leading "~" or "~user" is expanded first. In the order the file system lists the
// items; an unreadable or missing folder gives an empty list.
std::vector<DirectoryEntry> listDirectoryEntries(const std::string& folder);

}  // namespace brivane
