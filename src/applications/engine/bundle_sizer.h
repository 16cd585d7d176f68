// Fills in the bundle sizes discovery left at 0, measuring the bundles in parallel.
// Sizes are kept per installed copy (AppIdentity): two copies of one application share
// a bundle identifier but not a size.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "applications/model/application_model.h"
#include "platform/core/clock.h"

namespace brivane {

struct BundleSizer {
    using Measure = std::function<std::int64_t(const std::string& path,
                                               std::optional<platform::MonotonicTime> deadline)>;

    static constexpr const char* kQueueLabel = "com.brivane.engine.bundlesizer";

    // The processors the workers are counted from; none: the machine's active ones.
    std::optional<int> processorCount;
    std::chrono::nanoseconds perBundleDeadline = std::chrono::seconds(8);
    // None: MeasuringResourceSizeProvider::measure.
    Measure measure;

    // 3 below 6 processors, half of them from 6 to 15, 8 from 16 on.
    static int workerCount(int processors);
    // The chunk sizes the candidates are cut into for that many workers, empty ones left out.
    static std::vector<std::size_t> chunkSizes(std::size_t candidates, int workers);
    // Unrestricted, bundle size exactly 0, not nested inside another bundle.
    static bool isCandidate(const ApplicationModel& application);

    // Same length and order; a measured size above 0 replaces the 0 of exactly that copy.
    // Blocks until every chunk is done; never fails.
    std::vector<ApplicationModel> measureBundleSizes(
        const std::vector<ApplicationModel>& applications) const;
};

}  // namespace brivane
