#include "applications/engine/measuring_resource_size_provider.h"

#include <sys/stat.h>

#include <chrono>

#include "platform/fs/folder_tree_walk.h"

namespace brivane {

ResourceSizeMeasurement MeasuringResourceSizeProvider::measure(
    const std::string& path, std::optional<platform::MonotonicTime> deadline,
    const CancellationCheck& isCancelled) {
    ResourceSizeMeasurement result;
    struct stat status {};
    if (path.empty() || ::lstat(path.c_str(), &status) != 0)
        return result;
    if (S_ISREG(status.st_mode))
        return {static_cast<std::int64_t>(status.st_size), false, 1};
    if (!S_ISDIR(status.st_mode))
        return result;

    platform::FolderTreeMeasureOptions options;
    // A folder mounted inside belongs to another volume, not to the application.
    options.walk.sameDevice = true;
    options.allocatedSize = true;
    // A clock read and a flag beside a status request per entry cost little.
    options.checkInterval = 1;
    options.shouldStop = [&] {
        if (isCancelled && isCancelled())
            return true;
        return deadline && platform::monotonicNow() >= *deadline;
    };
    const platform::FolderTreeMeasurement measured = platform::measureFolderTree(path, options);
    result.bytes = measured.bytes;
    result.entries = measured.entries;
    result.stoppedEarly = measured.end == platform::FolderTreeWalkEnd::stopped ||
                          measured.end == platform::FolderTreeWalkEnd::outOfDescriptors;
    return result;
}

std::vector<AppResource> MeasuringResourceSizeProvider::sizeResources(
    const std::vector<AppResource>& resources, const std::function<bool()>& isCancelled) const {
    std::vector<AppResource> sized;
    sized.reserve(resources.size());
    for (const AppResource& resource : resources) {
        AppResource copy = resource;
        if (copy.size <= 0) {
            const auto deadline =
                platform::monotonicNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::duration<double>(perResourceDeadline));
            copy.size =
                measure(platform::standardizePath(copy.url.path()), deadline, isCancelled).bytes;
        }
        sized.push_back(std::move(copy));
    }
    return sized;
}

}  // namespace brivane
