// Turns Smart Care's applications findings, a flat list of scan items, back into an
// applications report: applications with their resources, unused applications, leftover
// groups, installer files and updates, plus the installed extensions. Items are known by
// their semantic category, or by the group and category names of the older format.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "applications/engine/applications_report.h"
#include "scan/scan_item.h"

namespace brivane {

// What Smart Care's applications module hands over: its scan result's items, in order.
struct SmartCareApplicationsFindings {
    std::vector<ScanItem> items;
};

namespace smart_care_items {
inline constexpr const char* kInstalledAppResource = "applications.installed_app_resource";
inline constexpr const char* kOrphanLeftover = "applications.orphan_leftover";
inline constexpr const char* kInstallerArtifact = "applications.installer_artifact";
// An available update: `category` the application's name, `subCategory` the version
// text ("1.2 → 1.3"), `displayName` the update's metadata text.
inline constexpr const char* kAvailableUpdate = "applications.available_update";
// The group names of the older item format.
inline constexpr const char* kLegacyUnusedGroup = "长期未使用的应用";
inline constexpr const char* kLegacyLeftoversGroup = "应用残留";
inline constexpr const char* kLegacyUpdatersGroup = "更新程序";
inline constexpr const char* kLegacyInstalledPrefix = "已安装：";
inline constexpr const char* kLegacyLeftoverPrefix = "残留：";
}  // namespace smart_care_items

struct SmartCareReportBridge {
    struct OrphanGroupDraft {
        std::string displayName;
        std::vector<platform::FileURL> urls;
        std::int64_t totalSize = 0;
    };

    // Synchronous on the calling thread (never the main thread: it reads file
    // attributes and scans the extension folders). Never fails.
    static ApplicationsReport makeReportFromScanItems(
        const std::vector<ScanItem>& items,
        const std::function<std::vector<ExtensionItem>()>& scanExtensions);

    // One update from an update row: the version text split at " → ", the metadata
    // decoded (a release-notes link that is not https is dropped).
    static AvailableUpdate makeUpdateFromScanItem(const platform::FileURL& url, std::int64_t size,
                                                  const std::string& name,
                                                  const std::string& versionText,
                                                  const std::optional<std::string>& metadata);
    // Largest first, each dated by its newest file.
    static std::vector<OrphanLeftoverGroup> makeOrphanLeftoverGroups(
        const std::vector<std::pair<std::string, OrphanGroupDraft>>& groups);
    static std::optional<platform::WallTime> fileModificationDate(const platform::FileURL& url);
    // The birth time where the file system keeps one, else the modification time.
    static std::optional<platform::WallTime> fileCreationDate(const platform::FileURL& url);
};

// The label of an update source ("Built-in Updater", "App Store").
std::string localizedLabel(AvailableUpdate::Source::Kind kind);

}  // namespace brivane
