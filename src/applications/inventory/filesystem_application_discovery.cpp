/*
 * Finds entries ending in ".app" by listing folders, without reading the bundles. run visits the
 * roots in order and hands each to scanFolder with one shared set of URLs and one shared record
 * list. Duplicates are therefore dropped across roots, and the limit counts the records of all
 * roots together, so earlier roots are served first.
 */
#include "applications/inventory/filesystem_application_discovery.h"

#include <unordered_set>

#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/format_string.h"

namespace brivane {

namespace {

using FilesystemRecord = FilesystemApplicationDiscovery::Record;

// Refers to locals of run, so it must not outlive that call. It passes unchanged through the
// recursion, which gives records from nested folders the isSystemLocation of their root.
struct Walk {
    bool isSystemLocation;
    std::size_t maxResults;
    std::unordered_set<platform::FileURL>& seen;
    std::vector<FilesystemRecord>& records;
};

void scanFolder(const std::string& folder, const Walk& walk, bool descend) {
    if (!platform::folderExists(folder))
        return;
    const auto names = platform::directoryEntryNames(folder);
    if (!names)
        return;
    for (const std::string& name : *names) {
        // Tested before each entry, so a nested call that fills the list also ends the loops above
        // it.
        if (walk.records.size() >= walk.maxResults)
            return;
        const std::string entry = folder + "/" + name;
        if (name.ends_with(".app")) {
            platform::FileURL url(entry);
            if (walk.seen.insert(url).second)
                walk.records.push_back({std::move(url), walk.isSystemLocation});
        } else if (descend && (name == "Utilities" || name == "Demos") &&
                   platform::folderExists(entry)) {
            // Descent stays on, so a "Demos" inside "Utilities" is searched too, while folders
            // with other names are not.
            scanFolder(entry, walk, true);
        }
    }
}

}  // namespace

std::vector<CanonicalApplicationRoot> canonicalApplicationRoots() {
    return {
        {platform::systemPath("/Applications"), false},
        {platform::expandingTilde("~/Applications"), false},
        {platform::systemPath("/System/Applications"), true},
        {platform::systemPath("/Library/Input Methods"), false},
        {platform::expandingTilde("~/Library/Input Methods"), false},
    };
}

std::vector<FilesystemRecord> FilesystemApplicationDiscovery::run() const {
    const platform::MonotonicTime start = platform::monotonicNow();
    const auto roots = canonicalApplicationRoots();
    std::unordered_set<platform::FileURL> seen;
    std::vector<FilesystemRecord> records;
    records.reserve(256);
    // Zero or a negative value becomes 0, and the loop below stops before the first root. A direct
    // cast would turn -1 into a huge limit.
    const std::size_t limit = maxResults > 0 ? static_cast<std::size_t>(maxResults) : 0;
    platform::emitTrace(platform::TraceLine("apps.fs.start").add("roots", roots.size()));
    for (const CanonicalApplicationRoot& root : roots) {
        if (records.size() >= limit)
            break;
        // Lets the trace line give this root's share: 40 records before and 55 after are logged as
        // 15.
        const std::size_t before = records.size();
        scanFolder(root.path, Walk{root.isSystemLocation, limit, seen, records},
                   descendIntoUtilities);
        platform::emitTrace(platform::TraceLine("apps.fs.root")
                                .add("path", root.path)
                                .add("found", records.size() - before)
                                .add("isSystem", root.isSystemLocation));
    }
    platform::emitTrace(
        platform::TraceLine("apps.fs.finish")
            .add("total", records.size())
            .add("elapsed", platform::formatString("%.2fs", platform::secondsSince(start))));
    return records;
}

}  // namespace brivane
