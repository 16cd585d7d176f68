/*
 * Maps program paths named by launchd plists onto this system and answers simple questions about
 * files, with failure given as false or none.
 */
#include "performance/scan/launchd_paths.h"

#include <sys/stat.h>

#include <exception>

#include "platform/core/locations.h"
#include "platform/plist/plist.h"

namespace brivane {

namespace {

bool isWithin(std::string_view path, const std::string& folder) {
    if (folder == "/")
        return path.starts_with('/');
    // Requiring a slash after the prefix keeps siblings out: for the folder "/Users/al",
    // "/Users/alice" has "i" at index 9 and fails. The equality test comes first, so the index is
    // always inside the path.
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

std::string systemLocationOfNamedPath(std::string_view path) {
    std::string expanded = platform::expandingTilde(path);
    // A bare or relative program name comes back as it is, never placed under the root.
    if (!expanded.starts_with('/'))
        return expanded;
    const std::string root = platform::systemRoot();
    if (root == "/" || isWithin(expanded, platform::homeDirectory()) || isWithin(expanded, root))
        return expanded;
    return platform::systemPath(expanded);
}

bool namedPathExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::optional<platform::PlistValue> readDictionaryPlistFile(const std::string& path) {
    try {
        platform::PlistValue value = platform::readPropertyListFile(path);
        if (value.isDictionary())
            return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace brivane
