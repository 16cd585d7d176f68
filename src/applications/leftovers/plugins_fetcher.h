// Plug-in bundles of the application in the user's and the machine's plug-in
// folders.
#pragma once

#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

class PluginsFetcher final : public AppResourceFetcher {
  public:
    using AppResourceFetcher::AppResourceFetcher;

    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext& context) const override;

    // The bundle names the application as its identifier's owner or host; without a
    // readable Info.plist, its name contains the bundle identifier's letters.
    static bool pluginMatches(const std::string& pluginPath, const ApplicationModel& application);
};

}  // namespace brivane
