// Runs every leftover fetcher for every application on a bounded pool, one work item
// per application, merges what they find (first path wins), then has every found
// resource sized. Gives the same applications back, in the same order.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"
#include "applications/leftovers/fetcher_context.h"
#include "platform/dispatch/operation_queue.h"

namespace brivane {

struct FetcherDispatcher {
    static constexpr const char* kDefaultQueueLabel = "com.brivane.apps.fetcherdispatcher";
    static constexpr std::chrono::milliseconds kDefaultPerApplicationDeadline{3000};

    // Per fetcher identifier.
    struct Tallies {
        std::map<std::string, std::int64_t> hits;
        std::map<std::string, std::int64_t> bytes;
        std::map<std::string, std::int64_t> milliseconds;
        std::map<std::string, std::int64_t> skips;
    };

    struct Fetched {
        ApplicationModel application;
        Tallies tallies;
    };

    AppResourceFetchers fetchers;
    std::string queueLabel = kDefaultQueueLabel;
    // No fetcher starts for an application once this much time has passed since its
    // first; a running fetcher is not interrupted.
    std::chrono::milliseconds perApplicationDeadline = kDefaultPerApplicationDeadline;
    // Applications worked on at once, in each stage.
    int maxConcurrentApplications = platform::OperationQueue::defaultMaxConcurrentOperationCount;

    // Blocks until both stages are done. The calling thread's scan token reaches the
    // workers: once it is cancelled, applications not yet started come back as passed in.
    std::vector<ApplicationModel> run(const std::vector<ApplicationModel>& applications,
                                      const FetcherContext& context) const;

    // Fetching for one application: a restricted one comes back unchanged and unasked.
    Fetched fetchResources(const ApplicationModel& application,
                           const FetcherContext& context) const;

    // Sizing: each unrestricted application with resources through the provider.
    std::vector<ApplicationModel> sizeApplications(
        const std::vector<ApplicationModel>& applications,
        const ResourceSizeProvider& provider) const;
};

}  // namespace brivane
