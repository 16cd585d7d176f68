// What the review does to a finished scan's report before showing it: app-embedded
// background items become login items for System Settings, background and login items
// are named and annotated from the background-task registry, applications known only
// there are added as login items, and background items whose plist came back after a
// disable are shown as not disableable. The first three are pure; the last decides
// which backups may go, and the caller discards them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "helper/model/performance_optimization_report.h"
#include "helper/model/performance_task.h"
#include "helper/stores/disabled_item_backup_store.h"
#include "performance/scan/background_task_snapshot.h"

namespace brivane {

// Every field of the task, ready to build a changed copy.
PerformanceTask::Parameters parametersOf(const PerformanceTask& task);

// The path an item's URL names; none for a missing, empty, "(null)" or unparsable one.
std::optional<std::string> usableBTMPath(const BTMItem& item);
// A registry item of an application or a developer's login item.
bool isApplicationBTMItem(const BTMItem& item);
bool isPresentableBTMName(const BTMItem& item);

PerformanceOptimizationReport applyEmbeddedItemDowngrade(
    const PerformanceOptimizationReport& report);

PerformanceTask enrichBackgroundItem(const PerformanceTask& task, const BTMSnapshot& snapshot);
PerformanceOptimizationReport applyBTMEnrichment(const PerformanceOptimizationReport& report,
                                                 const BTMSnapshot& snapshot);

using BTMPathIndex = std::map<std::string, BTMItem>;
PerformanceTask overlayLoginItem(const PerformanceTask& task, const BTMPathIndex& index,
                                 std::set<std::string>& claimed);
PerformanceOptimizationReport annotateLoginItems(const PerformanceOptimizationReport& report,
                                                 const BTMSnapshot& snapshot);

// The result of marking self-healed background items.
struct PerformanceSelfHealOutcome {
    PerformanceOptimizationReport report;
    // The backups whose copy matches, byte for byte by digest, the file now back at the
    // original path: the file on disk is the same plist, so the backup holds nothing the
    // user would lose.
    std::vector<platform::FileURL> discardable;
};

// `listed` newest first (one per original path); `sha256` reads a file's digest. Every
// background item whose path has a backup is shown blocked; only an identical file
// lets the backup go. A different file at that path keeps the backup, and the recovery
// list shows the place as occupied.
PerformanceSelfHealOutcome applySelfHealedItems(
    const PerformanceOptimizationReport& report,
    const std::vector<DisabledItemBackupStore::ListedManifest>& listed,
    const std::function<std::optional<std::string>(const std::string&)>& sha256);

// Whether the file now at a backup's original path is the backed-up plist itself.
bool backupMatchesFileOnDisk(
    const DisabledLaunchItemBackupManifest& manifest,
    const std::function<std::optional<std::string>(const std::string&)>& sha256);

}  // namespace brivane
