/*
 * Matches crash reports to an application by the process name that opens the report's file name.
 * fetch first gathers matching paths and sizes from the home and the system report folders, then
 * builds the resources from them. Cancelling stops the gathering, but reports found by then are
 * still returned.
 */
#include "applications/leftovers/crash_logs_fetcher.h"

#include <algorithm>

#include "applications/inventory/directory_entries.h"
#include "applications/leftovers/fetcher_support.h"
#include "platform/core/locations.h"
#include "platform/text/text.h"
#include "scan/file_size.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_exclusions.h"

namespace brivane {

namespace {

// Seen as the system sees the path below the system root.
bool isMachineWide(const std::string& path) {
    // A home path such as "/Users/me/Library/Logs" does not start with "/Library/" and is not
    // machine-wide; neither is a path for which no relative form exists.
    const auto seen = systemRootRelativePath(path);
    return seen && seen->starts_with("/Library/");
}

}  // namespace

bool CrashLogsFetcher::shouldFetch(const ApplicationModel&, const FetcherContext& context) const {
    return context.isFDAGranted;
}

std::vector<AppResource> CrashLogsFetcher::fetch(const ApplicationModel& application,
                                                 const FetcherContext& context) const {
    std::vector<std::string> names;
    // The bundle's file name can differ from the application's name, so a report may match either.
    for (const std::string& name :
         {application.name, application.url.deletingPathExtension().lastPathComponent()}) {
        if (!name.empty())
            names.push_back(name);
    }
    std::vector<std::pair<std::string, std::int64_t>> found;
    for (const std::string& root : {homeRelative(context, "/Library/Logs/DiagnosticReports"),
                                    platform::systemPath("/Library/Logs/DiagnosticReports")}) {
        if (isCurrentScanCancelled())
            break;
        for (const DirectoryEntry& entry : listDirectoryEntries(root)) {
            // Tested in both loops, since a break here leaves only the inner one.
            if (isCurrentScanCancelled())
                break;
            if (entry.isDirectory ||
                !(entry.name.ends_with(".crash") || entry.name.ends_with(".ips"))) {
                continue;
            }
            // "Foo_1_host.crash" gives "Foo". The first piece has to equal a name in full, so "Foo
            // Helper_1.crash" is not taken for "Foo".
            const std::vector<std::string> pieces = platform::splitNonEmpty(entry.name, '_');
            const std::string process = pieces.empty() ? entry.name : pieces.front();
            if (std::find(names.begin(), names.end(), process) == names.end())
                continue;
            const std::int64_t size = allocatedFileSize(platform::FileURL(entry.path));
            // Reports with no measured size are neither returned nor reported to the context.
            if (size <= 0)
                continue;
            found.emplace_back(entry.path, size);
            context.report(entry.path);
        }
    }
    std::vector<AppResource> resources;
    for (const auto& [path, size] : found) {
        const bool machineWide = isMachineWide(path);
        AppResource resource = AppResource::make(
            platform::FileURL(path), AppResource::Kind::crashLog,
            machineWide ? ApplicationGroupType::logsSystem : ApplicationGroupType::logsUser, size,
            AppResource::Source::bundleIDMatch(), application.bundleID);
        // Adds the need for privilege to machine-wide reports and keeps it where AppResource::make
        // has already set it.
        resource.requiresPrivilege = resource.requiresPrivilege || machineWide;
        resources.push_back(std::move(resource));
    }
    return resources;
}

}  // namespace brivane
