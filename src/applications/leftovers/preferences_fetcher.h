// The application's preference files: its domain, its per-host files and its
// container's copy when sandboxed.
#pragma once

#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

class PreferencesFetcher final : public AppResourceFetcher {
  public:
    using AppResourceFetcher::AppResourceFetcher;

    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext& context) const override;
};

}  // namespace brivane
