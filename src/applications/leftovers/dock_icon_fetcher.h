// The application's Dock tile: one registration whose url is the Dock's preferences
// file itself. Runs only for applications in the Dock.
#pragma once

#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

class DockIconFetcher final : public AppResourceFetcher {
  public:
    using AppResourceFetcher::AppResourceFetcher;

    bool shouldFetch(const ApplicationModel& application,
                     const FetcherContext& context) const override;
    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext& context) const override;
};

}  // namespace brivane
