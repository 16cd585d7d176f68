/*
 * Finds the JetBrains tools that Toolbox installed by walking its folders from tool to channel to
 * build. Each build that contains an application bundle becomes one record, with Info.plist
 * supplying the names and versions and folder names filling the gaps. The tool name and version
 * then lead to the settings, cache, log and preference items in the user's Library, which are
 * attached to the record. Cancellation ends the walk and keeps the records made so far.
 */
#include "applications/vendors/jetbrains_toolbox_application_loader.h"

#include "applications/inventory/directory_entries.h"
#include "applications/model/bundle_identifier_shape.h"
#include "applications/vendors/vendor_loader_support.h"
#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/text.h"
#include "scan/file_size.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

// "2024.1.2" -> "2024.1"; a version of fewer than two pieces stays as it is.
std::string majorMinorVersion(const std::string& version) {
    const std::vector<std::string> pieces = platform::splitNonEmpty(version, '.');
    if (pieces.size() < 2)
        return version;
    return pieces[0] + "." + pieces[1];
}

// Takes the first match in listing order. The suffix test is case-sensitive, and a build folder
// without such an entry gives no record.
std::optional<std::string> firstAppBundle(const std::string& buildFolder) {
    for (const DirectoryEntry& entry : listDirectoryEntries(buildFolder)) {
        if (entry.name.ends_with(".app"))
            return entry.path;
    }
    return std::nullopt;
}

std::vector<AppResource> toolResources(const std::string& tool, const std::string& version,
                                       const std::string& bundleID,
                                       const ApplicationLoader::Progress& progress) {
    std::vector<AppResource> resources;
    // The version comes from the build's Info.plist: the folder it names must be a
    // direct child of JetBrains' own.
    const std::string configName = tool + majorMinorVersion(version);
    // Tool "IDEA-U" with version "2024.1.2" gives "IDEA-U2024.1". A name that is not a plain item
    // name could lead out of the JetBrains folders, so the record then gets no resources at all,
    // not even the preference file.
    if (!isPlainItemName(configName))
        return resources;
    // The first three folders depend on the version. The preference file is named by the tool
    // alone, so several builds of one tool can each list the same file.
    const struct {
        std::string path;
        AppResource::Kind kind;
        ApplicationGroupType groupType;
    } locations[] = {
        {platform::homePath("Library/Application Support/JetBrains/" + configName),
         AppResource::Kind::applicationSupport, ApplicationGroupType::applicationSupportUser},
        {platform::homePath("Library/Caches/JetBrains/" + configName), AppResource::Kind::cache,
         ApplicationGroupType::cachesUser},
        {platform::homePath("Library/Logs/JetBrains/" + configName), AppResource::Kind::log,
         ApplicationGroupType::logsUser},
        {platform::homePath("Library/Preferences/com.jetbrains." + platform::lowercased(tool) +
                            ".plist"),
         AppResource::Kind::preference, ApplicationGroupType::preferencesUser},
    };
    for (const auto& location : locations) {
        const std::string path = platform::expandingTilde(location.path);
        // These are candidate places, and a tool need not have created them all; only existing
        // ones are reported and attached.
        if (!platform::itemExists(path))
            continue;
        if (progress)
            progress(path);
        const bool isFolder = platform::folderExists(path);
        platform::FileURL url(path, isFolder);
        // Folders enter with size 0; only a plain file is measured here. This must come before the
        // address is moved into the resource below.
        const std::int64_t size = isFolder ? 0 : allocatedFileSize(url);
        resources.push_back(AppResource::make(
            std::move(url), location.kind, location.groupType, size,
            AppResource::Source::vendorLoader(AppResource::VendorKind::jetBrainsToolbox),
            bundleID));
    }
    return resources;
}

std::optional<ApplicationModel> buildRecord(const std::string& tool, const DirectoryEntry& build,
                                            const ApplicationLoader::Progress& progress) {
    const auto app = firstAppBundle(build.path);
    // Tested before progress is reported, so a build folder without an application is passed over
    // silently.
    if (!app)
        return std::nullopt;
    if (progress)
        progress(*app);
    const auto info = readPropertyListDictionary(*app + "/Contents/Info.plist");
    // Without an identifier in Info.plist, tool "IDEA-U" gets "com.jetbrains.toolbox.idea-u".
    const std::string bundleID =
        stringMember(info, "CFBundleIdentifier")
            .value_or("com.jetbrains.toolbox." + platform::lowercased(tool));
    const std::string display = stringMember(info, "CFBundleDisplayName")
                                    .value_or(stringMember(info, "CFBundleName").value_or(tool));
    // The build folder's name stands in for a missing version. Whichever is chosen also appears in
    // the display name and decides which settings folders are looked up.
    const std::string version =
        stringMember(info, "CFBundleShortVersionString").value_or(build.name);

    ApplicationModel model = vendorApplicationModel(bundleID, *app);
    model.name = tool;
    model.displayName = display + " (" + version + ")";
    model.shortVersion = version;
    model.buildVersion = stringMember(info, "CFBundleVersion");
    model.minOSVersion = stringMember(info, "LSMinimumSystemVersion");
    model.vendor = "JetBrains";
    model.isCodesigned = true;
    // Date and size are taken from the build folder and not from the bundle inside it, so items
    // beside the bundle belong to the install too.
    model.lastUsedDate = installFolderDate(build.path);
    model.bundleSize = installFolderSize(build.path);
    model.resources = toolResources(tool, version, bundleID, progress);
    return model;
}

}  // namespace

std::vector<ApplicationModel> JetBrainsToolboxApplicationLoader::loadApplications(
    const Progress& progress) const {
    const std::string apps =
        platform::homePath("Library/Application Support/JetBrains/Toolbox/apps");
    // Without this folder there are no Toolbox installs to list, which is an ordinary case and not
    // an error.
    if (!platform::itemExists(apps))
        return {};
    std::vector<ApplicationModel> models;
    for (const DirectoryEntry& tool : listDirectoryEntries(apps)) {
        if (isCurrentScanCancelled())
            break;
        if (!tool.isDirectory)
            continue;
        for (const DirectoryEntry& channel : listDirectoryEntries(tool.path)) {
            // A break leaves only its own loop. The enclosing loops make the same test before
            // their next entry, so a cancelled scan unwinds level by level to the return below.
            if (isCurrentScanCancelled())
                break;
            // Only folders named like "ch-0" are channels; anything else beside them is ignored.
            if (!channel.isDirectory || !channel.name.starts_with("ch-"))
                continue;
            for (const DirectoryEntry& build : listDirectoryEntries(channel.path)) {
                if (isCurrentScanCancelled())
                    break;
                if (!build.isDirectory)
                    continue;
                // Builds are not merged: two builds of one tool that both hold an application give
                // two records.
                if (auto model = buildRecord(tool.name, build, progress))
                    models.push_back(std::move(*model));
            }
        }
    }
    return models;
}

}  // namespace brivane
