/*
 * Finds the cache folders that exist for each configured browser, measures them and reports those
 * that hold data. scan first expands and filters the paths of every browser, reduces them through
 * outermostExistingPaths so that nested folders are not counted twice, and only then measures the
 * whole list in one call. Folders, owners and sizes are parallel lists joined by index. The
 * built-in browser table also supplies the path-to-owner pairs.
 */
#include "junk/scan/browser_cache_scan_task.h"

#include <algorithm>

#include "junk/scan/junk_scan_support.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

// Empty parts are not counted, so doubled or trailing slashes do not change the depth:
// "/Users/me/Library/" has 3 components.
std::size_t componentCount(const std::string& path) {
    return platform::splitNonEmpty(path, '/').size();
}

}  // namespace

// A browser's list may hold a folder and its subfolder, as Safari's does; scan drops the inner one
// when both exist. The static table is initialised once even when several threads call first, and
// the returned reference stays valid until the program ends.
const std::vector<BrowserCacheScanTask::BrowserTarget>& BrowserCacheScanTask::defaultBrowsers() {
    static const std::vector<BrowserTarget> browsers = {
        {"Safari",
         {"~/Library/Caches/com.apple.Safari", "~/Library/Caches/com.apple.Safari/WebKitCache",
          "~/Library/Caches/com.apple.WebKit.WebProcess",
          "~/Library/Caches/com.apple.WebKit.Networking"},
         "com.apple.Safari"},
        {"Chrome",
         {"~/Library/Caches/Google/Chrome",
          "~/Library/Application Support/Google/Chrome/Default/Cache",
          "~/Library/Application Support/Google/Chrome/Default/Code Cache",
          "~/Library/Application Support/Google/Chrome/Default/Service Worker/CacheStorage"},
         "com.google.Chrome"},
        {"Firefox",
         {"~/Library/Caches/Firefox", "~/Library/Caches/Mozilla"},
         "org.mozilla.firefox"},
        {"Microsoft Edge",
         {"~/Library/Caches/Microsoft Edge",
          "~/Library/Application Support/Microsoft Edge/Default/Cache",
          "~/Library/Application Support/Microsoft Edge/Default/Code Cache"},
         "com.microsoft.edgemac"},
        {"Arc",
         {"~/Library/Caches/company.thebrowser.Browser",
          "~/Library/Application Support/Arc/User Data/Default/Cache",
          "~/Library/Application Support/Arc/User Data/Default/Code Cache"},
         "company.thebrowser.Browser"},
    };
    return browsers;
}

// The paths are copied as the table has them, with "~" unexpanded, so expanding them is left to
// the caller.
std::vector<std::pair<std::vector<std::string>, std::string>>
BrowserCacheScanTask::ownerPathEntries() {
    std::vector<std::pair<std::vector<std::string>, std::string>> entries;
    for (const BrowserTarget& browser : defaultBrowsers())
        entries.emplace_back(browser.paths, browser.bundleID);
    return entries;
}

// The adapter is kept by reference and must outlive the task.
BrowserCacheScanTask::BrowserCacheScanTask(std::vector<BrowserTarget> browsers,
                                           FilesystemAdapter& adapter)
    : browsers(std::move(browsers)), adapter_(adapter) {}

std::string BrowserCacheScanTask::name() const {
    return platform::L("junk.scan_task.browser_cache.name", "Browser Cache");
}

// Whether a path exists is not checked here; the caller passes only existing ones. Standardising
// comes first because both the depth and the containment test work on the text of the path.
std::vector<std::string> BrowserCacheScanTask::outermostExistingPaths(
    const std::vector<std::string>& paths) {
    std::vector<std::string> sorted;
    sorted.reserve(paths.size());
    for (const std::string& path : paths)
        sorted.push_back(platform::standardizePath(path));
    // An outer folder has fewer components than anything inside it, so sorting by depth puts it
    // first and one pass over the kept paths is enough. Of ".../Caches/com.apple.Safari" and
    // ".../Caches/com.apple.Safari/WebKitCache", the first is kept and the second is then found
    // covered.
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        const std::size_t depthA = componentCount(a);
        const std::size_t depthB = componentCount(b);
        if (depthA != depthB)
            return depthA < depthB;
        return platform::finderCompare(a, b) < 0;
    });
    std::vector<std::string> kept;
    for (const std::string& path : sorted) {
        // A path equal to a kept one counts as covered too, which removes duplicates.
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const std::string& outer) {
            return platform::isPathAtOrBelow(path, outer);
        });
        if (!covered)
            kept.push_back(path);
    }
    return kept;
}

std::vector<ScanItem> BrowserCacheScanTask::scan(const ScanProgress& progress) {
    std::vector<ScanItem> items;
    // Every browser's folders first, then all measured at once: the caches are large and
    // independent of one another.
    std::vector<std::string> folders;
    // These point into the member `browsers`, which must not be changed while the scan runs. One
    // entry is added for each folder, so both lists keep the same length.
    std::vector<const BrowserTarget*> owners;
    for (const BrowserTarget& browser : browsers) {
        throwIfScanCancelled();
        std::vector<std::string> existing;
        for (const std::string& path : browser.paths) {
            const std::string expanded = platform::expandingTilde(path);
            if (directoryExists(expanded))
                existing.push_back(expanded);
        }
        for (std::string& path : outermostExistingPaths(existing)) {
            folders.push_back(std::move(path));
            owners.push_back(&browser);
        }
    }
    const std::vector<std::int64_t> sizes = measureJunkFolders(adapter_, folders, progress);
    for (std::size_t index = 0; index < folders.size(); ++index) {
        // A size of zero or less gives no finding, so an empty cache folder does not appear.
        if (sizes[index] <= 0)
            continue;
        const BrowserTarget& browser = *owners[index];
        ScanItem item = makeJunkItem(folders[index], true, sizes[index],
                                     localizedBrowserCacheCategory(browser.name),
                                     regenerableJunkClassification(RemovalReason::browserCache));
        item.subCategory = browser.name;
        item.isDefaultSelected = isDefaultSelectablePath(folders[index]);
        // The last component alone can be as bare as "Cache" or "Code Cache"; the subcategory set
        // above tells which browser it belongs to.
        item.displayName = item.url.lastPathComponent();
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace brivane
