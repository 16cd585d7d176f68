/*
 * Supplies the candidate folders for three application caches; the candidate scan itself is
 * inherited. Each candidate pairs a path pattern with the task's localized name as category, a
 * display name and one shared set of scan options. Paths that come from outside the code are
 * turned into literal pattern text first, so that the wildcards in effect are the ones written
 * here. The App Store task also lifts the knowledge base check, through a flag on its candidates
 * and through its own predicate stage.
 */
#include "junk/scan/application_cache_scan_tasks.h"

#include <utility>

#include "junk/scan/junk_scan_support.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/glob.h"
#include "platform/text/localization.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

constexpr ScanOptions kCacheOptions{41};
constexpr const char* kSpotifySupport = "/Library/Application Support/Spotify";

// The path is read as a pattern, so callers must escape whatever part of it they did not write
// themselves. The whitelist applies unless a caller asks to bypass it.
JunkDirectoryCandidate makeCandidate(std::string path, const std::string& category,
                                     std::string displayName, bool bypassWhitelist = false) {
    return {std::move(path), category,      std::nullopt,   std::move(displayName),
            std::nullopt,    kCacheOptions, bypassWhitelist};
}

}  // namespace

SpotifyCacheScanTask::SpotifyCacheScanTask(std::string home, FilesystemAdapter& adapter,
                                           std::chrono::milliseconds timeBudget)
    : JunkDirectoryCandidateTask(adapter, timeBudget), home(std::move(home)) {}

std::string SpotifyCacheScanTask::name() const {
    return platform::L("junk.scan_task.spotify_cache.name", "Spotify Cache");
}

std::vector<JunkDirectoryCandidate> SpotifyCacheScanTask::candidates() const {
    const std::string category = name();
    // Pattern form of the home folder, for candidate paths only; the plain form is used below
    // where a folder is actually listed.
    const std::string prefix = literalPatternPrefix(home);
    const std::string support = prefix + kSpotifySupport;
    std::vector<JunkDirectoryCandidate> candidates = {
        makeCandidate(prefix + "/Library/Caches/com.spotify.client", category,
                      "com.spotify.client"),
        makeCandidate(support + "/Browser/Cache", category, "Browser Cache"),
        makeCandidate(support + "/Browser/Code Cache", category, "Browser Code Cache"),
        makeCandidate(support + "/Browser/GPUCache", category, "Browser GPUCache"),
    };
    // Built from the plain home folder, since this path is opened rather than matched: escape
    // characters in it would name a different folder.
    const std::string persistentCache = home + kSpotifySupport + "/PersistentCache";
    // The pattern and the shown name treat an entry differently: for one called "a*b" the pattern
    // holds the escaped name, while the display name stays "PersistentCache/a*b".
    for (const auto& entry : listFolderEntries(persistentCache, false)) {
        if (entry.name == "Storage")
            continue;
        // Entry names come from the disk: escaped, so none acts as a wildcard.
        candidates.push_back(
            makeCandidate(support + "/PersistentCache/" + platform::escapeGlobPattern(entry.name),
                          category, "PersistentCache/" + entry.name));
    }
    return candidates;
}

DropboxCacheScanTask::DropboxCacheScanTask(std::string home, FilesystemAdapter& adapter,
                                           std::chrono::milliseconds timeBudget)
    : JunkDirectoryCandidateTask(adapter, timeBudget), home(std::move(home)) {}

std::string DropboxCacheScanTask::name() const {
    return platform::L("junk.scan_task.dropbox_cache.name", "Dropbox Cache");
}

// The CloudStorage pattern ends its folder name in a wildcard, so it covers "Dropbox" as well as a
// suffixed name such as "Dropbox-Work". It shares its display name with the first candidate, so
// the path is what tells their findings apart.
std::vector<JunkDirectoryCandidate> DropboxCacheScanTask::candidates() const {
    const std::string category = name();
    const std::string prefix = literalPatternPrefix(home);
    return {
        makeCandidate(prefix + "/Dropbox/.dropbox.cache", category, ".dropbox.cache"),
        makeCandidate(prefix + "/Library/CloudStorage/Dropbox*/.dropbox.cache", category,
                      ".dropbox.cache"),
        makeCandidate(prefix + "/.dropbox/cache", category, "~/.dropbox/cache"),
        makeCandidate(prefix + "/Library/Caches/com.getdropbox.Dropbox", category,
                      "com.getdropbox.Dropbox"),
        makeCandidate(prefix + "/Library/Application Support/Dropbox/Cache", category,
                      "Application Support Cache"),
    };
}

// In the initializers the parameters hide the members of the same name, so each argument is moved
// into its own member.
AppStoreDownloadsCacheScanTask::AppStoreDownloadsCacheScanTask(
    std::string home, std::optional<std::string> darwinCacheRoot, FilesystemAdapter& adapter,
    std::chrono::milliseconds timeBudget)
    : JunkDirectoryCandidateTask(adapter, timeBudget),
      home(std::move(home)),
      darwinCacheRoot(std::move(darwinCacheRoot)) {}

std::string AppStoreDownloadsCacheScanTask::name() const {
    return platform::L("junk.scan_task.app_store_downloads_cache.name", "App Store Download Cache");
}

std::vector<JunkDirectoryCandidate> AppStoreDownloadsCacheScanTask::candidates() const {
    const std::string category = name();
    const std::string caches = literalPatternPrefix(home) + "/Library/Caches/";
    std::vector<JunkDirectoryCandidate> candidates;
    // These names are plain literals and need no escaping. The final true sets the whitelist
    // bypass, which the Darwin candidate below must carry too for the task to treat its folders
    // alike.
    for (const char* folder : {"com.apple.appstore", "com.apple.appstoreagent",
                               "com.apple.commerce", "storedownloadd"}) {
        candidates.push_back(makeCandidate(caches + folder, category, folder, true));
    }
    // A root given at construction wins over the lookup. When neither yields a folder, the list
    // holds just the four candidates under the home folder.
    const std::optional<std::string> darwinFolder =
        darwinCacheRoot ? darwinCacheRoot : darwinUserCacheFolder();
    // Only the folder part is escaped; the trailing "*" stays a wildcard, so both
    // "com.apple.appstore" and "com.apple.appstoreagent" match inside the Darwin cache folder.
    if (darwinFolder) {
        candidates.push_back(
            makeCandidate(platform::escapeGlobPattern(*darwinFolder) + "/com.apple.appstore*",
                          category, "Darwin App Store Cache", true));
    }
    return candidates;
}

// Second half of the bypass. The flag on the candidates covers the scan, but its findings then
// pass through the predicates, where the knowledge base could still reject them; changing one half
// alone would break the rule.
std::vector<ScanItem> AppStoreDownloadsCacheScanTask::scanApplyingPredicates(
    const ScanProgress& progress, const ScanPredicates& predicates) {
    return applyPredicatesSkippingKnowledgeBase(scan(progress), predicates);
}

}  // namespace brivane
