// The application's cache folders: in the home Library, in its container when
// sandboxed, and machine-wide.
#pragma once

#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

class CachesFetcher final : public AppResourceFetcher {
  public:
    using AppResourceFetcher::AppResourceFetcher;

    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext& context) const override;
};

}  // namespace brivane
