// Big files not used for a long time, each sorted into the first size-and-age tier it
// meets. "Used" is the access date where the system keeps one, else the modification
// date, else the creation date.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clutter/model/clutter_cancellation_token.h"
#include "clutter/model/clutter_scan_scope.h"
#include "clutter/model/file_status.h"
#include "platform/fs/folder_walk_result.h"
#include "scan/scan_task.h"

namespace brivane {

struct LAOFTier {
    std::string name;
    std::string category;
    std::int64_t minSize = 0;  // bytes on disk, inclusive
    double minAge = 0;         // seconds since the reference date, inclusive
    bool isDefaultSelected = false;
    // Lower-case extensions the tier is limited to; an empty set matches nothing.
    std::optional<std::set<std::string>> onlyExtensions;

    // Very large old files, large old files, installer artifacts.
    static const std::vector<LAOFTier>& defaultTiers();
};

class LargeOldFilesScanTask : public ScanTask {
  public:
    LargeOldFilesScanTask(ClutterScanScope scope, ClutterCancellationTokenPtr token,
                          std::vector<LAOFTier> tiers = LAOFTier::defaultTiers());

    std::string name() const override;
    // Largest first; throws CancellationError.
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // The finding for one entry measured at `now`, or none. Files below `smallestSize`
    // are turned away before their dates are looked at.
    std::optional<ScanItem> makeItem(const platform::FileURL& url,
                                     const std::optional<FileStatus>& status,
                                     platform::WallTime now, std::int64_t smallestSize) const;

    const ClutterScanScope scope;
    const ClutterCancellationTokenPtr token;
    const std::vector<LAOFTier> tiers;
    // Of the last scan, the walk's result as it came: the folders it could not read, whose
    // files are not listed, and whether descriptors ran short.
    platform::FolderTreeWalkResult read;
};

}  // namespace brivane
