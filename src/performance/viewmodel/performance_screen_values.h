// The values the Performance screens derive from the view model's state: the execution
// screen's captions and lines, the detail manager's status line, selection summary and
// composition counts, the review cards' titles and enabled states, and when the helper
// strip shows. Pure functions, so each is tested with a table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "helper/model/performance_execution_report.h"
#include "helper/model/performance_optimization_report.h"
#include "performance/client/performance_privileged_helper_monitor_snapshot.h"
#include "performance/viewmodel/performance_view_model_types.h"

namespace brivane {

// Execution screen.
std::optional<PerformanceDryRunResult> firstResult(
    const PerformanceExecutionPresentation& presentation);
std::string runningCaption(const PerformanceExecutionPresentation& presentation);
std::string singleTaskHeadline(const PerformanceExecutionPresentation& presentation);
std::optional<std::string> singleTaskExplainer(
    const PerformanceExecutionPresentation& presentation);
// The concrete changes of a single executed task, at most five and a "more" line.
std::vector<std::string> artifactLines(const PerformanceExecutionPresentation& presentation);
std::optional<std::string> elapsedCaption(const PerformanceExecutionPresentation& presentation);
std::optional<double> ramProgressFraction(const PerformanceExecutionPresentation& presentation);
// Whether any row needs the user's attention: failed, or only partly done.
bool hasAttentionRows(const PerformanceExecutionPresentation& presentation);

// Detail manager.
std::string compactExecutionStatus(const PerformanceExecutionReport& report);
std::string detailSelectionSummary(PerformanceDetailCategory category, int selectedCount);
// "Running..." while a batch runs, else the last report's status; none without one.
std::optional<std::string> detailStatusLine(
    bool isExecuting, const std::optional<PerformanceExecutionReport>& latest);
struct PerformanceLoginItemComposition {
    int removable = 0;
    int manual = 0;
    bool operator==(const PerformanceLoginItemComposition&) const = default;
};
PerformanceLoginItemComposition loginItemComposition(const std::vector<PerformanceTask>& shown);

// Review screen.
bool showsHelperStrip(PerformancePrivilegedHelperMonitorPhase phase, bool forced);
// The RAM card's task and whether "Release" can be pressed.
std::optional<PerformanceTask> ramCardTask(const PerformanceOptimizationReport& report);
bool isRAMReleaseEnabled(const PerformanceOptimizationReport& report);
std::string loginItemsCardTitle(const PerformanceOptimizationReport& report);
std::string backgroundItemsCardTitle(int visibleCount);

}  // namespace brivane
