// What a performance scan returns: the tasks of each section in display order, whether
// scripting System Events was refused while listing login items, and whether the tool
// that lists them could not start at all.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "helper/model/performance_task.h"
#include "platform/core/clock.h"

namespace brivane {

struct PerformanceOptimizationReport {
    platform::WallTime generatedAt{};
    std::vector<PerformanceTask> quickActions{};
    std::vector<PerformanceTask> maintenanceTasks{};
    std::vector<PerformanceTask> loginItems{};
    std::vector<PerformanceTask> backgroundItems{};
    bool loginItemsAutomationDenied = false;
    // The listing tool is missing or could not be started: login items are unavailable
    // here, which is no refusal of a permission.
    bool loginItemsUnavailable = false;

    // No tasks, stamped with the moment it is first used in the process.
    static const PerformanceOptimizationReport& empty();

    // Quick actions, maintenance tasks, login items, background items.
    std::vector<PerformanceTask> allTasks() const;

    // Each list followed by the other report's, stamped now; denied (unavailable) if
    // either was.
    PerformanceOptimizationReport merging(const PerformanceOptimizationReport& other) const;

    // Without the background items whose target path is in `matching` (exact text).
    PerformanceOptimizationReport droppingBackgroundItems(
        const std::set<std::string>& matching) const;

    // A just-restored login item shown first until the next scan, unless an item of
    // that path is already listed.
    PerformanceOptimizationReport splicingRestoredLoginItem(const std::string& originalPath,
                                                            const std::string& displayName) const;

    bool operator==(const PerformanceOptimizationReport&) const = default;
};

}  // namespace brivane
