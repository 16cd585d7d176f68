// One kind of leftover search: for one application and the run's context, the files and
// folders of its kind that belong to the application. Fetchers keep no state, so one
// instance serves every application and every worker thread at once.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "applications/leftovers/fetcher_context.h"
#include "applications/model/app_resource.h"
#include "applications/model/application_model.h"

namespace brivane {

class AppResourceFetcher {
  public:
    explicit AppResourceFetcher(std::string identifier) : identifier_(std::move(identifier)) {}
    virtual ~AppResourceFetcher() = default;

    // Keys the dispatcher's tallies and names the fetcher in trace lines.
    const std::string& identifier() const { return identifier_; }
    // Whether the fetcher applies to this application.
    virtual bool shouldFetch(const ApplicationModel&, const FetcherContext&) const { return true; }
    // Never fails: an empty list when nothing is found.
    virtual std::vector<AppResource> fetch(const ApplicationModel& application,
                                           const FetcherContext& context) const = 0;

  private:
    std::string identifier_;
};

using AppResourceFetchers = std::vector<std::shared_ptr<const AppResourceFetcher>>;

}  // namespace brivane
