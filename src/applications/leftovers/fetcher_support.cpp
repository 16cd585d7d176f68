#include "applications/leftovers/fetcher_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "applications/model/bundle_identifier_shape.h"
#include "platform/core/locations.h"
#include "scan/file_size.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

bool isStandardLibraryLocation(const std::string& path, const FetcherContext& context) {
    const std::string standard = platform::standardizePath(path);
    const std::string home = context.homeURL.path();
    const std::string userLibrary = platform::standardizePath(home + "/Library");
    const std::string systemLibrary = platform::systemPath("/Library");
    if (standard == home || standard == userLibrary || standard == systemLibrary)
        return true;
    const platform::FileURL url(standard);
    const std::string parent = url.deletingLastPathComponent().path();
    return (parent == userLibrary || parent == systemLibrary) &&
           isStandardLibraryFolderName(url.lastPathComponent());
}

std::optional<AppResource> resourceForExistingPath(const std::string& path, AppResource::Kind kind,
                                                   ApplicationGroupType groupType,
                                                   AppResource::Source source,
                                                   const std::string& ownerBundleID,
                                                   const FetcherContext& context) {
    // The entry itself: a link is listed (and later moved) as the link, even one that
    // leads nowhere, and a link to a folder is no folder to measure.
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 ||
        isStandardLibraryLocation(path, context))
        return std::nullopt;
    context.report(path);
    const bool isFolder = S_ISDIR(info.st_mode);
    platform::FileURL url(path, isFolder);
    const std::int64_t size = isFolder ? 0 : allocatedFileSize(info);
    return AppResource::make(std::move(url), kind, groupType, size, source, ownerBundleID);
}

std::vector<AppResource> makeResourcesForExistingPaths(
    const std::vector<std::string>& paths, AppResource::Kind kind, ApplicationGroupType groupType,
    AppResource::Source source, const std::string& ownerBundleID, const FetcherContext& context) {
    std::vector<AppResource> resources;
    for (const std::string& path : paths) {
        if (isCurrentScanCancelled())
            break;
        if (auto resource = resourceForExistingPath(platform::expandingTilde(path), kind, groupType,
                                                    source, ownerBundleID, context)) {
            resources.push_back(std::move(*resource));
        }
    }
    return resources;
}

std::vector<std::string> appNameCandidates(const ApplicationModel& application) {
    std::vector<std::string> names;
    if (!application.displayName.empty())
        names.push_back(application.displayName);
    if (!application.name.empty() && application.name != application.displayName)
        names.push_back(application.name);
    const std::string fileName = application.url.deletingPathExtension().lastPathComponent();
    if (!fileName.empty() && std::find(names.begin(), names.end(), fileName) == names.end())
        names.push_back(fileName);
    return names;
}

std::optional<std::string> bundleIDPath(const std::string& folder, const ApplicationModel& app,
                                        std::string_view suffix) {
    if (!hasReverseDNSShape(app.bundleID))
        return std::nullopt;
    return folder + "/" + app.bundleID + std::string(suffix);
}

bool isOwnedByUserAndNotALink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) &&
           info.st_uid == ::geteuid();
}

std::int64_t wholeMillisecondsSince(platform::MonotonicTime start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(platform::monotonicNow() - start)
        .count();
}

std::string homeRelative(const FetcherContext& context, std::string_view relative) {
    const std::string& home = context.homeURL.path();
    return (home == "/" ? std::string() : home) + std::string(relative);
}

}  // namespace brivane
