// Crash reports named after the application, in the user's and the machine's
// diagnostic reports. Runs only with Full Disk Access.
#pragma once

#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

class CrashLogsFetcher final : public AppResourceFetcher {
  public:
    using AppResourceFetcher::AppResourceFetcher;

    bool shouldFetch(const ApplicationModel& application,
                     const FetcherContext& context) const override;
    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext& context) const override;
};

}  // namespace brivane
