/*
 * Both public `measure` overloads first get a descriptor for the folder, one from an entry already
 * held and one by opening a path, then pass it to `measureOpen`. The walk there runs under a
 * deadline and a depth limit, and the way it ends decides between totals and a sentence saying why
 * there are none. Partial totals of a walk that ended early are dropped, so a caller never sees
 * them.
 */
#include "helper/apps/apps_directory_measurement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/core/clock.h"
#include "platform/core/errno_text.h"
#include "platform/fs/folder_tree_walk.h"
#include "platform/fs/no_follow_folder.h"

namespace brivane {

namespace {

// How many entries pass between two looks at the clock.
constexpr int kClockInterval = 64;

AppsDirectoryMeasurementResult failure(std::string description) {
    return AppsDirectoryMeasurementResult{std::nullopt, std::move(description)};
}

}  // namespace

AppsDirectoryMeasurementResult AppsDirectoryMeasurer::measure(const platform::HeldEntry& folder,
                                                              const std::string& path) const {
    // Tested before the open, so a held entry that is no folder gets the ENOTDIR text without an
    // attempt to open it.
    if (!S_ISDIR(folder.status().st_mode))
        return failure("Cannot open the folder " + path + ": " + platform::errnoText(ENOTDIR));
    // The held entry itself, opened for reading: "." of it is that folder, whatever
    // now lies at its path.
    const platform::UniqueFd root(
        ::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return failure("Cannot open the folder " + path + ": " + platform::errnoText(errno));
    // `measureOpen` only borrows the number: `root` owns the descriptor and has to outlive the
    // walk.
    return measureOpen(root.get(), path);
}

AppsDirectoryMeasurementResult AppsDirectoryMeasurer::measure(
    const std::string& resolvedPath) const {
    // Declared outside the try block because the descriptor must stay open for the walk that
    // follows it.
    platform::UniqueFd root;
    try {
        root = platform::NoFollowFolder::open(resolvedPath).releaseDescriptor();
    } catch (const platform::NoFollowError& error) {
        return failure("Cannot open the folder " + resolvedPath + ": " +
                       platform::errnoText(error.errorNumber()));
    }
    return measureOpen(root.get(), resolvedPath);
}

AppsDirectoryMeasurementResult AppsDirectoryMeasurer::measureOpen(
    int folder, const std::string& resolvedPath) const {
    // The limit counts from here, so the time spent opening the folder is not part of it.
    const auto deadline = platform::monotonicNow() + timeLimit;
    platform::FolderTreeMeasureOptions options;
    options.allocatedSize = true;
    options.checkInterval = kClockInterval;
    options.shouldStop = [&] { return platform::monotonicNow() >= deadline; };
    options.maxDepth = maxDepth;
    // What is mounted inside (a bind mount of root's home, another disk) is not this
    // folder's content.
    options.walk.sameDevice = true;
    options.walk.sameMount = true;
    const platform::FolderTreeMeasurement measured =
        platform::measureFolderTree(folder, resolvedPath, options);
    switch (measured.end) {
        case platform::FolderTreeWalkEnd::complete:
            return AppsDirectoryMeasurementResult{
                AppsDirectoryMeasurement{measured.bytes, measured.files}, {}};
        case platform::FolderTreeWalkEnd::rootUnreadable:
            return failure("Cannot read the folder " + resolvedPath + ".");
        case platform::FolderTreeWalkEnd::outOfDescriptors:
            return failure("Measuring " + resolvedPath +
                           " ran out of open files before it could finish.");
        case platform::FolderTreeWalkEnd::stopped:
        case platform::FolderTreeWalkEnd::pastDeadline:
            break;
    }
    // Depth is told by a flag, not by an end value with its own case, so it has to be asked before
    // the time message, which serves the stops that remain.
    if (measured.tooDeep) {
        return failure("The folder " + resolvedPath + " is nested deeper than " +
                       std::to_string(maxDepth) + " levels.");
    }
    return failure("Measuring " + resolvedPath + " took longer than " +
                   std::to_string(timeLimit.count()) + " ms.");
}

}  // namespace brivane
