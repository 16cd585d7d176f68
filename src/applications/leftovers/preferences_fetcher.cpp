/*
 * Collects the preference files that belong to a bundle identifier: the main file in the home
 * Library, the matching files in its ByHost folder and, for a sandboxed application, the copy
 * inside its container. Each path goes through one helper, which adds a resource only when the
 * lookup returns one. Paths are joined directly from the identifier, so its shape is tested before
 * anything else.
 */
#include "applications/leftovers/preferences_fetcher.h"

#include "applications/inventory/directory_entries.h"
#include "applications/leftovers/fetcher_support.h"
#include "applications/model/bundle_identifier_shape.h"

namespace brivane {

std::vector<AppResource> PreferencesFetcher::fetch(const ApplicationModel& application,
                                                   const FetcherContext& context) const {
    if (!hasReverseDNSShape(application.bundleID))
        return {};
    const std::string& id = application.bundleID;
    const std::string preferences = homeRelative(context, "/Library/Preferences");
    const auto add = [&](std::vector<AppResource>& resources, const std::string& path,
                         ApplicationGroupType group) {
        if (auto resource =
                resourceForExistingPath(path, AppResource::Kind::preference, group,
                                        AppResource::Source::bundleIDMatch(), id, context)) {
            resources.push_back(std::move(*resource));
        }
    };
    std::vector<AppResource> resources;
    add(resources, preferences + "/" + id + ".plist", ApplicationGroupType::preferencesUser);
    for (const DirectoryEntry& entry : listDirectoryEntries(preferences + "/ByHost")) {
        // The dot after the identifier matters: "org.example.tool" takes
        // "org.example.tool.1234.plist" but leaves "org.example.toolbox.1234.plist" to its own
        // application.
        if (entry.name.starts_with(id + ".") && entry.name.ends_with(".plist"))
            add(resources, entry.path, ApplicationGroupType::preferencesByHost);
    }
    if (application.isSandboxed) {
        add(resources,
            homeRelative(context, "/Library/Containers/") + id + "/Data/Library/Preferences/" + id +
                ".plist",
            ApplicationGroupType::preferencesUser);
    }
    return resources;
}

}  // namespace brivane
