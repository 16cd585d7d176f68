/*
 * Measures allocated sizes and walks folder trees on top of the platform's tree walk. The two
 * enumerate functions share one adapter that turns the visitor's answers into the platform's,
 * while legacyDirectorySize checks its root first and then has the platform add up the tree. Both
 * routes pass on the notice for unreadable folders and record how the walk ended, so a scan can
 * learn that a tree was not read to its end. The size functions answer 0 on failure instead of
 * throwing.
 */
#include "scan/file_size.h"

#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/folder_tree_walk.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_read_record.h"

namespace brivane {

namespace {

// A path with a NUL byte cannot reach the file system whole: its C string would name
// the shorter path before the NUL, so it names nothing here.
bool isUsablePath(std::string_view path) {
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

void traceLegacySkip(const std::string& path, std::string_view reason) {
    platform::emitTrace(platform::TraceLine("fileScanner.legacyDirectorySize.skip")
                            .add("path", path)
                            .add("reason", reason));
}

platform::FolderTreeWalkResult enumerateTree(
    const std::string& root, bool skipHiddenEntries, bool foldersOnly,
    const std::function<DirectoryTreeAction(const DirectoryTreeEntry&)>& visit) {
    platform::FolderTreeWalkOptions options;
    options.skipHidden = skipHiddenEntries;
    options.foldersOnly = foldersOnly;
    options.unreadable = unreadableFolderNotice();
    const platform::FolderTreeWalkResult walked =
        platform::walkFolderTree(root, options, [&](const platform::FolderTreeEntry& entry) {
            const std::string path(entry.path);
            switch (visit({path, entry.name, entry.status})) {
                case DirectoryTreeAction::proceed:
                    return platform::FolderTreeAction::proceed;
                case DirectoryTreeAction::skipDescendants:
                    return platform::FolderTreeAction::skipDescendants;
                // Leaves the switch for the return below it, so a value outside the three cases
                // would end the walk too.
                case DirectoryTreeAction::stop:
                    break;
            }
            return platform::FolderTreeAction::stop;
        });
    recordWalkEnd(walked.end);
    return walked;
}

}  // namespace

std::int64_t allocatedFileSize(const struct stat& status) {
    return platform::allocatedFileBytes(status);
}

// Uses lstat, so a symbolic link is measured as the link and not as its target. A result of 0 can
// mean an empty file, a missing one or an unusable path.
std::int64_t allocatedFileSize(const platform::FileURL& url) {
    struct stat status {};
    if (!isUsablePath(url.path()) || ::lstat(url.path().c_str(), &status) != 0)
        return 0;
    return allocatedFileSize(status);
}

// Follows links: a link to a folder counts as a folder here, and a dangling link does not.
bool directoryExists(std::string_view path) {
    const std::string expanded = platform::expandingTilde(path);
    struct stat status {};
    return isUsablePath(expanded) && ::stat(expanded.c_str(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

bool isSymbolicLink(std::string_view path) {
    const std::string expanded = platform::expandingTilde(path);
    struct stat status {};
    return isUsablePath(expanded) && ::lstat(expanded.c_str(), &status) == 0 &&
           S_ISLNK(status.st_mode);
}

platform::FolderTreeWalkResult enumerateDirectoryTree(
    const std::string& root, bool skipHiddenEntries,
    const std::function<DirectoryTreeAction(const DirectoryTreeEntry&)>& visit) {
    return enumerateTree(root, skipHiddenEntries, false, visit);
}

platform::FolderTreeWalkResult enumerateFolderTree(
    const std::string& root, bool skipHiddenEntries,
    const std::function<DirectoryTreeAction(const DirectoryTreeEntry&)>& visit) {
    return enumerateTree(root, skipHiddenEntries, true, visit);
}

// Progress gets the root before any check, so it is called even when the result is 0. A cancelled
// walk returns the bytes added up so far, not 0.
std::int64_t legacyDirectorySize(std::string_view path, const ScanProgress& progress,
                                 platform::FolderTreeWalkResult* read) {
    const auto start = platform::monotonicNow();
    const std::string expanded = platform::expandingTilde(path);
    platform::emitTrace(
        platform::TraceLine("fileScanner.legacyDirectorySize.begin").add("path", expanded));
    if (progress)
        progress(expanded);

    // Must be asked apart from directoryExists, which follows links and would let a link to a
    // folder through. On both early returns `read` is left as the caller set it.
    if (isSymbolicLink(expanded)) {
        traceLegacySkip(expanded, "symlink_root");
        return 0;
    }
    if (!directoryExists(expanded)) {
        traceLegacySkip(expanded, "missing_or_not_directory");
        return 0;
    }

    // Links are neither counted nor reported.
    std::int64_t count = 0;
    platform::FolderTreeMeasureOptions options;
    options.shouldStop = [] { return isCurrentScanCancelled(); };
    options.checkInterval = 1;
    options.walk.unreadable = unreadableFolderNotice();
    options.visited = [&](const platform::FolderTreeEntry& entry,
                          const platform::FolderTreeMeasurement&) {
        // An entry without a status cannot be recognised as a link, so it is counted and reported.
        if (entry.status != nullptr && S_ISLNK(entry.status->st_mode))
            return;
        ++count;
        if (progress)
            progress(std::string(entry.path));
    };
    const platform::FolderTreeMeasurement measured = platform::measureFolderTree(expanded, options);
    recordWalkEnd(measured.end);
    // Filled before the unreadable root is handled, so the caller can tell that 0 from the 0 of an
    // empty folder.
    if (read != nullptr)
        *read = measured;
    const std::int64_t total = measured.bytes;
    if (measured.end == platform::FolderTreeWalkEnd::rootUnreadable) {
        traceLegacySkip(expanded, "enumerator_nil");
        return 0;
    }
    // The finish line below is traced after a cancellation as well, with the same partial count
    // and total.
    if (measured.end == platform::FolderTreeWalkEnd::stopped)
        platform::emitTrace(platform::TraceLine("fileScanner.legacyDirectorySize.cancelled")
                                .add("count", count)
                                .add("total", total));
    platform::emitTrace(platform::TraceLine("fileScanner.legacyDirectorySize.finish")
                            .add("path", expanded)
                            .add("count", count)
                            .add("total", total)
                            .addDuration("elapsed", platform::secondsSince(start)));
    return total;
}

}  // namespace brivane
