/*
 * Tries five candidate paths for cookie files and HTTP storages, three directly in the home
 * Library and two inside the container, and keeps those that exist.
 */
#include "applications/leftovers/cookies_fetcher.h"

#include "applications/leftovers/fetcher_support.h"

namespace brivane {

std::vector<AppResource> CookiesFetcher::fetch(const ApplicationModel& application,
                                               const FetcherContext& context) const {
    const std::string library = homeRelative(context, "/Library");
    const std::string& id = application.bundleID;
    std::vector<std::string> paths;
    // The container paths are tried whether or not the application is sandboxed. The last one
    // needs the identifier twice: bundleIDPath uses it for the container folder, and the suffix
    // repeats it for the file name inside.
    for (const auto& path : {
             bundleIDPath(library + "/Cookies", application, ".binarycookies"),
             bundleIDPath(library + "/HTTPStorages", application, ".binarycookies"),
             bundleIDPath(library + "/HTTPStorages", application),
             bundleIDPath(library + "/Containers", application,
                          "/Data/Library/Cookies/Cookies.binarycookies"),
             bundleIDPath(library + "/Containers", application,
                          "/Data/Library/HTTPStorages/" + id + ".binarycookies"),
         }) {
        if (path)
            paths.push_back(*path);
    }
    return makeResourcesForExistingPaths(paths, AppResource::Kind::cookie,
                                         ApplicationGroupType::cachesUser,
                                         AppResource::Source::bundleIDMatch(), id, context);
}

}  // namespace brivane
