/*
 * Measures one path at a time: a status request tells a regular file from a folder, and only a
 * folder is handed to the tree walk. sizeResources uses the same measure for each resource that
 * has no size yet and carries both the bytes and the mark for a partial result into its copy.
 */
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
    // lstat describes a link itself, so a link is neither a regular file nor a folder below and
    // ends with 0 bytes.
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
    // An empty check is not passed on, which leaves the option at its own default.
    if (isCancelled)
        options.shouldStop = isCancelled;
    options.deadline = deadline;
    const platform::FolderTreeMeasurement measured = platform::measureFolderTree(path, options);
    result.bytes = measured.bytes;
    result.entries = measured.entries;
    result.stoppedEarly = !measured.whole();
    return result;
}

std::vector<AppResource> MeasuringResourceSizeProvider::sizeResources(
    const std::vector<AppResource>& resources, const std::function<bool()>& isCancelled) const {
    std::vector<AppResource> sized;
    sized.reserve(resources.size());
    for (const AppResource& resource : resources) {
        AppResource copy = resource;
        if (copy.size <= 0) {
            // Started per resource, so each one gets the full time. The limit is a count of
            // seconds that may have a fraction: 0.5 becomes 500,000,000 nanoseconds.
            const auto deadline =
                platform::monotonicNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::duration<double>(perResourceDeadline));
            const ResourceSizeMeasurement measured =
                measure(platform::standardizePath(copy.url.path()), deadline, isCancelled);
            copy.size = measured.bytes;
            copy.isSizePartial = measured.stoppedEarly;
        }
        sized.push_back(std::move(copy));
    }
    return sized;
}

}  // namespace brivane
