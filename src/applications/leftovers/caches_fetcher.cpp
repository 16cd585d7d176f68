/*
 * Builds up to three candidate cache paths for the bundle identifier and turns those that exist
 * into resources sharing one kind, group and source.
 */
#include "applications/leftovers/caches_fetcher.h"

#include "applications/leftovers/fetcher_support.h"
#include "platform/core/locations.h"

namespace brivane {

std::vector<AppResource> CachesFetcher::fetch(const ApplicationModel& application,
                                              const FetcherContext& context) const {
    std::vector<std::string> paths;
    // The candidates are optional: the container entry is empty unless the application is
    // sandboxed, and bundleIDPath may also give no path. Empty ones are skipped.
    for (const auto& path :
         {bundleIDPath(homeRelative(context, "/Library/Caches"), application),
          application.isSandboxed ? bundleIDPath(homeRelative(context, "/Library/Containers"),
                                                 application, "/Data/Library/Caches")
                                  : std::nullopt,
          bundleIDPath(platform::systemPath("/Library/Caches"), application)}) {
        if (path)
            paths.push_back(*path);
    }
    return makeResourcesForExistingPaths(
        paths, AppResource::Kind::cache, ApplicationGroupType::cachesUser,
        AppResource::Source::bundleIDMatch(), application.bundleID, context);
}

}  // namespace brivane
