#include "applications/leftovers/help_fetcher.h"

#include "applications/leftovers/fetcher_support.h"

namespace brivane {

std::vector<AppResource> HelpFetcher::fetch(const ApplicationModel& application,
                                            const FetcherContext& context) const {
    const std::string library = homeRelative(context, "/Library");
    std::vector<std::string> paths;
    for (const auto& path : {
             bundleIDPath(library + "/Documentation/Help", application, ".help"),
             bundleIDPath(library + "/Caches/com.apple.helpd/HelpDownloads", application),
             bundleIDPath(library + "/Caches/com.apple.helpd/Generated", application, ".help"),
         }) {
        if (path)
            paths.push_back(*path);
    }
    return makeResourcesForExistingPaths(
        paths, AppResource::Kind::helpFile, ApplicationGroupType::cachesUser,
        AppResource::Source::bundleIDMatch(), application.bundleID, context);
}

}  // namespace brivane
