/*
 * Splits the applications that still lack a size into contiguous runs, measures each run on its
 * own thread and writes the results into a copy of the input list. The threads read the candidate
 * list without a lock, since it no longer changes once they start, and share one map of sizes
 * under one mutex. The threads are joined before the map is read, so the merge needs no lock.
 */
#include "applications/engine/bundle_sizer.h"

#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include "applications/engine/measuring_resource_size_provider.h"

namespace brivane {

int BundleSizer::workerCount(int processors) {
    if (processors < 6)
        return 3;
    if (processors < 16)
        return processors / 2;
    return 8;
}

std::vector<std::size_t> BundleSizer::chunkSizes(std::size_t candidates, int workers) {
    std::vector<std::size_t> sizes;
    if (candidates == 0 || workers <= 0)
        return sizes;
    const std::size_t w = static_cast<std::size_t>(workers);
    // Rounded up: 10 candidates for 4 workers give 3, 3, 3 and 1. With 4 candidates for 3 workers
    // the chunks are 2 and 2, and the third range is empty and left out.
    const std::size_t chunk = (candidates + w - 1) / w;
    for (std::size_t i = 0; i < w; ++i) {
        const std::size_t begin = i * chunk;
        const std::size_t end = std::min(candidates, (i + 1) * chunk);
        if (begin < end)
            sizes.push_back(end - begin);
    }
    return sizes;
}

bool BundleSizer::isCandidate(const ApplicationModel& application) {
    return !application.isRestricted && application.bundleSize == 0 &&
           application.url.path().find(".app/Contents/") == std::string::npos;
}

std::vector<ApplicationModel> BundleSizer::measureBundleSizes(
    const std::vector<ApplicationModel>& applications) const {
    // Points into the caller's list, which must stay unchanged until the workers are joined.
    std::vector<const ApplicationModel*> candidates;
    for (const ApplicationModel& application : applications) {
        if (isCandidate(application))
            candidates.push_back(&application);
    }
    if (candidates.empty())
        return applications;

    const int processors =
        processorCount.value_or(static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
    const std::vector<std::size_t> chunks = chunkSizes(candidates.size(), workerCount(processors));
    const Measure measureOne =
        measure
            ? measure
            : Measure([](const std::string& path, std::optional<platform::MonotonicTime> deadline) {
                  return MeasuringResourceSizeProvider::measure(path, deadline).bytes;
              });

    std::mutex lock;
    std::map<AppIdentity, std::int64_t> sizes;
    std::vector<std::thread> workers;
    std::size_t begin = 0;
    for (const std::size_t count : chunks) {
        // begin is copied because the loop advances it while earlier threads still run; what is
        // captured by reference outlives the join.
        workers.emplace_back([&, begin, count] {
            for (std::size_t i = begin; i < begin + count; ++i) {
                const ApplicationModel& application = *candidates[i];
                // Taken anew for each bundle, so a slow one does not use up the time of the next
                // in its chunk.
                const auto deadline = platform::monotonicNow() + perBundleDeadline;
                const std::int64_t bytes =
                    measureOne(platform::standardizePath(application.url.path()), deadline);
                // A result of 0 is not recorded, so the application keeps its 0 and stays a
                // candidate for a later call.
                if (bytes > 0) {
                    std::lock_guard guard(lock);
                    sizes[application.identity()] = bytes;
                }
            }
        });
        begin += count;
    }
    for (std::thread& worker : workers)
        worker.join();
    if (sizes.empty())
        return applications;

    std::vector<ApplicationModel> sized = applications;
    for (ApplicationModel& application : sized) {
        // Only the copy that was measured: another copy keeps the size it had.
        if (!isCandidate(application))
            continue;
        const auto found = sizes.find(application.identity());
        if (found != sizes.end())
            application.bundleSize = found->second;
    }
    return sized;
}

}  // namespace brivane
