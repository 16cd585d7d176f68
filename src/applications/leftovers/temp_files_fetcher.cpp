/*
 * Finds an application's temporary items in two ways: by bundle identifier in the folders beside
 * the per-user temporary folder, and by name in the shared one. Both go through tempResource,
 * which checks ownership before it looks the path up. The per-user part can give two resources,
 * the shared part at most one.
 */
#include "applications/leftovers/temp_files_fetcher.h"

#include "applications/leftovers/fetcher_support.h"
#include "applications/model/bundle_identifier_shape.h"
#include "platform/core/locations.h"

namespace brivane {

namespace {

// Gives nothing when the item fails the ownership and link test or when the lookup finds no
// resource. New temporary locations should go through here too, or that test is lost for them.
std::optional<AppResource> tempResource(const std::string& path, AppResource::Source source,
                                        const ApplicationModel& application,
                                        const FetcherContext& context) {
    // Other users can make items in these folders: only the user's own count.
    if (!isOwnedByUserAndNotALink(path))
        return std::nullopt;
    return resourceForExistingPath(path, AppResource::Kind::temp, ApplicationGroupType::cachesUser,
                                   source, application.bundleID, context);
}

}  // namespace

std::vector<AppResource> TempFilesFetcher::fetch(const ApplicationModel& application,
                                                 const FetcherContext& context) const {
    std::vector<AppResource> resources;
    // The siblings "C" and "T" of the per-user temporary folder; a shared one has none
    // that are the user's.
    if (const auto userTemporary = platform::perUserTemporaryDirectory()) {
        // If the temporary folder is "/var/folders/ab/xyz/T", the parent is "/var/folders/ab/xyz",
        // and the two siblings below become "/var/folders/ab/xyz/C" and the folder itself.
        const std::string parent =
            platform::FileURL(*userTemporary).deletingLastPathComponent().path();
        for (const char* sibling : {"/C", "/T"}) {
            if (const auto path = bundleIDPath(parent + sibling, application)) {
                if (auto resource = tempResource(*path, AppResource::Source::bundleIDMatch(),
                                                 application, context))
                    resources.push_back(std::move(*resource));
            }
        }
    }
    const std::string shared = platform::systemPath("/tmp");
    for (const std::string& name : appNameCandidates(application)) {
        const auto path = childPath(shared, name);
        if (!path)
            continue;
        if (auto resource = tempResource(*path, AppResource::Source::fts(), application, context)) {
            resources.push_back(std::move(*resource));
            // Stops at the first name that gives a resource; an item that fails the ownership test
            // doesn't stop the search.
            break;
        }
    }
    return resources;
}

}  // namespace brivane
