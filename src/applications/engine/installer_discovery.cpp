/*
 * Gathers installer files from two sources and merges them by path. The metadata query is created
 * and started on the main queue while the calling thread waits on a semaphore; its completion
 * filters the results, stores them under the lock and then signals. The state is owned jointly by
 * both sides, so it still exists for a completion that arrives after the wait has given up. The
 * listing of Downloads then adds only paths the query did not deliver, and the merged list is
 * sorted by size.
 */
#include "applications/engine/installer_discovery.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "applications/inventory/directory_entries.h"
#include "platform/core/locations.h"
#include "platform/dispatch/dispatch_semaphore.h"
#include "platform/dispatch/main_queue.h"
#include "platform/fs/file_times.h"
#include "platform/search/metadata_query.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

std::string lowerExtension(const platform::FileURL& url) {
    // Folds ASCII letters only, so "DMG" becomes "dmg" whatever the locale.
    std::string extension = url.pathExtension();
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

bool isInstallerExtension(const std::string& extension) {
    return extension == "dmg" || extension == "pkg";
}

// Shared by the waiting thread and the query's completion on the main thread.
struct QueryState {
    std::mutex lock;
    std::vector<InstallerArtifact> results;
    std::unique_ptr<platform::MetadataQuery> query;  // main thread only
    platform::DispatchSemaphore done{0};
};

void collectInstallerQueryResults(QueryState& state, const std::string& home,
                                  const std::string& libraryPrefix) {
    platform::MetadataQuery& query = *state.query;
    // Holds the result list still, so that the count and the indices agree while the loop reads
    // it.
    query.disableUpdates();
    std::vector<InstallerArtifact> found;
    for (std::size_t i = 0; i < query.resultCount(); ++i) {
        const platform::PlistValue item = query.result(i);
        if (!item.isDictionary())
            continue;
        const auto path = item.stringForKey(platform::kMDItemPath);
        // The library prefix ends in a slash, so "Library/a.dmg" in the home is left out but
        // "Library-old/a.dmg" is not.
        if (!path || !path->starts_with(home) || path->starts_with(libraryPrefix))
            continue;
        const platform::FileURL url(*path);
        const std::string kind = lowerExtension(url);
        if (!isInstallerExtension(kind))
            continue;
        // The size in the query result is preferred; the file itself is asked only when that
        // attribute is absent or not an integer.
        std::int64_t size = 0;
        const platform::PlistValue* reported = item.find(platform::kMDItemFSSize);
        if (reported && reported->isInteger())
            size = reported->integer().signedValue();
        else
            size = allocatedFileSize(url);
        if (size < InstallerDiscovery::kMinimumSize)
            continue;
        std::optional<platform::WallTime> created;
        // Tried in this order: the content change date counts only when the creation date is
        // missing or not a date. With neither, the date stays empty and the artifact is still
        // kept.
        for (const std::string_view key :
             {platform::kMDItemFSCreationDate, platform::kMDItemFSContentChangeDate}) {
            const platform::PlistValue* date = item.find(key);
            if (date && date->isDate()) {
                created = date->date().timePoint();
                break;
            }
        }
        found.push_back({url, url, size, kind, created});
    }
    {
        // The results must be in place before the signal, because the waiting thread reads them as
        // soon as it wakes. The inner block releases the lock first, so that thread does not wake
        // only to block on it.
        std::lock_guard guard(state.lock);
        state.results = std::move(found);
    }
    query.stop();
    state.done.signal();
}

}  // namespace

std::optional<platform::WallTime> creationOrModificationDate(const std::string& path) {
    // Follows a final link, so the dates are those of the file it points to.
    const auto times = platform::readFileTimes(path, platform::FinalLink::followed);
    if (!times)
        return std::nullopt;
    return times->birth.value_or(times->modification);
}

std::vector<InstallerArtifact> InstallerDiscovery::runInstallerMetadataQuery() const {
    const std::string home = platform::homeDirectory();
    const std::string libraryPrefix = home + "/Library/";
    // Both blocks below hold a share of this state, which lets the function return on a timeout
    // while the query is still running.
    auto state = std::make_shared<QueryState>();
    platform::mainQueue().async([state, home, libraryPrefix, wait = queryWait] {
        platform::MetadataQueryRequest request;
        request.predicate = {std::string(platform::kMDItemContentTypeTree),
                             std::string(platform::kDiskImageContentType)};
        request.alternatives = {{std::string(platform::kMDItemContentTypeTree),
                                 std::string(platform::kInstallerPackageContentType)}};
        request.searchScopes = {std::string(platform::kMetadataQueryUserHomeScope)};
        request.valueListAttributes = {std::string(platform::kMDItemPath),
                                       std::string(platform::kMDItemFSSize),
                                       std::string(platform::kMDItemFSCreationDate),
                                       std::string(platform::kMDItemFSContentChangeDate)};
        request.resultLimit = 100'000;
        request.timeLimit = wait;
        state->query = platform::makeMetadataQuery(request);
        const bool started = state->query->start([state, home, libraryPrefix] {
            collectInstallerQueryResults(*state, home, libraryPrefix);
        });
        // Wakes the waiting thread at once with an empty list instead of leaving it to sit out the
        // whole wait.
        if (!started)
            state->done.signal();
    });
    // A timeout gives an empty list, not a partial one; results stored later are not read.
    if (!state->done.wait(queryWait))
        return {};
    std::lock_guard guard(state->lock);
    return state->results;
}

std::vector<InstallerArtifact> InstallerDiscovery::findInstallerArtifacts() const {
    std::map<std::string, InstallerArtifact> byPath;
    // Keyed by path, so a path reported twice appears once, with the later report.
    for (InstallerArtifact& artifact : runInstallerMetadataQuery())
        byPath[artifact.url.path()] = std::move(artifact);
    for (const DirectoryEntry& entry : listDirectoryEntries(platform::homePath("Downloads"))) {
        if (entry.isDirectory)
            continue;
        const platform::FileURL url(entry.path);
        const std::string kind = lowerExtension(url);
        if (!isInstallerExtension(kind))
            continue;
        const std::int64_t size = allocatedFileSize(url);
        // A path the query already delivered keeps the query's size and date.
        if (size < kMinimumSize || byPath.count(url.path()) > 0)
            continue;
        byPath[url.path()] = {url, url, size, kind, creationOrModificationDate(entry.path)};
    }
    std::vector<InstallerArtifact> artifacts;
    for (auto& [path, artifact] : byPath)
        artifacts.push_back(std::move(artifact));
    // The map hands the artifacts over in path order, and the stable sort keeps that order among
    // equal sizes.
    std::stable_sort(artifacts.begin(), artifacts.end(),
                     [](const auto& a, const auto& b) { return a.size > b.size; });
    return artifacts;
}

}  // namespace brivane
