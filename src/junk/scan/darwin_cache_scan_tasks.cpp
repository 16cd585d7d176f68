/*
 * Reports two kinds of system caches, the symbolication caches found by glob pattern and the
 * subfolders of the per-user Darwin cache folder. The first task only supplies candidates built
 * from its patterns and leaves the search to its base class, then applies the predicates without
 * the knowledge base. The second lists its root folder itself, consults the knowledge base for
 * each entry and measures what remains, one folder at a time.
 */
#include "junk/scan/darwin_cache_scan_tasks.h"

#include <utility>

#include "junk/scan/junk_scan_support.h"
#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/glob.h"
#include "platform/text/localization.h"
#include "scan/file_size.h"
#include "scan/scan_predicates.h"

namespace brivane {

namespace {

constexpr const char* kSymbolCacheName = "com.apple.coresymbolicationd";

// Escaping makes glob characters in the system root match literally. Wildcards therefore have to
// be appended to the result, as defaultPatterns does, and not passed in.
std::string systemPattern(std::string_view absolute) {
    return platform::escapeGlobPattern(platform::systemPath(absolute));
}

}  // namespace

// In the initialiser, `patterns` on the right is the parameter, not the member. An empty list is
// kept as given and searches nothing; only a missing one brings in the defaults.
CoreSymbolicationdCacheScanTask::CoreSymbolicationdCacheScanTask(
    std::optional<std::vector<std::string>> patterns, FilesystemAdapter& adapter,
    std::chrono::milliseconds timeBudget)
    : JunkDirectoryCandidateTask(adapter, timeBudget),
      patterns(patterns ? std::move(*patterns) : defaultPatterns()) {}

std::vector<std::string> CoreSymbolicationdCacheScanTask::defaultPatterns() {
    std::vector<std::string> patterns = {
        systemPattern("/Library/Caches/com.apple.coresymbolicationd"),
        "~/Library/Caches/com.apple.coresymbolicationd",
        systemPattern("/private/var/db/com.apple.coresymbolicationd"),
        systemPattern("/private/var/folders") + "/*/*/C/com.apple.coresymbolicationd",
    };
    // The folder comes from the running system and is literal text, so it is escaped before the
    // cache name is joined on.
    if (const auto darwinFolder = darwinUserCacheFolder())
        patterns.push_back(platform::escapeGlobPattern(*darwinFolder) + "/" + kSymbolCacheName);
    return patterns;
}

std::string CoreSymbolicationdCacheScanTask::name() const {
    return platform::L("junk.scan_task.core_symbolication_cache.name", "CoreSymbolication Cache");
}

// Each pattern gives one candidate, in the same order. The pattern is unescaped before its last
// component is taken, so no escape characters end up in that name; for the default patterns it is
// "com.apple.coresymbolicationd".
std::vector<JunkDirectoryCandidate> CoreSymbolicationdCacheScanTask::candidates() const {
    const std::string category = name();
    std::vector<JunkDirectoryCandidate> candidates;
    candidates.reserve(patterns.size());
    for (const std::string& pattern : patterns) {
        candidates.push_back(
            {pattern, category, std::nullopt,
             platform::FileURL(platform::unescapeGlobPattern(pattern)).lastPathComponent(),
             std::nullopt, ScanOptions(45), true});
    }
    return candidates;
}

// Running the usual predicates here would let the knowledge base reject by name what the candidate
// scan had just let through.
std::vector<ScanItem> CoreSymbolicationdCacheScanTask::scanApplyingPredicates(
    const ScanProgress& progress, const ScanPredicates& predicates) {
    return applyPredicatesSkippingKnowledgeBase(scan(progress), predicates);
}

// The adapter is held by reference and must outlive the task.
DarwinUserCachesScanTask::DarwinUserCachesScanTask(std::optional<std::string> cacheRootOverride,
                                                   FilesystemAdapter& adapter)
    : cacheRootOverride(std::move(cacheRootOverride)), adapter_(adapter) {}

std::string DarwinUserCachesScanTask::name() const {
    return platform::L("junk.scan_task.darwin_user_caches.name", "Darwin User Caches");
}

std::vector<ScanItem> DarwinUserCachesScanTask::scan(const ScanProgress& progress) {
    const std::optional<std::string> root =
        cacheRootOverride ? cacheRootOverride : darwinUserCacheFolder();
    // With neither an override nor a Darwin cache folder there is nothing to list, and the scan
    // ends with no findings.
    if (!root)
        return {};
    const std::string category = name();
    const auto& knowledgeBase = *KnowledgeBasePredicate::defaultInstance();
    std::vector<ScanItem> items;
    for (const auto& entry : listFolderEntries(*root)) {
        throwIfScanCancelled();
        // The knowledge base is asked before the folder is measured, so a rejected entry costs no
        // walk through its contents.
        if (knowledgeBase.evaluate(platform::FileURL(entry.path)) == PredicateResult::reject)
            continue;
        if (!directoryExists(entry.path))
            continue;
        const std::int64_t bytes = measureJunkFolder(adapter_, entry.path, progress);
        if (bytes <= 0)
            continue;
        ScanItem item = makeJunkItem(entry.path, true, bytes, category,
                                     regenerableJunkClassification(RemovalReason::darwinUserCache));
        // All items of this task share one display name, so the subcategory carries the folder's
        // own name to tell them apart.
        item.subCategory = entry.name;
        item.isDefaultSelected = isDefaultSelectablePath(entry.path);
        item.displayName = "Darwin Cache";
        item.containerURL = platform::FileURL(platform::expandingTilde(*root), true);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace brivane
