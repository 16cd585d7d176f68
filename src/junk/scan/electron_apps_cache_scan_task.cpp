/*
 * Finds installed Electron applications by looking inside their bundles, then probes each one's
 * support folder for a fixed set of cache folders. The link between the two steps is the bundle's
 * file name: it is taken as the name of the support folder and as the subcategory of the findings.
 * Both search locations can be replaced through the constructor. Folders that are missing or
 * measure as empty yield no finding.
 */
#include "junk/scan/electron_apps_cache_scan_task.h"

#include "junk/scan/junk_scan_support.h"
#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/localization.h"
#include "scan/file_size.h"

namespace brivane {

// Each name serves both as the folder looked up directly in the support folder and as the display
// name of its finding, so it must match the name on disk and is not localized.
const std::vector<std::string>& ElectronAppsCacheScanTask::cacheFolderNames() {
    static const std::vector<std::string> names = {
        "Cache",         "Code Cache",        "CachedData",           "GPUCache",
        "GrShaderCache", "GraphiteDawnCache", "DawnGraphiteCache",    "DawnWebGPUCache",
        "ShaderCache",   "CachedExtensions",  "CachedExtensionVSIXs",
    };
    return names;
}

const std::vector<std::vector<std::string>>& ElectronAppsCacheScanTask::nestedCachePaths() {
    static const std::vector<std::vector<std::string>> paths = {
        {"Crashpad", "completed"},
        {"Service Worker", "CacheStorage"},
        {"Service Worker", "ScriptCache"},
    };
    return paths;
}

// The defaults apply when an argument is absent, not when it is empty: an empty list of roots
// means that no application is found.
ElectronAppsCacheScanTask::ElectronAppsCacheScanTask(
    std::optional<std::vector<platform::FileURL>> appSearchRoots,
    std::optional<std::string> appSupportRoot, FilesystemAdapter& adapter)
    : appSearchRoots(
          appSearchRoots
              ? std::move(*appSearchRoots)
              : std::vector<platform::FileURL>{platform::FileURL(
                                                   platform::systemPath("/Applications"), true),
                                               platform::FileURL(platform::homePath("Applications"),
                                                                 true)}),
      appSupportRoot(appSupportRoot ? std::move(*appSupportRoot)
                                    : platform::homePath("Library/Application Support")),
      adapter_(adapter) {}

std::string ElectronAppsCacheScanTask::name() const {
    return platform::L("junk.scan_task.electron_app_cache.name", "Electron App Cache");
}

std::vector<std::string> ElectronAppsCacheScanTask::detectElectronApps() const {
    std::vector<std::string> names;
    for (const platform::FileURL& root : appSearchRoots) {
        for (const auto& entry : listFolderEntries(root.path())) {
            throwIfScanCancelled();
            const platform::FileURL app(entry.path, true);
            // The comparison is exact, so a bundle ending in ".APP" is passed over.
            if (app.pathExtension() != "app")
                continue;
            // The bundled framework folder is what marks an application as built on Electron; its
            // name or identifier plays no part.
            if (!directoryExists(entry.path + "/Contents/Frameworks/Electron Framework.framework"))
                continue;
            // "Foo.app" gives "Foo". An application whose support folder has another name is
            // detected here, but its caches are not found by scan.
            names.push_back(app.deletingPathExtension().lastPathComponent());
        }
    }
    return names;
}

std::vector<ScanItem> ElectronAppsCacheScanTask::scan(const ScanProgress& progress) {
    const std::string category = name();
    std::vector<ScanItem> items;
    // Measures one possible cache folder and adds a finding if it holds anything. Cancellation is
    // checked on each call because a single measurement can take long.
    const auto addIfCache = [&](const platform::FileURL& folder, const std::string& appName,
                                const std::string& displayName) {
        throwIfScanCancelled();
        const std::string path = platform::expandingTilde(folder.path());
        if (!directoryExists(path))
            return;
        const std::int64_t bytes = measureJunkFolder(adapter_, path, progress);
        if (bytes <= 0)
            return;
        ScanItem item =
            makeJunkItem(path, true, bytes, category,
                         regenerableJunkClassification(RemovalReason::electronAppCache));
        item.subCategory = appName;
        // The default selection depends on where the folder lies, not on its being a cache.
        item.isDefaultSelected = isDefaultSelectablePath(path);
        item.displayName = displayName;
        // For "Foo/Service Worker/CacheStorage" the container is "Foo/Service Worker", while the
        // subcategory remains "Foo".
        item.containerURL = item.url.deletingLastPathComponent();
        items.push_back(std::move(item));
    };
    // An application present in two roots comes up twice and its folders are then reported twice;
    // nothing in this loop merges them.
    for (const std::string& appName : detectElectronApps()) {
        throwIfScanCancelled();
        const platform::FileURL support =
            platform::FileURL(appSupportRoot, true).appendingPathComponent(appName, true);
        // Leaving early here saves the fourteen folder checks below for an application without a
        // support folder.
        if (!directoryExists(support.path()))
            continue;
        for (const std::string& cacheName : cacheFolderNames())
            addIfCache(support.appendingPathComponent(cacheName, true), appName, cacheName);
        for (const auto& components : nestedCachePaths()) {
            platform::FileURL folder = support;
            std::string displayName;
            // The path and the label grow together: "Service Worker", then "Service
            // Worker/ScriptCache". The separator is left out before the first component.
            for (const std::string& component : components) {
                folder = folder.appendingPathComponent(component, true);
                displayName += (displayName.empty() ? "" : "/") + component;
            }
            addIfCache(folder, appName, displayName);
        }
    }
    return items;
}

}  // namespace brivane
