/*
 * Decides from the text of a path whether it has the shape of an application cache folder. A path
 * is expanded and standardised, split into components, and judged by the folder that follows the
 * first "Library"; Application Support folders, whether in the library itself or in a container,
 * share one stricter test. That test applies its rejections before it looks for a cache name. The
 * location patterns are a separate list for searching whole paths, and the two do not accept
 * exactly the same folders.
 */
#include "scan/app_cache_rule_paths.h"

#include <cstddef>

#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/text/text.h"
#include "scan/scan_exclusions.h"

namespace brivane {

namespace {

// "/" first for an absolute path, then every non-empty piece.
std::vector<std::string> pathComponents(std::string_view path) {
    // Repeated slashes vanish: "/a//b" gives "/", "a", "b".
    std::vector<std::string> components = platform::splitNonEmpty(path, '/');
    if (!path.empty() && path.front() == '/')
        components.insert(components.begin(), "/");
    return components;
}

// `s` is the index of "Application Support", s + 1 the application's folder and s + 2 the first
// folder inside it. A path that ends at the application's folder is refused, so a rule can't cover
// all of its data.
bool passesAppSupportTest(const std::vector<std::string>& components, std::size_t s) {
    if (s + 2 >= components.size())
        return false;
    // Looks at the first folder alone, with case: "Foo/Storage/Cache" is refused here, while
    // "Foo/Default/Storage/Cache" goes on and passes by its last component.
    if (appSupportRejectedFirstComponents().count(components[s + 2]) > 0)
        return false;
    std::string joinedTail;
    for (std::size_t i = s + 2; i < components.size(); ++i) {
        // Refused at any depth, and before any acceptance, so "Foo/Cache/settings.json" fails
        // although "Cache" would pass.
        if (appSupportRejectedComponents().count(components[i]) > 0)
            return false;
        if (i > s + 2)
            joinedTail += '/';
        joinedTail += components[i];
    }
    for (std::size_t i = s + 2; i < components.size(); ++i) {
        const std::string lower = platform::lowercased(components[i]);
        // One cache name at any depth is enough, so everything below such a folder passes too.
        if (cacheFolderNames().count(lower) > 0)
            return true;
        // Covers names such as "DawnCache" that are not in the set; a name with "dawn" further in,
        // such as "GraphiteDawnCache", needs its own entry there.
        if (lower.starts_with("dawn") && lower.find("cache") != std::string::npos)
            return true;
    }
    // The whole tail must match, so "Crashpad/completed/x" does not pass by this rule.
    const std::string tail = platform::lowercased(joinedTail);
    if (tail == "crashpad/completed")
        return true;
    // The application's folder is part of this key: "Application Support/Download/Video" is looked
    // up as "download/video".
    const std::string application = platform::lowercased(components[s + 1]);
    return appSupportAllowedTails().count(application + "/" + tail) > 0;
}

}  // namespace

// Compared with case, which is why "extensions" and "Extensions" are both listed.
const std::set<std::string>& appSupportRejectedFirstComponents() {
    static const std::set<std::string> names = {
        "User",    "workspaceStorage", "Local Storage", "IndexedDB",   "databases",  "Database",
        "Storage", "Session Storage",  "Cookies",       "Preferences", "extensions", "Extensions",
    };
    return names;
}

const std::set<std::string>& appSupportRejectedComponents() {
    static const std::set<std::string> names = {"settings.json"};
    return names;
}

// Entries must be lower case, because components are lowercased before the lookup. The whole
// component has to match: "mycache" is not found.
const std::set<std::string>& cacheFolderNames() {
    static const std::set<std::string> names = {
        "cache",
        "caches",
        "cacheddata",
        "code cache",
        "gpucache",
        "grshadercache",
        "graphitedawncache",
        "dawngraphitecache",
        "dawnwebgpucache",
        "shadercache",
        "cachedextensionvsixs",
        "cachestorage",
        "persistentcache",
        "media cache files",
    };
    return names;
}

// Each entry is the application's folder and the complete path below it, in lower case; a deeper
// path does not match.
const std::set<std::string>& appSupportAllowedTails() {
    static const std::set<std::string> tails = {
        "download/video",
        "qqmusicmac/imusic",
        "wetype/dictupdate",
        "wetype/kingfisher.imagecache.wetype",
    };
    return tails;
}

// In these patterns `[^/]+` stands for exactly one folder, and the closing `(/|$)` ends the name
// at a slash or the end of the text: "Cache" matches itself and what lies below, but not "Cache2".
const std::vector<std::string>& cacheLocationRegexTexts() {
    static const std::vector<std::string> texts = {
        R"(^.*/Library/Caches(/|$))",
        R"(^.*/Library/Application Support/[^/]+/Cache(/|$))",
        R"(^.*/Library/Application Support/[^/]+/Code Cache(/|$))",
        R"(^.*/Library/Application Support/[^/]+/CachedData(/|$))",
        R"(^.*/Library/Application Support/[^/]+/GPUCache(/|$))",
        R"(^.*/Library/Application Support/[^/]+/DawnCache(/|$))",
        R"(^.*/Library/Application Support/[^/]+/GrShaderCache(/|$))",
        R"(^.*/Library/Application Support/[^/]+/Service Worker/CacheStorage(/|$))",
        R"(^.*/Library/Application Support/[^/]+/Crashpad/(completed|reports)(/|$))",
        R"(^.*/Library/Application Support/[^/]+/CachedExtensionVSIXs(/|$))",
        R"(^.*/Library/Containers/[^/]+/Data/Library/Caches(/|$))",
        R"(^.*/Library/Group Containers/[^/]+/Library/Caches(/|$))",
        R"(^.*/Library/Containers/[^/]+/Data/Library/HTTPStorages/[^/]+(/|$))",
        R"(^.*/Library/Containers/[^/]+/Data/Library/WebKit/WebsiteData(/|$))",
        R"(^.*/Library/Application Support/Adobe/Common/Media Cache(/|$))",
    };
    return texts;
}

// The result can be shorter than `texts`, so the two must not be paired by index.
std::vector<platform::Regex> compileCacheLocationRegexes(const std::vector<std::string>& texts) {
    std::vector<platform::Regex> compiled;
    compiled.reserve(texts.size());
    for (const std::string& text : texts) {
        platform::Regex regex = platform::Regex::compile(text);
        if (regex.isValid())
            compiled.push_back(std::move(regex));
    }
    return compiled;
}

const std::vector<platform::Regex>& cacheLocationRegexes() {
    static const std::vector<platform::Regex> regexes =
        compileCacheLocationRegexes(cacheLocationRegexTexts());
    return regexes;
}

// Standardises its argument again, so a path in another spelling also compares correctly, but
// leaves "~" to the caller to expand.
bool isDropboxCachePath(std::string_view standardizedPath) {
    const std::string cache = platform::standardizePath(platform::homePath(".dropbox/cache"));
    return platform::isPathAtOrBelow(platform::standardizePath(standardizedPath), cache);
}

bool isAllowedCacheRulePath(std::string_view path) {
    const std::string standardized = platform::standardizePath(platform::expandingTilde(path));
    // Tested first because this folder need not have a "Library" above it, which the rest
    // requires.
    if (isDropboxCachePath(standardized))
        return true;
    const std::vector<std::string> c = pathComponents(standardized);
    std::size_t library = 0;
    // The first "Library" counts, with exact case. "/Users/me/Library/Caches/Foo" splits into six
    // components with "Library" at 3, so k is 4 and names "Caches".
    while (library < c.size() && c[library] != "Library")
        ++library;
    const std::size_t k = library + 1;
    if (library >= c.size() || k >= c.size())
        return false;
    const auto has = [&](std::size_t index) { return index < c.size(); };
    const std::string& kind = c[k];
    // The shared Caches folder itself is refused and something below it is required. A container's
    // Caches folder passes on its own below, as it belongs to that container.
    if (kind == "Caches")
        return has(k + 1);
    if (kind == "Application Support")
        return passesAppSupportTest(c, k);
    if (kind == "Containers") {
        // The expected shape is Containers, one identifier, "Data", "Library", then the folder
        // that decides at k + 4; the identifier at k + 1 is not checked.
        if (!has(k + 4) || c[k + 2] != "Data" || c[k + 3] != "Library")
            return false;
        if (c[k + 4] == "Caches")
            return true;
        return c[k + 4] == "Application Support" && passesAppSupportTest(c, k + 4);
    }
    // Group containers have no "Data" level, so each index is one less than above.
    if (kind == "Group Containers") {
        if (!has(k + 3) || c[k + 2] != "Library")
            return false;
        if (c[k + 3] == "Caches")
            return true;
        return c[k + 3] == "Application Support" && passesAppSupportTest(c, k + 3);
    }
    // Other library folders, such as "Preferences" or "Logs", are refused.
    return false;
}

}  // namespace brivane
