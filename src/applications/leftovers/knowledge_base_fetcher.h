// The locations the knowledge base lists for the application's name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

class KnowledgeBaseFetcher final : public AppResourceFetcher {
  public:
    using AppResourceFetcher::AppResourceFetcher;

    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext& context) const override;

    struct PathClass {
        AppResource::Kind kind;
        ApplicationGroupType groupType;
    };
    // By the first Library folder the path passes through, letter case ignored.
    static PathClass classifyPath(std::string_view path);
    static std::vector<AppResource> probePaths(const std::vector<std::string>& paths,
                                               const ApplicationModel& application,
                                               const FetcherContext& context);
};

}  // namespace brivane
