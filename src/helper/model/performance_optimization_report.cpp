/*
 * Derives new reports from existing ones and flattens the sections into one list. The deriving
 * methods are const and return a copy, so the caller must use the returned report. Dropping and
 * splicing match tasks by the exact text of the target path, while merging matches nothing and
 * keeps duplicates.
 */
#include "helper/model/performance_optimization_report.h"

#include <algorithm>

#include "platform/text/localization.h"

namespace brivane {

namespace {

// The two vectors must be different objects, since a vector may not insert a range of its own.
// merging() keeps to that even when a report is merged with itself, because it appends to a copy.
void append(std::vector<PerformanceTask>& to, const std::vector<PerformanceTask>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

const PerformanceOptimizationReport& PerformanceOptimizationReport::empty() {
    // Built on the first call and kept, so later calls return the same object with the same time.
    static const PerformanceOptimizationReport report{.generatedAt = platform::wallNow()};
    return report;
}

std::vector<PerformanceTask> PerformanceOptimizationReport::allTasks() const {
    std::vector<PerformanceTask> tasks;
    tasks.reserve(quickActions.size() + maintenanceTasks.size() + loginItems.size() +
                  backgroundItems.size());
    append(tasks, quickActions);
    append(tasks, maintenanceTasks);
    append(tasks, loginItems);
    append(tasks, backgroundItems);
    return tasks;
}

PerformanceOptimizationReport PerformanceOptimizationReport::merging(
    const PerformanceOptimizationReport& other) const {
    PerformanceOptimizationReport merged = *this;
    merged.generatedAt = platform::wallNow();
    append(merged.quickActions, other.quickActions);
    append(merged.maintenanceTasks, other.maintenanceTasks);
    append(merged.loginItems, other.loginItems);
    append(merged.backgroundItems, other.backgroundItems);
    merged.loginItemsAutomationDenied =
        loginItemsAutomationDenied || other.loginItemsAutomationDenied;
    merged.loginItemsUnavailable = loginItemsUnavailable || other.loginItemsUnavailable;
    return merged;
}

PerformanceOptimizationReport PerformanceOptimizationReport::droppingBackgroundItems(
    const std::set<std::string>& matching) const {
    if (matching.empty())
        return *this;
    // The copy keeps generatedAt, unlike a merged report, which is stamped anew.
    PerformanceOptimizationReport result = *this;
    std::erase_if(result.backgroundItems, [&matching](const PerformanceTask& task) {
        return matching.contains(task.targetPath());
    });
    return result;
}

PerformanceOptimizationReport PerformanceOptimizationReport::splicingRestoredLoginItem(
    const std::string& originalPath, const std::string& displayName) const {
    const bool present =
        std::any_of(loginItems.begin(), loginItems.end(),
                    [&](const PerformanceTask& task) { return task.targetPath() == originalPath; });
    if (present)
        return *this;

    // The path becomes the target path too, so splicing the same path again finds this placeholder
    // and adds nothing.
    PerformanceTask placeholder({
        .capabilityID = PerformanceCapabilityID::disableLoginItem,
        .kind = PerformanceTaskKind::loginItem,
        .title = displayName,
        .subtitle = platform::L("performance.login_items.restored.placeholder.subtitle",
                                "Just restored. Details will refresh during the next scan."),
        .targetPath = originalPath,
        .iconPath = originalPath,
        .appName = displayName,
        .safetyDecision = PerformanceSafetyDecision::allowManual(),
        .risk = PerformanceRiskLevel::low,
        .loginItemOrigin = LoginItemOrigin::appleScript(displayName, originalPath),
        .isSelected = false,
    });

    PerformanceOptimizationReport result = *this;
    result.loginItems.insert(result.loginItems.begin(), std::move(placeholder));
    return result;
}

}  // namespace brivane
