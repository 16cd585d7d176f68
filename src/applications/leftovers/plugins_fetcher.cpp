/*
 * Looks for an application's plug-in bundles by walking a fixed table of Library subfolders, each
 * under the home Library first and then under the machine's. Each directory listed there goes to
 * pluginMatches, which decides from the bundle's Info.plist, or from the folder name when no
 * dictionary can be read. A match is reported to the context and becomes a resource of the kind
 * its table row gives. Slow folders and slow runs leave a trace line.
 */
#include "applications/leftovers/plugins_fetcher.h"

#include <array>

#include "applications/inventory/directory_entries.h"
#include "applications/leftovers/fetcher_support.h"
#include "applications/model/bundle_identifier_shape.h"
#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/plist/plist.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

constexpr std::int64_t kSlowFolderMilliseconds = 50;
constexpr std::int64_t kSlowFetchMilliseconds = 80;
constexpr std::string_view kApplePrefix = "com.apple.";

struct PluginFolder {
    std::string_view subfolder;
    AppResource::Kind kind;
};

// The length is written by hand: with fewer than 12 rows the last ones would have an empty
// subfolder, and fetch would then test the directories of the Library folder itself as plug-ins.
constexpr std::array<PluginFolder, 12> kPluginFolders = {{
    {"Address Book Plug-Ins", AppResource::Kind::pluginEntry},
    {"Finder Plug-Ins", AppResource::Kind::pluginEntry},
    {"InputManagers", AppResource::Kind::pluginEntry},
    {"iTunes/iTunes Plug-ins", AppResource::Kind::pluginEntry},
    {"Mail/Bundles", AppResource::Kind::pluginEntry},
    {"QuickLook", AppResource::Kind::pluginEntry},
    {"QuickTime", AppResource::Kind::pluginEntry},
    {"ScriptingAdditions", AppResource::Kind::scriptingAddition},
    {"Services", AppResource::Kind::pluginEntry},
    {"Spotlight", AppResource::Kind::pluginEntry},
    {"Internet Plug-Ins", AppResource::Kind::pluginEntry},
    {"PreferencePanes", AppResource::Kind::prefPane},
}};

}  // namespace

bool PluginsFetcher::pluginMatches(const std::string& pluginPath,
                                   const ApplicationModel& application) {
    const std::string& id = application.bundleID;
    // A short or malformed identifier would claim other vendors' plug-ins.
    if (!hasReverseDNSShape(id))
        return false;
    platform::PlistValue info;
    // Stays false when the file can't be read or holds something other than a dictionary; only
    // then does the folder name decide.
    bool readable = false;
    try {
        info = platform::readPropertyListFile(pluginPath + "/Contents/Info.plist");
        readable = info.isDictionary();
    } catch (const Error&) {
    }
    if (readable) {
        const std::string identifier = info.stringForKey("CFBundleIdentifier").value_or("");
        // By prefix alone, an identifier "com.apple" would claim "com.apple.something", so this
        // test drops such a pair unless the application's own identifier has the Apple prefix. The
        // dot added to the id below lets "org.example.tool" take "org.example.tool.importer" but
        // not "org.example.toolbox".
        const bool crossesIntoApple =
            identifier.starts_with(kApplePrefix) && !id.starts_with(kApplePrefix);
        if (!crossesIntoApple && (identifier == id || identifier.starts_with(id + ".")))
            return true;
        // Reached also when the identifiers differ: a plug-in of another vendor still matches if
        // it names this application as its host, and here only the exact identifier counts.
        const auto host = info.stringForKey("NSPrincipalClass-HostBundleIdentifier");
        return host && *host == id;
    }
    // For example, "org.example.tool" gives the key "orgexampletool", which is found in
    // "Org_Example Tool.plugin" once that has become "orgexampletool.plugin". A key under the
    // minimum length never matches, since a short one would turn up in unrelated names.
    std::string name = platform::FileURL(pluginPath).lastPathComponent();
    std::erase_if(name, [](char c) { return c == '_' || c == ' '; });
    std::string key = id;
    std::erase(key, '.');
    key = platform::lowercased(key);
    return key.size() >= kMinimumMatchKeyLength &&
           platform::lowercased(name).find(key) != std::string::npos;
}

std::vector<AppResource> PluginsFetcher::fetch(const ApplicationModel& application,
                                               const FetcherContext& context) const {
    const platform::MonotonicTime start = platform::monotonicNow();
    const std::string systemLibrary = platform::systemPath("/Library");
    std::int64_t considered = 0;
    std::int64_t roots = 0;
    std::vector<AppResource> resources;
    for (const PluginFolder& row : kPluginFolders) {
        for (const std::string& base : {homeRelative(context, "/Library"), systemLibrary}) {
            const std::string folder = base + "/" + std::string(row.subfolder);
            const platform::MonotonicTime folderStart = platform::monotonicNow();
            const std::vector<DirectoryEntry> entries = listDirectoryEntries(folder);
            for (const DirectoryEntry& entry : entries) {
                if (!entry.isDirectory)
                    continue;
                ++considered;
                if (!pluginMatches(entry.path, application))
                    continue;
                context.report(entry.path);
                AppResource resource = AppResource::make(
                    platform::FileURL(entry.path, true), row.kind, ApplicationGroupType::other, 0,
                    AppResource::Source::bundleIDMatch(), application.bundleID);
                // The prefixes in pathRequiresPrivilege cover only a few folders of the machine's
                // Library, so a plug-in in "/Library/QuickLook", say, gets its mark here. The `||`
                // keeps a mark that make has already set.
                resource.requiresPrivilege = resource.requiresPrivilege || base == systemLibrary;
                resources.push_back(std::move(resource));
            }
            if (const std::int64_t ms = wholeMillisecondsSince(folderStart);
                ms > kSlowFolderMilliseconds) {
                platform::emitTrace(platform::TraceLine("apps.plugins.slowRoot")
                                        .add("bundleID", application.bundleID)
                                        .add("dir", folder)
                                        .add("plugins", entries.size())
                                        .add("elapsed", std::to_string(ms) + "ms"));
            }
            ++roots;
        }
    }
    if (const std::int64_t ms = wholeMillisecondsSince(start); ms > kSlowFetchMilliseconds) {
        platform::emitTrace(platform::TraceLine("apps.plugins.summary")
                                .add("bundleID", application.bundleID)
                                .add("rootsScanned", roots)
                                .add("considered", considered)
                                .add("matched", resources.size())
                                .add("elapsed", std::to_string(ms) + "ms"));
    }
    return resources;
}

}  // namespace brivane
