#include "applications/leftovers/library_paths_fetcher.h"

#include <array>

#include "applications/leftovers/fetcher_support.h"
#include "applications/model/bundle_identifier_shape.h"
#include "platform/core/clock.h"
#include "platform/core/trace.h"
#include "platform/fs/directory_listing.h"

namespace brivane {

namespace {

constexpr std::int64_t kSlowMilliseconds = 50;

struct Subfolder {
    std::string_view name;
    AppResource::Kind kind;
    ApplicationGroupType groupType;
};

constexpr std::array<Subfolder, 11> kSubfolders = {{
    {"Application Scripts", AppResource::Kind::other, ApplicationGroupType::other},
    {"WebKit", AppResource::Kind::container, ApplicationGroupType::containersUser},
    {"Internet Plug-Ins", AppResource::Kind::pluginEntry, ApplicationGroupType::other},
    {"Group Containers", AppResource::Kind::groupContainer,
     ApplicationGroupType::groupContainersUser},
    {"Saved Searches", AppResource::Kind::other, ApplicationGroupType::other},
    {"PreferencePanes", AppResource::Kind::prefPane, ApplicationGroupType::other},
    {"Mail", AppResource::Kind::other, ApplicationGroupType::other},
    {"Calendars", AppResource::Kind::other, ApplicationGroupType::other},
    {"Metadata", AppResource::Kind::cache, ApplicationGroupType::cachesUser},
    {"HTTPStorages", AppResource::Kind::cache, ApplicationGroupType::cachesUser},
    {"Containers", AppResource::Kind::container, ApplicationGroupType::containersUser},
}};

}  // namespace

std::vector<AppResource> LibraryPathsFetcher::fetch(const ApplicationModel& application,
                                                    const FetcherContext& context) const {
    const platform::MonotonicTime start = platform::monotonicNow();
    const std::string library = homeRelative(context, "/Library");
    std::int64_t probes = 0;
    std::vector<AppResource> resources;
    for (const Subfolder& subfolder : kSubfolders) {
        const auto path = bundleIDPath(library + "/" + std::string(subfolder.name), application);
        if (!path || context.kb->isProtectedPath(*path))
            continue;
        ++probes;
        if (auto resource = resourceForExistingPath(*path, subfolder.kind, subfolder.groupType,
                                                    AppResource::Source::bundleIDMatch(),
                                                    application.bundleID, context)) {
            resources.push_back(std::move(*resource));
        }
    }
    for (const std::string& name : appNameCandidates(application)) {
        const auto path = childPath(library, name);
        // Names such as "Caches" or "Keychains" are the Library's own folders.
        if (!path || context.kb->isProtectedPath(*path) || isStandardLibraryFolderName(name))
            continue;
        ++probes;
        if (auto resource = resourceForExistingPath(*path, AppResource::Kind::applicationSupport,
                                                    ApplicationGroupType::applicationSupportUser,
                                                    AppResource::Source::fts(),
                                                    application.bundleID, context)) {
            resources.push_back(std::move(*resource));
            break;
        }
    }
    const auto elapsed = wholeMillisecondsSince(start);
    if (elapsed > kSlowMilliseconds) {
        platform::emitTrace(platform::TraceLine("apps.libraryPaths.slow")
                                .add("bundleID", application.bundleID)
                                .add("probes", probes)
                                .add("hit", resources.size())
                                .add("elapsed", std::to_string(elapsed) + "ms"));
    }
    return resources;
}

}  // namespace brivane
