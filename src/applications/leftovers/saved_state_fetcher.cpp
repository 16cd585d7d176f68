/*
 * Builds the one or two places where an application's saved window state can lie, in the home
 * Library and, when sandboxed, inside its container, and turns those that exist into resources.
 */
#include "applications/leftovers/saved_state_fetcher.h"

#include "applications/leftovers/fetcher_support.h"

namespace brivane {

std::vector<AppResource> SavedStateFetcher::fetch(const ApplicationModel& application,
                                                  const FetcherContext& context) const {
    const std::string& id = application.bundleID;
    std::vector<std::string> paths;
    if (auto path = bundleIDPath(homeRelative(context, "/Library/Saved Application State"),
                                 application, ".savedState")) {
        paths.push_back(*path);
    }
    if (application.isSandboxed) {
        // The identifier appears twice in this path, as the container's name and as the state
        // folder's: "Containers/org.example.tool/Data/Library/Saved Application
        // State/org.example.tool.savedState".
        if (auto path =
                bundleIDPath(homeRelative(context, "/Library/Containers"), application,
                             "/Data/Library/Saved Application State/" + id + ".savedState")) {
            paths.push_back(*path);
        }
    }
    return makeResourcesForExistingPaths(paths, AppResource::Kind::savedState,
                                         ApplicationGroupType::cachesUser,
                                         AppResource::Source::bundleIDMatch(), id, context);
}

}  // namespace brivane
