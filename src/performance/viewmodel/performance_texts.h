// The Performance module's texts and the small selections shown beside them: per task
// kind, per detail category, the confirmation alert, the execution screen, the review's
// maintenance card, the scanning path line, the detail manager's select value and the
// recovery sheet. Pure functions; each text is looked up by key with its English
// default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/disabled_launch_item_backup_manifest.h"
#include "helper/model/performance_optimization_report.h"
#include "helper/model/performance_task_kind.h"
#include "performance/execution/performance_action_result_texts.h"
#include "performance/viewmodel/performance_view_model_types.h"

namespace brivane {

// Per task kind.
std::optional<std::string> helpText(PerformanceTaskKind kind);
std::string runningHeadline(PerformanceTaskKind kind);
std::string completionHeadline(PerformanceTaskKind kind);
std::optional<std::string> completionExplainer(PerformanceTaskKind kind);

// Per detail category.
std::string title(PerformanceDetailCategory category);
std::string categoryDescription(PerformanceDetailCategory category);
std::string footerActionTitle(PerformanceDetailCategory category);
// What a run from the manager does to the category's items, as far as this system lets
// it: with no tool to list login items, none can be removed or restored.
std::string executionModeNote(PerformanceDetailCategory category,
                              const PerformanceOptimizationReport& report);

// The confirmation alert.
std::string title(const PerformanceExecutionConfirmation& confirmation);
std::string message(const PerformanceExecutionConfirmation& confirmation);
std::string confirmActionTitle(const PerformanceExecutionConfirmation& confirmation);

// The execution screen.
std::string heroTitle(const PerformanceExecutionPresentation& presentation);
std::string liveSubtitle(const PerformanceExecutionPresentation& presentation);
// Says what a dry run would have done, and what a refusal left undone.
std::string completionSubtitle(const PerformanceExecutionPresentation& presentation);
// Why a finished run's refused tasks did not run: the first refusal's own text, in
// words. None when nothing was refused.
std::optional<std::string> refusalReason(const PerformanceExecutionPresentation& presentation);
// The multi-task status line, counted from the rows: "All completed successfully" only
// when at least one task ran and every row fully succeeded.
std::string multiTaskStatus(const PerformanceExecutionPresentation& presentation);
// "1.5 GB", "512 MB": memory units of 1024, megabytes and gigabytes only.
std::string memoryByteCountText(std::uint64_t bytes);

// The banner above the login items when their listing did not come back whole: a
// refused Automation permission offers its settings; a listing tool that cannot start is
// "unavailable", with nothing to grant and no button. None when the listing was whole.
struct LoginItemsNotice {
    std::string title;
    std::string body;
    bool offersPermissionSettings = false;
    bool operator==(const LoginItemsNotice&) const = default;
};
std::optional<LoginItemsNotice> loginItemsNotice(const PerformanceOptimizationReport& report);

// The review's maintenance card.
std::string maintenanceCardTitle(
    const PerformanceOptimizationReport& report,
    const std::optional<PerformanceMaintenanceCompletionSummary>& summary);
std::string maintenanceCardSubtitle(
    const PerformanceOptimizationReport& report,
    const std::optional<PerformanceMaintenanceCompletionSummary>& summary);
std::vector<PerformanceTask> recommendedMaintenanceTasks(
    const PerformanceOptimizationReport& report);
std::vector<PerformanceTask> maintenancePreviewTasks(const PerformanceOptimizationReport& report);
std::optional<std::string> representativeLoginItemIconPath(
    const PerformanceOptimizationReport& report,
    const std::function<bool(const std::string&)>& exists);
// The completion chip's label.
std::string completionChipLabel(const PerformanceMaintenanceCompletionSummary& summary);

// The scanning screen's path line.
std::string shortDisplayPath(std::string_view text);

// The RAM cool-down toast, with the whole seconds still to wait.
std::string ramCooldownToast(long long remainingSeconds);

// The detail manager's Select value: "None", "All" when every shown row is selected,
// else "Manual". `selectedShown` counts the selected rows among those shown.
std::string selectionMenuValue(int selectedShown, int shownCount);

// The recovery sheet's explanation and the tooltips of its removal buttons: they say
// what becomes of the backup copies.
std::string recoverySheetBody();
// What the recovery sheet says of backups whose record cannot be read, and of a backups
// folder that could not be read at all (`folderError`, its reason); none when neither.
std::optional<std::string> unreadableBackupsNotice(
    std::size_t count, const std::optional<std::string>& folderError = std::nullopt);
std::string discardBackgroundItemHelp();
std::string discardLoginItemHelp();
std::string clearAllHelp();

}  // namespace brivane
