/*
 * Gives at most one resource, the application's container folder, and an empty list when there is
 * no path or nothing exists there.
 */
#include "applications/leftovers/container_fetcher.h"

#include "applications/leftovers/fetcher_support.h"

namespace brivane {

std::vector<AppResource> ContainerFetcher::fetch(const ApplicationModel& application,
                                                 const FetcherContext& context) const {
    // Decided before a path is built, so an existing container folder is ignored for an
    // application not marked as sandboxed.
    if (!application.isSandboxed)
        return {};
    const auto path = bundleIDPath(homeRelative(context, "/Library/Containers"), application);
    if (!path)
        return {};
    auto resource = resourceForExistingPath(
        *path, AppResource::Kind::container, ApplicationGroupType::containersUser,
        AppResource::Source::bundleIDMatch(), application.bundleID, context);
    if (!resource)
        return {};
    return {std::move(*resource)};
}

}  // namespace brivane
