#include "applications/leftovers/plugin_resources_fetcher.h"

#include <algorithm>

#include "applications/leftovers/fetcher_support.h"
#include "applications/model/bundle_identifier_shape.h"
#include "platform/plist/plist.h"

namespace brivane {

namespace {

bool isPlugin(const AppResource& resource) {
    return resource.kind == AppResource::Kind::pluginEntry ||
           resource.kind == AppResource::Kind::audioPlugin;
}

// The plug-in's own identifier when its Info.plist has one of the reverse-DNS shape, its
// file name when it has none; none for an identifier of any other shape.
std::optional<std::string> pluginIdentifier(const platform::FileURL& plugin) {
    try {
        const platform::PlistValue info =
            platform::readPropertyListFile(plugin.path() + "/Contents/Info.plist");
        if (const auto identifier =
                info.isDictionary() ? info.stringForKey("CFBundleIdentifier") : std::nullopt) {
            if (!hasReverseDNSShape(*identifier))
                return std::nullopt;
            return identifier;
        }
    } catch (const Error&) {
    }
    std::string name = plugin.deletingPathExtension().lastPathComponent();
    if (!isPlainItemName(name))
        return std::nullopt;
    return name;
}

}  // namespace

bool PluginResourcesFetcher::shouldFetch(const ApplicationModel& application,
                                         const FetcherContext&) const {
    return std::any_of(application.resources.begin(), application.resources.end(), isPlugin);
}

std::vector<AppResource> PluginResourcesFetcher::fetch(const ApplicationModel& application,
                                                       const FetcherContext& context) const {
    const std::string library = homeRelative(context, "/Library");
    std::vector<AppResource> resources;
    for (const AppResource& plugin : application.resources) {
        if (!isPlugin(plugin))
            continue;
        const auto identifier = pluginIdentifier(plugin.url);
        if (!identifier || identifier->empty())
            continue;
        const struct {
            std::string path;
            AppResource::Kind kind;
            ApplicationGroupType groupType;
        } locations[] = {
            {library + "/Caches/" + *identifier, AppResource::Kind::cache,
             ApplicationGroupType::cachesUser},
            {library + "/Preferences/" + *identifier + ".plist", AppResource::Kind::preference,
             ApplicationGroupType::preferencesUser},
            {library + "/Logs/" + *identifier, AppResource::Kind::log,
             ApplicationGroupType::logsUser},
            {library + "/HTTPStorages/" + *identifier, AppResource::Kind::cache,
             ApplicationGroupType::cachesUser},
        };
        for (const auto& location : locations) {
            if (context.kb->isProtectedPath(location.path))
                continue;
            if (auto resource = resourceForExistingPath(
                    location.path, location.kind, location.groupType,
                    AppResource::Source::bundleIDMatch(), application.bundleID, context)) {
                resources.push_back(std::move(*resource));
            }
        }
    }
    return resources;
}

}  // namespace brivane
