#include "applications/leftovers/launch_agents_fetcher.h"

#include "applications/inventory/directory_entries.h"
#include "applications/leftovers/fetcher_support.h"
#include "applications/model/bundle_identifier_shape.h"
#include "platform/core/locations.h"
#include "platform/plist/plist.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

constexpr std::string_view kApplePrefix = "com.apple.";

struct LaunchRoot {
    std::string folder;
    AppResource::Kind kind;
    ApplicationGroupType groupType;
};

bool runsFrom(std::string_view program, const std::string& bundlePath) {
    return program == bundlePath ||
           (program.starts_with(bundlePath) && program.size() > bundlePath.size() &&
            program[bundlePath.size()] == '/');
}

// A label names the application only through an identifier of two or more labels, and
// never across into the platform vendor's own labels.
bool labelMatches(const std::string& label, const std::string& bundleID) {
    if (!hasReverseDNSShape(bundleID))
        return false;
    if (label.starts_with(kApplePrefix) && !bundleID.starts_with(kApplePrefix))
        return false;
    return label == bundleID || label.starts_with(bundleID + ".");
}

}  // namespace

bool LaunchAgentsFetcher::plistMatches(const std::string& plistPath,
                                       const ApplicationModel& application,
                                       const std::string& bundlePath) {
    platform::PlistValue plist;
    try {
        plist = platform::readPropertyListFile(plistPath);
    } catch (const Error&) {
        return false;
    }
    if (!plist.isDictionary())
        return false;
    if (const auto label = plist.stringForKey("Label");
        label && labelMatches(*label, application.bundleID))
        return true;
    if (const platform::PlistArray* arguments = plist.arrayForKey("ProgramArguments");
        arguments != nullptr && !arguments->empty() &&
        std::all_of(arguments->begin(), arguments->end(),
                    [](const platform::PlistValue& value) { return value.isString(); }) &&
        runsFrom(arguments->front().string(), bundlePath)) {
        return true;
    }
    const auto program = plist.stringForKey("Program");
    return program && runsFrom(*program, bundlePath);
}

std::vector<AppResource> LaunchAgentsFetcher::fetch(const ApplicationModel& application,
                                                    const FetcherContext& context) const {
    const LaunchRoot roots[] = {
        {homeRelative(context, "/Library/LaunchAgents"), AppResource::Kind::launchAgent,
         ApplicationGroupType::userLaunchAgent},
        {platform::systemPath("/Library/LaunchAgents"), AppResource::Kind::launchAgent,
         ApplicationGroupType::systemLaunchAgent},
        {platform::systemPath("/Library/LaunchDaemons"), AppResource::Kind::launchDaemon,
         ApplicationGroupType::systemLaunchDaemon},
    };
    const std::string& bundlePath = application.url.path();
    std::vector<AppResource> resources;
    for (const LaunchRoot& root : roots) {
        for (const DirectoryEntry& entry : listDirectoryEntries(root.folder)) {
            if (entry.isDirectory || !entry.name.ends_with(".plist"))
                continue;
            if (!plistMatches(entry.path, application, bundlePath))
                continue;
            // Zero for a link, anything not a regular file, and an empty file.
            const platform::FileURL url(entry.path);
            const std::int64_t size = allocatedFileSize(url);
            if (size == 0)
                continue;
            context.report(entry.path);
            resources.push_back(AppResource::make(url, root.kind, root.groupType, size,
                                                  AppResource::Source::bundleIDMatch(),
                                                  application.bundleID));
        }
    }
    return resources;
}

}  // namespace brivane
