/*
 * Finds ".app" components in a path by plain text scanning, and looks for a named application in a
 * list of folders by asking the file system. Both path lookups share one scan that collects where
 * bundle components end, then cut the path at the first or last of those offsets.
 */
#include "platform/fs/app_bundle_path.h"

#include <sys/stat.h>

namespace brivane::platform {

namespace {

constexpr std::string_view kBundleExtension = ".app";

// The end of each component of `path` that is a bundle name, from the first to the last.
std::vector<std::size_t> bundleComponentEnds(std::string_view path) {
    // For "/A.app/Contents/B.app" the ends are 6 and 21, so the outermost path is "/A.app" and the
    // innermost the whole text. An end excludes the slash after it.
    std::vector<std::size_t> ends;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (isAppBundleName(path.substr(start, end - start)))
            ends.push_back(end);
        start = end + 1;
    }
    return ends;
}

}  // namespace

bool isAppBundleName(std::string_view component) {
    // The size test rejects a bare ".app".
    return component.size() > kBundleExtension.size() && component.ends_with(kBundleExtension);
}

std::optional<std::string> innermostAppBundlePath(std::string_view path) {
    const std::vector<std::size_t> ends = bundleComponentEnds(path);
    if (ends.empty())
        return std::nullopt;
    return std::string(path.substr(0, ends.back()));
}

std::optional<std::string> outermostAppBundlePath(std::string_view path) {
    const std::vector<std::size_t> ends = bundleComponentEnds(path);
    if (ends.empty())
        return std::nullopt;
    return std::string(path.substr(0, ends.front()));
}

std::optional<std::string> findAppBundle(std::string_view appName,
                                         const std::vector<std::string>& folders) {
    // An embedded NUL would cut the name short once it reaches stat as a C string.
    if (appName.empty() || appName.find('/') != std::string_view::npos ||
        appName.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string name(appName);
    if (!name.ends_with(kBundleExtension))
        name += kBundleExtension;
    for (const std::string& folder : folders) {
        std::string candidate = folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0)
            return candidate;
    }
    return std::nullopt;
}

}  // namespace brivane::platform
