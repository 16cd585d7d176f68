#include "applications/leftovers/logs_fetcher.h"

#include "applications/leftovers/fetcher_support.h"
#include "applications/model/bundle_identifier_shape.h"

namespace brivane {

std::vector<AppResource> LogsFetcher::fetch(const ApplicationModel& application,
                                            const FetcherContext& context) const {
    const std::string logs = homeRelative(context, "/Library/Logs");
    std::vector<std::string> paths;
    if (auto path = bundleIDPath(logs, application))
        paths.push_back(*path);
    for (const std::string& name : appNameCandidates(application)) {
        if (auto path = childPath(logs, name))
            paths.push_back(*path);
    }
    if (application.isSandboxed) {
        if (auto path = bundleIDPath(homeRelative(context, "/Library/Containers"), application,
                                     "/Data/Library/Logs")) {
            paths.push_back(*path);
        }
    }
    // Repeated paths are left to the dispatcher's merge.
    return makeResourcesForExistingPaths(
        paths, AppResource::Kind::log, ApplicationGroupType::logsUser,
        AppResource::Source::bundleIDMatch(), application.bundleID, context);
}

}  // namespace brivane
