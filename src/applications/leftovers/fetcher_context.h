// What every leftover fetcher of one run is handed: the knowledge base, the run's
// applications and lookups over them, the home folder, the Full Disk Access answer, the
// bundle identifiers in the Dock, the sizer of the second stage and the progress
// callback (called from several worker threads at once).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "applications/leftovers/resource_size_provider.h"
#include "applications/model/application_model.h"
#include "platform/core/file_url.h"
#include "platform/plist/plist_value.h"
#include "scan/knowledge_base.h"
#include "scan/scan_task.h"

namespace brivane {

struct FetcherContext {
    // Reads the home folder and the Dock's preferences; never fails.
    FetcherContext(const KnowledgeBase& kb, std::vector<ApplicationModel> installedApplications,
                   bool isFDAGranted,
                   std::shared_ptr<const ResourceSizeProvider> resourceSizeProvider,
                   ScanProgress progress);

    const KnowledgeBase* kb;  // shared with the caller, never null
    std::vector<ApplicationModel> installedApplications;
    platform::FileURL homeURL;
    ScanProgress progress;
    // By bundle identifier; a later application with the same one replaces an earlier.
    std::map<std::string, ApplicationModel> appsByBundleID;
    // Application group identifier to the bundle identifiers that declare it.
    std::map<std::string, std::set<std::string>> appGroupOwners;
    bool isFDAGranted = false;
    std::set<std::string> dockedBundleIDs;
    std::shared_ptr<const ResourceSizeProvider> resourceSizeProvider;

    // Calls `progress` when there is one.
    void report(const std::string& path) const;
};

// Whether the application may read the user's protected folders: the answer of the one
// Full Disk Access probe the whole application shares.
bool detectFullDiskAccess();

// The "tile-data" dictionaries of the tiles under "persistent-apps" and then
// "persistent-others" of the Dock's preferences at the path; none when the file cannot be
// read or is not a dictionary. Entries of any other shape are passed over.
std::optional<std::vector<platform::PlistValue>> readDockTileData(const std::string& path);

// The bundle identifiers of the tiles in ~/Library/Preferences/com.apple.dock.plist
// ("persistent-apps" and "persistent-others"); empty when it cannot be read.
std::set<std::string> loadDockedBundleIDs();

}  // namespace brivane
