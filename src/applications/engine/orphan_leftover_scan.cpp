/*
 * Walks the top level of the Library folders, turns each entry's name into a candidate identifier
 * and drops the entry as soon as one test rules it out. The name tests come before the size
 * measurement, which for a folder has to look at its contents. Survivors are gathered under their
 * lower-cased identifier, then turned into groups and sorted by total size. Both public scans run
 * this same walk and differ only in where the progress goes.
 */
#include "applications/engine/orphan_leftover_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>

#include "applications/inventory/directory_entries.h"
#include "platform/core/locations.h"
#include "platform/fs/file_times.h"
#include "platform/text/text.h"
#include "scan/file_size.h"
#include "scan/filesystem_adapter.h"
#include "scan/knowledge_base.h"
#include "scan/path_ring_buffer.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_predicates.h"

namespace brivane {

namespace {

// The limit is inclusive: 4095 bytes is too small, 4096 is kept.
constexpr std::int64_t kTooSmall = 4095;
constexpr std::int64_t kOptions = 0x29;

constexpr std::array<std::string_view, 6> kRemovedExtensions = {
    "plist", "binarycookies", "savedstate", "app", "lockfile", "lock"};

// Entries here and in the prefix list must be lower case, because isLibraryNamespace compares them
// with a folded name.
constexpr std::array<std::string_view, 2> kNamespaceSuffixes = {".imagecache", ".shareddata"};
// A prefix ending in a dot matches only at a piece boundary; one without also matches longer
// pieces, so "org.swift.swiftpm" covers "org.swift.swiftpm-cache".
constexpr std::array<std::string_view, 13> kNamespacePrefixes = {"com.tencent.inputmethod",
                                                                 "com.tencent.bugly",
                                                                 "com.sogou.inputmethod",
                                                                 "com.baidu.inputmethod",
                                                                 "com.electron.",
                                                                 "com.onevcat.",
                                                                 "com.adobe.adobeipcbroker",
                                                                 "com.adobe.crashreporter",
                                                                 "com.crashlytics.",
                                                                 "com.firebase.",
                                                                 "io.sentry.",
                                                                 "org.swift.swiftpm",
                                                                 "org.swift."};

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return result;
}

// The name without one removed extension (compared in lower case); the rest keeps its case.
std::string candidateName(const std::string& name) {
    // "com.example.Tool.plist" gives "com.example.Tool". A name whose only dot comes first, or
    // whose last dot ends it, comes back whole, and so does one with an unlisted extension. Only
    // one extension goes: "com.example.Tool.plist.lock" keeps its ".plist".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return name;
    const std::string extension = lower(name.substr(dot + 1));
    for (std::string_view removed : kRemovedExtensions) {
        if (extension == removed)
            return name.substr(0, dot);
    }
    return name;
}

struct Group {
    std::string displayName;
    std::vector<platform::FileURL> urls;
    std::int64_t total = 0;
};

std::vector<OrphanLeftoverGroup> makeOrphanLeftoverGroups(
    const std::map<std::string, Group>& groups) {
    std::vector<OrphanLeftoverGroup> result;
    for (const auto& [name, group] : groups) {
        OrphanLeftoverGroup made;
        made.id = name;
        made.displayName = group.displayName;
        made.resourceURLs = group.urls;
        made.totalSize = group.total;
        // The group takes the newest date among its entries. An entry whose date cannot be read is
        // passed over, and a group with no readable date has none.
        for (const platform::FileURL& url : group.urls) {
            const auto modified = fileModificationDate(url);
            if (modified && (!made.lastModified || *modified > *made.lastModified))
                made.lastModified = modified;
        }
        result.push_back(std::move(made));
    }
    // The map supplies the groups in order of their folded names, and the stable sort keeps that
    // order among equal totals.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.totalSize > b.totalSize; });
    return result;
}

std::vector<OrphanLeftoverGroup> scan(const std::set<std::string>& installedBundleIDs,
                                      const ScanProgress& progress) {
    // Copied from the set into a vector so that one index finds an identifier here and its pieces
    // in the list below; matchInstalledBundleID depends on the two staying in step.
    const std::vector<std::string> installed(installedBundleIDs.begin(), installedBundleIDs.end());
    std::vector<std::vector<std::string>> pieces;
    pieces.reserve(installed.size());
    for (const std::string& identifier : installed)
        pieces.push_back(bundleIDPieces(identifier));
    // Folded once here, because the loop looks up folded names.
    std::set<std::string> protectedIDs;
    for (const std::string& identifier : KnowledgeBase::shared().protectedBundleIDs)
        protectedIDs.insert(lower(identifier));
    const auto& knowledgeBase = KnowledgeBasePredicate::defaultInstance();

    std::map<std::string, Group> groups;
    // The inner break leaves only the current folder; this flag then ends the outer loop too. The
    // groups found so far are still built and returned.
    bool cancelled = false;
    for (const std::string& root : orphanLeftoverRoots()) {
        if (cancelled || isCurrentScanCancelled())
            break;
        for (const DirectoryEntry& entry : listDirectoryEntries(root)) {
            if (isCurrentScanCancelled()) {
                cancelled = true;
                break;
            }
            const std::string candidate = candidateName(entry.name);
            const std::string folded = lower(candidate);
            // Asks for at least three dot-separated parts, counted after the extension is removed:
            // "com.example.Tool.plist" passes, while "example.Tool.plist" has one dot left and is
            // dropped.
            if (std::count(candidate.begin(), candidate.end(), '.') < 2)
                continue;
            if (folded.starts_with("com.apple.") || folded.starts_with("com.brivane.") ||
                folded.starts_with("group."))
                continue;
            if (folded.starts_with("com.tarnwick.") || protectedIDs.count(folded) > 0)
                continue;
            // Judged where the entry really lies, so path rules apply.
            if (knowledgeBase->evaluate(platform::FileURL(entry.path)) == PredicateResult::reject)
                continue;
            // An installed relative is enough to spare the entry, so data of a helper whose
            // identifier extends an installed one is not offered.
            if (matchInstalledBundleID(candidate, installed, pieces))
                continue;
            if (isLibraryNamespace(candidate))
                continue;
            // Called before the measurement, so the path is known during a long folder walk.
            // Entries dropped by the tests above are not reported.
            if (progress)
                progress(entry.path);
            const std::int64_t size =
                entry.isDirectory
                    ? DefaultFilesystemAdapter::shared()
                          .measureSize(platform::expandingTilde(entry.path), ScanOptions(kOptions))
                          .bytes
                    : allocatedFileSize(platform::FileURL(entry.path));
            // Judged per entry, before grouping: ten entries of 4095 bytes each leave no group,
            // although together they hold 40,950.
            if (isOrphanEntryTooSmall(size))
                continue;
            // One group per name whatever its letter case; the first spelling names it.
            Group& group = groups[folded];
            // Empty only in a group the lookup has just created, since a candidate that got this
            // far holds at least two dots.
            if (group.displayName.empty())
                group.displayName = candidate;
            group.urls.push_back(platform::FileURL(entry.path, entry.isDirectory));
            group.total = addSaturating(group.total, size);
        }
    }
    std::vector<OrphanLeftoverGroup> result = makeOrphanLeftoverGroups(groups);
    // The groups arrive with the folded key as id; the id becomes the spelling shown to the user.
    // Ids stay distinct, because their folded forms differ.
    for (OrphanLeftoverGroup& group : result)
        group.id = group.displayName;
    return result;
}

}  // namespace

std::vector<std::string> orphanLeftoverRoots() {
    // Read on each call, so the roots follow the current home.
    const std::string home = platform::homeDirectory();
    std::vector<std::string> roots;
    for (const char* rest :
         {"/Library/Preferences", "/Library/Caches", "/Library/Containers",
          "/Library/Application Support", "/Library/Saved Application State", "/Library/Cookies",
          "/Library/Logs", "/Library/HTTPStorages", "/Library/WebKit"}) {
        roots.push_back(home + rest);
    }
    return roots;
}

std::vector<std::string> bundleIDPieces(std::string_view identifier) {
    std::vector<std::string> pieces;
    for (const std::string& piece : platform::splitNonEmpty(identifier, '.'))
        pieces.push_back(lower(piece));
    return pieces;
}

std::optional<InstalledBundleMatch> matchInstalledBundleID(
    std::string_view candidate, const std::vector<std::string>& installed,
    const std::vector<std::vector<std::string>>& pieces) {
    // Three passes over the whole list, so an exact match wins even when an ancestor or descendant
    // match stands earlier. The identifier returned keeps its installed spelling.
    const std::string folded = lower(candidate);
    for (const std::string& identifier : installed) {
        if (lower(identifier) == folded)
            return InstalledBundleMatch{identifier, "exact"};
    }
    const std::vector<std::string> own = bundleIDPieces(candidate);
    // The candidate lies above an installed identifier: "com.example.tool" matches
    // "com.example.tool.helper" on its first three pieces. Whole pieces are compared, so it does
    // not match "com.example.toolbox.helper". The size test comes first because std::equal reads
    // as many installed pieces as the candidate has.
    for (std::size_t i = 0; i < installed.size() && i < pieces.size(); ++i) {
        if (pieces[i].size() >= own.size() && std::equal(own.begin(), own.end(), pieces[i].begin()))
            return InstalledBundleMatch{installed[i], "ancestor"};
    }
    // The reverse case: installed "com.example.tool" covers the candidate
    // "com.example.tool.helper". Strictly shorter is enough, as equal piece lists were matched in
    // the pass above.
    for (std::size_t i = 0; i < installed.size() && i < pieces.size(); ++i) {
        if (pieces[i].size() < own.size() &&
            std::equal(pieces[i].begin(), pieces[i].end(), own.begin()))
            return InstalledBundleMatch{installed[i], "descendant"};
    }
    return std::nullopt;
}

bool isLibraryNamespace(std::string_view candidate) {
    const std::string folded = lower(candidate);
    for (std::string_view suffix : kNamespaceSuffixes) {
        if (folded.ends_with(suffix))
            return true;
    }
    for (std::string_view prefix : kNamespacePrefixes) {
        if (folded.starts_with(prefix))
            return true;
    }
    return false;
}

bool isOrphanEntryTooSmall(std::int64_t measuredSize) {
    return measuredSize <= kTooSmall;
}

std::optional<platform::WallTime> fileModificationDate(const platform::FileURL& url) {
    struct stat status {};
    // For a link this is the date of the link itself, not of its target.
    if (::lstat(url.path().c_str(), &status) != 0)
        return std::nullopt;
    return platform::fileTimesOf(status).modification;
}

std::vector<OrphanLeftoverGroup> scanOrphanLeftovers(
    const std::set<std::string>& installedBundleIDs, const ScanProgress& progress) {
    return scan(installedBundleIDs, progress);
}

std::vector<OrphanLeftoverGroup> scanOrphanLeftoversSpecialized(
    const std::set<std::string>& installedBundleIDs, PathRingBuffer& ring) {
    // The ring is captured by reference, which holds because the scan runs to its end within this
    // call and keeps no copy of the function.
    return scan(installedBundleIDs, [&ring](const std::string& path) { ring.push(path); });
}

}  // namespace brivane
