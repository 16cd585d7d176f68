// Installer images and packages in Downloads named like the application: its name,
// then nothing, a version or a separator, so another application whose name merely
// begins the same way keeps its installers.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

class DownloadsFetcher final : public AppResourceFetcher {
  public:
    using AppResourceFetcher::AppResourceFetcher;

    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext& context) const override;

    // "dmg" and "pkg".
    static const std::set<std::string>& installerExtensions();
};

}  // namespace brivane
