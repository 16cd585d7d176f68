// A sandboxed application's group containers and WebKit data.
#pragma once

#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

class SandboxExtraFilesFetcher final : public AppResourceFetcher {
  public:
    using AppResourceFetcher::AppResourceFetcher;

    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext& context) const override;
};

}  // namespace brivane
