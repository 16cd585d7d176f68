// The application's log folders: by bundle identifier, by each of its names, and
// in its container when sandboxed.
#pragma once

#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

class LogsFetcher final : public AppResourceFetcher {
  public:
    using AppResourceFetcher::AppResourceFetcher;

    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext& context) const override;
};

}  // namespace brivane
