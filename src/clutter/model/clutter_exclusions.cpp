/*
 * Decides which paths a clutter walk leaves out. A path is excluded if it lies under a listed
 * prefix, has a listed directory name among its components, or ends in a package extension; one
 * match is enough. The lists are kept between calls because the test runs for each entry a walk
 * visits.
 */
#include "clutter/model/clutter_exclusions.h"

#include "clutter/model/lowercased_name.h"

#include <array>
#include <memory>
#include <mutex>
#include <string_view>

#include "clutter/model/clutter_scan_scope.h"
#include "platform/core/locations.h"
#include "platform/fs/trash.h"
#include "platform/text/text.h"
#include "scan/scan_exclusions.h"

namespace brivane {

namespace {

// Each is appended to the home path, so "/go/pkg" excludes that folder but not its neighbours in
// "go". The array length must match the entries: a missing one would leave an empty suffix and
// make the whole home folder a prefix.
constexpr std::array<std::string_view, 20> kHomeSuffixes = {
    "/Library", "/fvm",    "/.fvm",    "/.pub-cache", "/.dart_tool", "/.cargo",      "/.rustup",
    "/.gradle", "/.m2",    "/.npm",    "/.yarn",      "/.nvm",       "/.pnpm-store", "/.bun",
    "/.rbenv",  "/.pyenv", "/.ollama", "/.docker",    "/.cache",     "/go/pkg",
};

constexpr std::array<std::string_view, 6> kSystemPrefixes = {
    "/System", "/usr", "/bin", "/sbin", "/private/var/db", "/private/var/folders",
};

// Remembers the home folder the paths were built from, so that a change can be noticed.
struct Prefixes {
    std::string home;
    std::vector<std::string> paths;
};

}  // namespace

const std::vector<std::string>& clutterExcludedPathPrefixes() {
    // Made on first use from the home folder of that moment; again only when HOME has
    // moved, which only tests do.
    static std::mutex mutex;
    // Callers keep using the returned reference after the lock is released. Old lists are
    // therefore never removed, and the unique_ptr keeps each at its address when the vector grows.
    static std::vector<std::unique_ptr<Prefixes>> built;
    std::lock_guard lock(mutex);
    const std::string home = clutterHomePath();
    if (built.empty() || built.back()->home != home) {
        auto prefixes = std::make_unique<Prefixes>();
        prefixes->home = home;
        for (const std::string_view suffix : kHomeSuffixes)
            prefixes->paths.push_back(home + std::string(suffix));
        // What the user threw away is not clutter.
        prefixes->paths.push_back(platform::homeTrash().folder);
        for (const std::string_view path : kSystemPrefixes)
            prefixes->paths.push_back(platform::systemPath(path));
        built.push_back(std::move(prefixes));
    }
    return built.back()->paths;
}

// The comparison is case-sensitive. The transparent std::less<> lets a string_view be looked up
// without building a string.
const std::set<std::string, std::less<>>& clutterSkippedDirectoryNames() {
    static const std::set<std::string, std::less<>> names = {
        ".git",        ".svn",    ".hg",   "node_modules", ".next",       ".nuxt",
        ".turbo",      ".vercel", "Pods",  "Carthage",     "DerivedData", ".build",
        ".gradle",     "target",  "venv",  ".venv",        "__pycache__", ".pytest_cache",
        ".mypy_cache", ".tox",    ".idea", ".vscode",      ".cursor",     "vendor",
    };
    return names;
}

const std::set<std::string>& clutterSkippedPackageExtensions() {
    static const std::set<std::string> extensions = [] {
        std::set<std::string> result = {"app",    "xcodeproj", "xcworkspace", "framework",
                                        "bundle", "kext",      "plugin"};
        // Lowercased because lookups use a lowercased extension; an entry with capitals would
        // never match.
        for (const std::string& extension : protectedBundleExtensions())
            result.insert(platform::lowercased(extension));
        return result;
    }();
    return extensions;
}

bool isExcludedFromClutterScan(const platform::FileURL& url) {
    const std::string& path = url.path();
    for (const std::string& prefix : clutterExcludedPathPrefixes()) {
        if (platform::isPathAtOrBelow(path, prefix))
            return true;
    }
    const auto& names = clutterSkippedDirectoryNames();
    std::size_t start = 0;
    // Every component is tested, including those above the scan root and the last one:
    // "/a/node_modules/b.png" matches on its second. The empty piece before a leading slash is
    // skipped.
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start && names.contains(std::string_view(path).substr(start, end - start)))
            return true;
        start = end + 1;
    }
    // Only the last component's extension counts. Files inside a package are kept out because the
    // walk does not descend into it.
    const std::string extension = url.pathExtension();
    return !extension.empty() &&
           clutterSkippedPackageExtensions().contains(lowercasedName(extension));
}

}  // namespace brivane
