// The launchd property lists (the user's agents, the machine's agents and daemons)
// that start the application's own programs.
#pragma once

#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

class LaunchAgentsFetcher final : public AppResourceFetcher {
  public:
    using AppResourceFetcher::AppResourceFetcher;

    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext& context) const override;

    // The list names the application by label (the bundle identifier, or it and a dotted
    // suffix) or runs a program inside its bundle.
    static bool plistMatches(const std::string& plistPath, const ApplicationModel& application,
                             const std::string& bundlePath);
};

}  // namespace brivane
