/*
 * Finds browser-engine caches by folder name inside the application folders of one root, then
 * measures each and turns it into a finding. For every real subfolder of the root, known marker
 * folders are gathered first; general names such as "Cache" are tried only when a marker was
 * found, because alone they do not show which kind of application owns them. The candidates are
 * then reduced to one per path and sorted, and the scan measures them in that order. Links are
 * refused at the root, the application folder and the levels below, so the search does not leave
 * the tree through one.
 */
#include "junk/scan/application_support_marker_scanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "junk/scan/cache_owner_name.h"
#include "junk/scan/junk_scan_support.h"
#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/text.h"
#include "scan/file_size.h"
#include "scan/scan_read_record.h"

namespace brivane {

namespace {

using Candidate = ApplicationSupportMarkerScanner::Candidate;

// Existing and a folder, links followed; and whether the entry itself is a link. A
// status that cannot be read counts as no link.
struct EntryKind {
    bool isFolder = false;
    bool isLink = false;
};

// Two calls are needed: stat sees where a link leads, lstat the entry itself. A link to a folder
// sets both flags, a dangling link sets isLink alone, and a missing path sets neither.
EntryKind entryKind(const std::string& path) {
    EntryKind kind;
    struct stat status {};
    kind.isFolder = ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    struct stat own {};
    kind.isLink = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    return kind;
}

bool isRealFolder(const std::string& path) {
    const EntryKind kind = entryKind(path);
    return kind.isFolder && !kind.isLink;
}

// Catches variants that the fixed list does not name. "Dawn" must open the name in this exact case
// while "Cache" may stand anywhere in any case: "DawnFooCache" matches, "GraphiteDawnCache" does
// not and relies on the list.
bool isDawnCacheName(const std::string& name) {
    return name.starts_with("Dawn") && platform::caseInsensitiveContains(name, "Cache");
}

// Works in two passes: direct children are matched by name, then the fixed nested paths are
// probed. An application folder that cannot be listed skips only the first pass.
std::vector<Candidate> markerCandidates(const platform::FileURL& owner) {
    const auto& markers = ApplicationSupportMarkerScanner::markerFolderNames();
    std::vector<Candidate> candidates;
    if (const auto entries = listFolderForScan(owner.path())) {
        for (const auto& entry : *entries) {
            if (!isRealFolder(entry.path))
                continue;
            const bool listed =
                std::find(markers.begin(), markers.end(), entry.name) != markers.end();
            if (listed || isDawnCacheName(entry.name))
                candidates.push_back({platform::FileURL(entry.path, true), owner, entry.name});
        }
    }
    for (const auto& [components, cacheName] :
         ApplicationSupportMarkerScanner::nestedMarkerPaths()) {
        platform::FileURL url = owner;
        bool throughLink = false;
        // Each level is tested, not just the last: if "Crashpad" is a link, "Crashpad/completed"
        // is reached through it but is no link itself, so a check on the full path would miss it.
        for (const std::string& component : components) {
            url = url.appendingPathComponent(component, true);
            if (entryKind(url.path()).isLink) {
                throughLink = true;
                break;
            }
        }
        // Existence is settled here. A missing component reads as "no link", so the loop above
        // runs to its end and this test drops the path.
        if (!throughLink && entryKind(url.path()).isFolder)
            candidates.push_back({url, owner, cacheName});
    }
    return candidates;
}

// Probes the fixed names instead of listing the folder, so the candidate carries the spelling from
// the list even where a case-insensitive volume stores it differently.
std::vector<Candidate> genericCacheCandidates(const platform::FileURL& owner) {
    std::vector<Candidate> candidates;
    for (const std::string& name : ApplicationSupportMarkerScanner::genericCacheFolderNames()) {
        const platform::FileURL url = owner.appendingPathComponent(name, true);
        if (isRealFolder(url.path()))
            candidates.push_back({url, owner, name});
    }
    return candidates;
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid;
// the same holds for the two lists below.
const std::vector<std::string>& ApplicationSupportMarkerScanner::markerFolderNames() {
    static const std::vector<std::string> names = {
        "Code Cache",        "GPUCache",        "GrShaderCache", "GraphiteDawnCache",
        "DawnGraphiteCache", "DawnWebGPUCache", "ShaderCache",
    };
    return names;
}

const std::vector<std::pair<std::vector<std::string>, std::string>>&
ApplicationSupportMarkerScanner::nestedMarkerPaths() {
    static const std::vector<std::pair<std::vector<std::string>, std::string>> paths = {
        {{"Crashpad", "completed"}, "Crashpad Completed"},
        {{"Service Worker", "CacheStorage"}, "Service Worker CacheStorage"},
    };
    return paths;
}

const std::vector<std::string>& ApplicationSupportMarkerScanner::genericCacheFolderNames() {
    static const std::vector<std::string> names = {"Cache", "CachedData"};
    return names;
}

// The adapter and the knowledge base are kept as references and must outlive the scanner.
ApplicationSupportMarkerScanner::ApplicationSupportMarkerScanner(
    platform::FileURL applicationSupportURL, FilesystemAdapter& adapter,
    const KnowledgeBase& knowledgeBase)
    : applicationSupportURL(std::move(applicationSupportURL)),
      adapter_(adapter),
      knowledgeBase_(knowledgeBase) {}

std::vector<Candidate> ApplicationSupportMarkerScanner::collectCandidates() const {
    // A missing root, a linked root and a root that cannot be listed all give the same empty
    // result.
    const EntryKind root = entryKind(applicationSupportURL.path());
    if (!root.isFolder || root.isLink)
        return {};
    const auto entries = listFolderForScan(applicationSupportURL.path());
    if (!entries)
        return {};
    std::vector<Candidate> candidates;
    for (const auto& entry : *entries) {
        if (!isRealFolder(entry.path))
            continue;
        const platform::FileURL owner(entry.path, true);
        std::vector<Candidate> markers = markerCandidates(owner);
        // The gate for the general names: an application folder with only "Cache" adds nothing,
        // while one with "GPUCache" and "Cache" adds both.
        if (markers.empty())
            continue;
        for (Candidate& candidate : markers)
            candidates.push_back(std::move(candidate));
        for (Candidate& candidate : genericCacheCandidates(owner))
            candidates.push_back(std::move(candidate));
    }
    std::unordered_set<std::string> seen;
    // The insert reports false for a path already seen, which leaves one candidate per path.
    std::erase_if(candidates, [&](const Candidate& candidate) {
        return !seen.insert(candidate.url.path()).second;
    });
    // A stable sort, so paths that compare as equal keep the order in which they were collected.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         return platform::finderCompare(a.url.path(), b.url.path()) < 0;
                     });
    return candidates;
}

std::vector<ScanItem> ApplicationSupportMarkerScanner::scan(const std::string& category,
                                                            const ScanProgress& progress) const {
    std::vector<ScanItem> items;
    for (const Candidate& candidate : collectCandidates()) {
        // Asked before each measurement, so a cancelled scan does not start on another folder.
        throwIfScanCancelled();
        const std::string& path = candidate.url.path();
        const std::int64_t bytes =
            measureJunkFolder(adapter_, platform::expandingTilde(path), progress);
        if (bytes <= 0)
            continue;
        ScanItem item =
            makeJunkItem(path, true, bytes, category,
                         regenerableJunkClassification(RemovalReason::applicationSupportMarker));
        // Many applications hold folders with the same cache name, so the owner goes into the
        // subcategory: two findings shown as "GPUCache" can still be told apart.
        item.subCategory = ownerDisplayName(candidate.ownerURL, std::nullopt, knowledgeBase_);
        item.isDefaultSelected = isDefaultSelectablePath(path);
        item.displayName = candidate.cacheName;
        item.containerURL = candidate.ownerURL;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace brivane
