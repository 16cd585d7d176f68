/*
 * Reads dpkg's lists into a set of paths at construction, after which contains is an exact string
 * lookup with no file access. The list names are gathered and the directory closed before any list
 * is opened. A folder or list that cannot be opened adds nothing.
 */
#include "platform/system/installed_package_files.h"

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/core/locations.h"

namespace brivane::platform {

std::string PackageManagerFileLists::listsFolder() {
    return systemPath("/var/lib/dpkg/info");
}

PackageManagerFileLists::PackageManagerFileLists(std::function<bool(std::string_view)> keep) {
    const std::string folder = listsFolder();
    std::vector<std::string> lists;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            // More than 5 characters means something stands before the suffix: "bash.list" passes.
            if (name.size() > 5 && name.ends_with(".list") && !name.starts_with('.'))
                lists.emplace_back(name);
        }
        ::closedir(dir);
    }
    // The lists name paths from the real root; under a test's system root they lie below it.
    const std::string root = systemPath("/");
    // An empty prefix for the plain root keeps "/usr/bin/env" from becoming "//usr/bin/env", which
    // an exact lookup would miss.
    const std::string prefix = root == "/" ? std::string() : root;
    std::string line;
    for (const std::string& name : lists) {
        std::ifstream stream(folder + "/" + name);
        while (std::getline(stream, line)) {
            if (line.empty() || line.front() != '/' || line == "/.")
                continue;
            // The filter sees the path as listed, before the prefix is added.
            if (!keep || keep(line))
                paths_.insert(prefix + line);
        }
    }
}

bool PackageManagerFileLists::contains(const std::string& path) const {
    return paths_.contains(path);
}

}  // namespace brivane::platform
