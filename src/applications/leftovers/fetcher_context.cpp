/*
 * Prepares the data shared by the fetchers of one run, so that they can look up applications,
 * group owners and docked identifiers without recomputing them. The constructor fills the lookups
 * once, and fetchers then receive the context as const. Both the preload of docked identifiers and
 * the Dock fetcher go through readDockTileData, which tells an unreadable file (no value) from one
 * without usable tiles (an empty list).
 */
#include "applications/leftovers/fetcher_context.h"

#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/plist/plist.h"
#include "scan/permission_manager.h"

namespace brivane {

namespace {

// Relative to the home folder. DockIconFetcher spells out the same path for itself, so the two
// must change together.
constexpr std::string_view kDockPreferences = "Library/Preferences/com.apple.dock.plist";

}  // namespace

// The knowledge base is kept as a pointer to the caller's object and must outlive the context.
FetcherContext::FetcherContext(const KnowledgeBase& kb,
                               std::vector<ApplicationModel> installedApplications,
                               bool isFDAGranted,
                               std::shared_ptr<const ResourceSizeProvider> resourceSizeProvider,
                               ScanProgress progress)
    : kb(&kb),
      installedApplications(std::move(installedApplications)),
      homeURL(platform::homeDirectory(), true),
      progress(std::move(progress)),
      isFDAGranted(isFDAGranted),
      dockedBundleIDs(loadDockedBundleIDs()),
      resourceSizeProvider(std::move(resourceSizeProvider)) {
    // The parameter of the same name has been moved from by now, so the loop has to go through
    // this-> to reach the filled member.
    for (const ApplicationModel& application : this->installedApplications) {
        appsByBundleID.insert_or_assign(application.bundleID, application);
        for (const std::string& group : application.securityApplicationGroupIdentifiers)
            appGroupOwners[group].insert(application.bundleID);
    }
}

void FetcherContext::report(const std::string& path) const {
    if (progress)
        progress(path);
}

bool detectFullDiskAccess() {
    // A probe of its own, not the shared main-thread instance: callers are workers.
    PermissionManager probe;
    const bool granted = probe.hasFullDiskAccess();
    platform::emitTrace(platform::TraceLine("apps.fda.detect")
                            .add("granted", granted)
                            .add("probe", "permissionManager"));
    return granted;
}

std::optional<std::vector<platform::PlistValue>> readDockTileData(const std::string& path) {
    platform::PlistValue dock;
    // A missing or malformed file arrives here as an Error and becomes "no value", so callers need
    // no handler of their own.
    try {
        dock = platform::readPropertyListFile(path);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!dock.isDictionary())
        return std::nullopt;
    std::vector<platform::PlistValue> tiles;
    for (const char* key : {"persistent-apps", "persistent-others"}) {
        const platform::PlistArray* entries = dock.arrayForKey(key);
        // An absent list is not a failure; the other one is still read.
        if (entries == nullptr)
            continue;
        for (const platform::PlistValue& tile : *entries) {
            if (const platform::PlistValue* data = tile.find("tile-data");
                data != nullptr && data->isDictionary()) {
                // Copied, because the tile belongs to the local `dock`, which is gone once the
                // function returns.
                tiles.push_back(*data);
            }
        }
    }
    return tiles;
}

std::set<std::string> loadDockedBundleIDs() {
    const auto tiles = readDockTileData(platform::homePath(kDockPreferences));
    if (!tiles)
        return {};
    std::set<std::string> identifiers;
    for (const platform::PlistValue& data : *tiles) {
        // Tiles without an identifier, or with an empty one, add nothing; otherwise an application
        // with an empty bundle identifier would count as docked.
        if (auto identifier = data.stringForKey("bundle-identifier");
            identifier && !identifier->empty()) {
            identifiers.insert(std::move(*identifier));
        }
    }
    platform::emitTrace(
        platform::TraceLine("apps.dock.preload").add("dockedBundleIDs", identifiers.size()));
    return identifiers;
}

}  // namespace brivane
