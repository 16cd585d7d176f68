// The installer receipts of an App Store application.
#pragma once

#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"

namespace brivane {

class ReceiptFetcher final : public AppResourceFetcher {
  public:
    using AppResourceFetcher::AppResourceFetcher;

    // True only for App Store applications. The fetch method looks up the two receipt files
    // without testing this itself, so a caller has to ask here first to leave other applications
    // out.
    bool shouldFetch(const ApplicationModel& application,
                     const FetcherContext& context) const override;
    std::vector<AppResource> fetch(const ApplicationModel& application,
                                   const FetcherContext& context) const override;
};

}  // namespace brivane
