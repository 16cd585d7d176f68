/*
 * Finds the data a sandboxed application keeps outside its own container: the group containers its
 * signature names, and its folder under the home Library's WebKit. Group containers come first, in
 * the order of the identifiers, and WebKit adds at most one more. An application that isn't
 * sandboxed gets an empty list, even if it names groups.
 */
#include "applications/leftovers/sandbox_extra_files_fetcher.h"

#include "applications/leftovers/fetcher_support.h"
#include "applications/model/bundle_identifier_shape.h"

namespace brivane {

std::vector<AppResource> SandboxExtraFilesFetcher::fetch(const ApplicationModel& application,
                                                         const FetcherContext& context) const {
    if (!application.isSandboxed)
        return {};
    std::vector<AppResource> resources;
    const std::string groups = homeRelative(context, "/Library/Group Containers");
    for (const std::string& group : application.securityApplicationGroupIdentifiers) {
        // Group identifiers come from the application's own signature: the same shape as
        // a bundle identifier, or no path at all.
        if (!hasReverseDNSShape(group))
            continue;
        // A group missing from the map counts as having no owner. With zero or one owner the
        // container is credited to the entitlements lookup; from two owners on it is shared, so it
        // gets the `fts` source instead and the match isn't presented as this application's alone.
        const auto owners = context.appGroupOwners.find(group);
        const std::size_t ownerCount =
            owners == context.appGroupOwners.end() ? 0 : owners->second.size();
        const auto source = ownerCount < 2 ? AppResource::Source::entitlementsReverseLookup()
                                           : AppResource::Source::fts();
        if (auto resource = resourceForExistingPath(
                groups + "/" + group, AppResource::Kind::groupContainer,
                ApplicationGroupType::groupContainersUser, source, application.bundleID, context)) {
            resources.push_back(std::move(*resource));
        }
    }
    if (const auto webKit = bundleIDPath(homeRelative(context, "/Library/WebKit"), application)) {
        if (auto resource = resourceForExistingPath(
                *webKit, AppResource::Kind::container, ApplicationGroupType::containersUser,
                AppResource::Source::bundleIDMatch(), application.bundleID, context)) {
            resources.push_back(std::move(*resource));
        }
    }
    return resources;
}

}  // namespace brivane
