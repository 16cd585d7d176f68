/*
 * Answers which applications own a path by comparing it with a table of known cache folders. Table
 * entries and queries both pass through normalizedPath, which is what makes the plain text
 * comparison valid. The shared table is built once and then only read.
 */
#include "junk/scan/owning_app_resolver.h"

#include "junk/removal/running_app_ownership.h"
#include "junk/scan/browser_cache_scan_task.h"
#include "platform/core/locations.h"
#include "platform/text/text.h"
#include "scan/knowledge_base.h"

namespace brivane::OwningAppResolver {

namespace {

// The "/private" form as the system sees it; the table compares plain text.
std::string privateForm(std::string path) {
    // The closing slash keeps names such as "/variable" from matching. Only the first fitting
    // prefix is applied.
    for (const char* prefix : {"/var/", "/tmp/", "/etc/"}) {
        if (path.starts_with(prefix))
            return "/private" + path;
    }
    return path;
}

}  // namespace

std::string normalizedPath(std::string_view path) {
    return platform::lowercased(privateForm(platform::expandingTilde(path)));
}

std::vector<Entry> buildEntries(const KnowledgeBase& knowledgeBase) {
    std::vector<Entry> table;
    for (const auto& browser : BrowserCacheScanTask::defaultBrowsers()) {
        for (const std::string& path : browser.paths)
            table.push_back({normalizedPath(path), browser.bundleID});
    }
    for (const auto& rule : knowledgeBase.appCacheRules) {
        if (rule.bundleID && !rule.bundleID->empty())
            table.push_back({normalizedPath(rule.path), *rule.bundleID});
    }
    return table;
}

const std::vector<Entry>& entries() {
    static const std::vector<Entry> table = buildEntries(KnowledgeBase::shared());
    return table;
}

std::set<std::string> owningBundleIDs(std::string_view path, const std::vector<Entry>& entries) {
    const std::string key = normalizedPath(path);
    std::set<std::string> owners;
    // Without this exit an empty key would count as a parent of each entry that starts with "/",
    // and nearly any application could appear as an owner.
    if (key.empty())
        return owners;
    for (const Entry& entry : entries) {
        const std::string& prefix = entry.pathPrefix;
        const bool equal = prefix == key;
        // The slash test keeps matches on folder boundaries. For the entry "/a/foo", six
        // characters long, "/a/foo/x" has "/" at index 6 and matches, while "/a/foobar" has "b"
        // there and does not.
        const bool ancestor =
            key.size() > prefix.size() && key.starts_with(prefix) && key[prefix.size()] == '/';
        const bool descendant =
            prefix.size() > key.size() && prefix.starts_with(key) && prefix[key.size()] == '/';
        if (equal || ancestor || descendant)
            owners.insert(entry.bundleID);
    }
    return owners;
}

void installAsOwningBundleIDsLookup() {
    // The table is fetched inside the lambda, so installing the lookup does not build it; the
    // first query does.
    setOwningBundleIDsLookup(
        [](std::string_view path) { return owningBundleIDs(path, entries()); });
}

}  // namespace brivane::OwningAppResolver
