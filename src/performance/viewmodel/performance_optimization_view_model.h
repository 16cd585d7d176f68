// The single state holder of the Performance module, on the main thread: the scan and
// its review, the task selection, live execution with confirmation and progress, the
// helper's status, background-item restarts and the recovery of disabled items. Every
// screen reads its fields and derived values and calls its operations; `changed` names
// each published field as it is assigned. Blocking work runs through the scheduler's
// background queue and comes back on the main thread; what comes back for a scan,
// diagnostic or run that has since been replaced is dropped.
//
// Made through create() (it is shared so late work can hold it weakly). Construction
// starts no scan and does not wait on the service manager or sweep on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_execution_report.h"
#include "helper/model/performance_optimization_report.h"
#include "performance/client/performance_privileged_helper_monitor_snapshot.h"
#include "performance/scan/performance_scan_reporting.h"
#include "performance/viewmodel/disabled_item_restore_entries.h"
#include "performance/viewmodel/performance_execution_row_list_model.h"
#include "performance/viewmodel/performance_recovery_list_model.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "performance/viewmodel/performance_task_list_model.h"
#include "performance/viewmodel/performance_view_model_services.h"
#include "performance/viewmodel/performance_view_model_types.h"
#include "platform/core/signal.h"
#include "platform/core/uuid.h"

namespace brivane {

enum class PerformanceViewModelField : std::uint8_t {
    state,
    report,
    latestExecutionReport,
    maintenanceCompletionSummary,
    helperMonitorSnapshot,
    isRunningHelperDiagnostic,
    isExecutingTasks,
    pendingExecutionConfirmation,
    executionPresentation,
    inlineToast,
    currentDisplayPath,
    detailCategory,
    selectedTaskIDs,
    disabledLaunchItems,
    disabledLoginItems,
    isDisabledLaunchItemsSheetPresented,
    disabledLaunchItemRestoreInFlight,
    disabledLoginItemRestoreInFlight,
    kickstartInFlight,
    disabledLaunchItemToast,
    isRestartConfirmationPresented,
    pendingRecoveryConfirmation,
    // One more notification after a scan lands, for observers that redraw everything.
    everything,
};

// Removing recovery records asks first: what the user is about to lose is said plainly.
struct PerformanceRecoveryConfirmation {
    enum class Action : std::uint8_t { discardLaunchItem, discardLoginItem, clearLaunchItems };

    platform::Uuid id = platform::Uuid::random();
    Action action = Action::discardLaunchItem;
    std::optional<DisabledLaunchItemRestoreEntry> launchItem;
    std::optional<DisabledLoginItemRestoreEntry> loginItem;
    // For clearLaunchItems: the records listed when it was asked.
    int count = 0;

    std::string title() const;
    std::string message() const;
    std::string confirmActionTitle() const;

    bool operator==(const PerformanceRecoveryConfirmation&) const = default;
};

enum class PerformanceSortDirection : std::uint8_t { ascending, descending };

class PerformanceOptimizationViewModel final
    : public PerformanceScanReporting,
      public std::enable_shared_from_this<PerformanceOptimizationViewModel> {
  public:
    // Timing of the scan, the run and the toasts, in seconds.
    static constexpr double kScanStartPause = 0.45;
    static constexpr double kPhasePause = 0.55;
    static constexpr double kHelperDiagnosticTimeout = 10;
    static constexpr double kRAMCooldown = 30;
    static constexpr double kMaintenanceMinimumRun = 1.4;
    static constexpr double kItemsMinimumRun = 0.3;
    static constexpr double kInlineToastSeconds = 2.4;
    static constexpr double kRecoveryToastSeconds = 4;
    static constexpr double kKickstartTimeout = 20;
    // A list this long has its title order worked out on a worker when its report lands.
    static constexpr std::size_t kTitleOrderAheadMinimum = 2048;
    static constexpr std::string_view kForceHelperStripOption = "--brivane-force-helper-strip";

    static std::shared_ptr<PerformanceOptimizationViewModel> create(
        PerformanceViewModelServices services = PerformanceViewModelServices::live());
    ~PerformanceOptimizationViewModel() override;

    platform::Signal<PerformanceViewModelField> changed;

    // Published fields.
    const PerformanceOptimizationState& state() const { return state_; }
    const PerformanceOptimizationReport& report() const { return report_; }
    const std::optional<PerformanceExecutionReport>& latestExecutionReport() const {
        return latestExecutionReport_;
    }
    const std::optional<PerformanceMaintenanceCompletionSummary>& maintenanceCompletionSummary()
        const {
        return maintenanceCompletionSummary_;
    }
    const PerformancePrivilegedHelperMonitorSnapshot& helperMonitorSnapshot() const {
        return helperMonitorSnapshot_;
    }
    bool isRunningHelperDiagnostic() const { return isRunningHelperDiagnostic_; }
    bool isExecutingTasks() const { return isExecutingTasks_; }
    const std::optional<PerformanceExecutionConfirmation>& pendingExecutionConfirmation() const {
        return pendingExecutionConfirmation_;
    }
    const std::optional<PerformanceExecutionPresentation>& executionPresentation() const {
        return executionPresentation_;
    }
    const std::optional<std::string>& inlineToast() const { return inlineToast_; }
    const std::string& currentDisplayPath() const { return currentDisplayPath_; }
    const std::optional<PerformanceDetailCategory>& detailCategory() const {
        return detailCategory_;
    }
    const std::set<platform::Uuid>& selectedTaskIDs() const { return selectedTaskIDs_; }
    const std::vector<DisabledLaunchItemRestoreEntry>& disabledLaunchItems() const {
        return disabledLaunchItems_;
    }
    // Backups of background items left out of disabledLaunchItems because their record
    // cannot be read; they stay on disk.
    std::size_t unreadableDisabledLaunchItemCount() const {
        return unreadableDisabledLaunchItemCount_;
    }
    // Why the backups' folder itself could not be read, so disabledLaunchItems may lack
    // some; none when it was read.
    const std::optional<std::string>& disabledLaunchItemsFolderError() const {
        return disabledLaunchItemsFolderError_;
    }
    const std::vector<DisabledLoginItemRestoreEntry>& disabledLoginItems() const {
        return disabledLoginItems_;
    }
    bool isDisabledLaunchItemsSheetPresented() const {
        return isDisabledLaunchItemsSheetPresented_;
    }
    const std::set<platform::Uuid>& disabledLaunchItemRestoreInFlight() const {
        return disabledLaunchItemRestoreInFlight_;
    }
    const std::set<platform::Uuid>& disabledLoginItemRestoreInFlight() const {
        return disabledLoginItemRestoreInFlight_;
    }
    const std::set<platform::Uuid>& kickstartInFlight() const { return kickstartInFlight_; }
    const std::optional<std::string>& disabledLaunchItemToast() const {
        return disabledLaunchItemToast_;
    }
    bool isRestartConfirmationPresented() const { return isRestartConfirmationPresented_; }
    void setRestartConfirmationPresented(bool presented);
    const std::optional<PerformanceRecoveryConfirmation>& pendingRecoveryConfirmation() const {
        return pendingRecoveryConfirmation_;
    }

    // Derived values.
    PerformanceOptimizationScreen screen() const;
    bool hasActiveSession() const;
    bool showsHeroButton() const;
    // Whether the process was started with the option that always shows the helper strip;
    // read once.
    static bool isHelperStripForced();
    static bool isHelperStripForcedBy(const std::vector<std::string>& arguments);

    // Smart Care's own instance: shows this report for review with one category open.
    void presentReview(PerformanceOptimizationReport report, PerformanceDetailCategory category,
                       std::set<platform::Uuid> selected);

    // Scan lifecycle.
    void startScan();
    void cancelScan();
    void resetToIdle();
    void resetExecution();
    void clearScanResults();

    // PerformanceScanReporting: the scanner's progress texts.
    void post(std::function<void()> work) override;
    std::uint64_t scanGeneration() const override { return scanGeneration_; }
    void showScanProgress(const std::string& text) override;

    // Helper monitoring.
    void refreshHelperSnapshot();
    void runHelperDiagnostic();

    // Task lists and selection.
    // Kept per report: worked out when first asked, again on openDetail and after a run.
    const std::vector<PerformanceTask>& visibleTasks(PerformanceDetailCategory category) const;
    std::vector<PerformanceTask> selectedTasks(PerformanceDetailCategory category) const;
    // selectedTasks(category).size(), without copying them.
    int selectedTaskCount(PerformanceDetailCategory category) const;
    static bool isSelectable(const PerformanceTask& task);
    void toggleTaskSelection(const PerformanceTask& task);
    void setAllTasksSelected(PerformanceDetailCategory category, bool selected);
    void openDetail(PerformanceDetailCategory category);
    void closeDetail();
    // The detail manager's list: visible tasks, filtered by the search text and ordered
    // by title.
    std::vector<PerformanceTask> displayTasks(PerformanceDetailCategory category,
                                              std::string_view searchText,
                                              PerformanceSortDirection direction) const;
    // The Select menu's value over the rows shown.
    std::string selectionMenuValue(PerformanceDetailCategory category, std::string_view searchText,
                                   PerformanceSortDirection direction) const;
    // Fills the list model with displayTasks and their selection.
    void showDetailRows(PerformanceDetailCategory category, std::string_view searchText,
                        PerformanceSortDirection direction);
    PerformanceTaskListModel& detailRows() { return detailRows_; }
    // Counted over the rows shown as they were filled: what the header and Select menu
    // read, with no second pass over the list.
    struct DetailRowCounts {
        int shown = 0;
        int selectedShown = 0;
        PerformanceLoginItemComposition composition;
    };
    const DetailRowCounts& detailRowCounts() const { return detailRowCounts_; }

    // Execution.
    void requestExecution(PerformanceDetailCategory category);
    void runAllMaintenance();
    void runRAMRelease();
    void confirmPendingExecution();
    void cancelPendingExecution();
    // False when refused: a run is already active, or the memory release cools down.
    bool startExecution(PerformanceDetailCategory category, std::vector<PerformanceTask> tasks,
                        bool confirmed);
    void stopExecution();
    void exitExecution();
    // The rows of the run shown: its task list while it runs, its recap once it is done.
    PerformanceExecutionRowListModel& executionRows() { return executionRows_; }
    // Leaves the finished run for the maintenance list, whatever the run's category.
    void manageMoreItems();
    // Opens what the shown run recorded in the desktop's viewer: its one audit record,
    // or the folder of records when it wrote several; else the performance log. A
    // toast when there is none.
    void openPerformanceLog();
    void showInlineToast(std::string text, double seconds);

    // Background-item restart and settings links.
    void kickstartBackgroundItem(const PerformanceTask& task);
    static std::string launchdLabel(const PerformanceTask& task);
    void openLoginItemsSettings();
    void openAutomationSettings();

    // Recovery of disabled items.
    void reloadDisabledLaunchItems();
    void reloadDisabledLoginItems();
    void openDisabledItemsSheet();
    void closeDisabledItemsSheet();
    void requestDiscardDisabledLaunchItem(const DisabledLaunchItemRestoreEntry& entry);
    void requestDiscardDisabledLoginItem(const DisabledLoginItemRestoreEntry& entry);
    void requestClearDisabledLaunchItems();
    void confirmPendingRecoveryAction();
    void cancelPendingRecoveryAction();
    void restoreDisabledLaunchItem(const DisabledLaunchItemRestoreEntry& entry);
    void restoreDisabledLoginItem(const DisabledLoginItemRestoreEntry& entry);
    void showDisabledItemToast(std::string text);
    // The sheet's rows: both lists under their section headers, with the restores that run.
    PerformanceRecoveryListModel& recoveryRows() { return recoveryRows_; }
    // A row that cannot be restored: a file is at the plist's place, or the app is gone.
    bool isBlocked(const DisabledLaunchItemRestoreEntry& entry) const;
    bool isBlocked(const DisabledLoginItemRestoreEntry& entry) const;
    std::optional<std::string> blockedStatusText(const DisabledLaunchItemRestoreEntry& entry) const;
    std::optional<std::string> blockedStatusText(const DisabledLoginItemRestoreEntry& entry) const;
    // The recovery sheet's switch: whether scans read the background-task database without
    // the helper, and the stored choice it writes.
    bool isBTMEnrichmentEnabled() const;
    void setBTMEnrichmentFallbackEnabled(bool enabled);

    // Texts and selections of the review cards.
    std::string maintenanceCardTitle() const;
    std::string maintenanceCardSubtitle() const;
    std::vector<PerformanceTask> recommendedMaintenanceTasks() const;
    std::vector<PerformanceTask> maintenancePreviewTasks() const;
    std::optional<std::string> representativeLoginItemIconPath() const;

    // The stale-backup sweep runs once per process; a test lets the next instance run it.
    static void allowLaunchItemSweepAgainForTesting();

  private:
    struct ScanRun;
    struct ExecutionRun;

    explicit PerformanceOptimizationViewModel(PerformanceViewModelServices services);
    void construct();

    void publish(PerformanceViewModelField field);
    void setState(PerformanceOptimizationState state);
    void setSelection(std::set<platform::Uuid> ids);
    void setHelperSnapshot(PerformancePrivilegedHelperMonitorSnapshot snapshot);
    // Drops the kept visibility, so the next visibleTasks looks at the disk again, and
    // fills the detail rows again from what it finds.
    void forgetVisibility();
    // Shows the rows of the last showDetailRows again, with fresh selection and restarts.
    void reshowDetailRows();
    void cancelHelperDiagnostic();
    std::weak_ptr<PerformanceOptimizationViewModel> weakSelf() { return weak_from_this(); }

    // The scan's steps, on the main thread.
    bool isStale(const ScanRun& run) const;
    void beginScanWork(const std::shared_ptr<ScanRun>& run);
    void runNextPhase(const std::shared_ptr<ScanRun>& run);
    void phaseFinished(const std::shared_ptr<ScanRun>& run, PerformanceOptimizationReport report);
    void applyScanResult(const std::shared_ptr<ScanRun>& run);
    void finishScan(const std::shared_ptr<ScanRun>& run, const BTMSnapshot& snapshot);
    void applyScanFailure(const ScanRun& run, bool cancellation, const std::string& description);
    PerformanceOptimizationReport postProcess(const PerformanceOptimizationReport& report,
                                              const BTMSnapshot& snapshot);

    void applyHelperDiagnosticResult(const std::shared_ptr<PerformanceTaskHandle>& task,
                                     PerformancePrivilegedHelperMonitorSnapshot snapshot);

    void applyExecutionEvent(const platform::Uuid& runID,
                             const PerformanceTaskExecutionEvent& event);
    void applyRAMReleaseProgress(const platform::Uuid& runID,
                                 const PerformanceRAMReleaseProgress& progress);
    void finishExecution(const platform::Uuid& runID, PerformanceExecutionReport report);
    void completeExecution(const platform::Uuid& runID, PerformanceExecutionReport report);
    bool isActiveRun(const platform::Uuid& runID) const;

    void discardLaunchItem(const DisabledLaunchItemRestoreEntry& entry);
    void discardLoginItem(const DisabledLoginItemRestoreEntry& entry);
    void clearLaunchItems();
    // Moves a backup bundle to the Trash; true when it is gone from the store.
    bool removeBackupBundle(const DisabledLaunchItemRestoreEntry& entry);
    bool isDryRun() const;

    PerformanceViewModelServices services_;
    std::shared_ptr<PerformanceViewModelScheduler> scheduler_;

    PerformanceOptimizationState state_;
    PerformanceOptimizationReport report_ = PerformanceOptimizationReport::empty();
    std::optional<PerformanceExecutionReport> latestExecutionReport_;
    std::optional<PerformanceMaintenanceCompletionSummary> maintenanceCompletionSummary_;
    PerformancePrivilegedHelperMonitorSnapshot helperMonitorSnapshot_;
    bool isRunningHelperDiagnostic_ = false;
    bool isExecutingTasks_ = false;
    std::optional<PerformanceExecutionConfirmation> pendingExecutionConfirmation_;
    std::optional<PerformanceExecutionPresentation> executionPresentation_;
    std::optional<std::string> inlineToast_;
    std::string currentDisplayPath_;
    std::optional<PerformanceDetailCategory> detailCategory_;
    std::set<platform::Uuid> selectedTaskIDs_;
    std::vector<DisabledLaunchItemRestoreEntry> disabledLaunchItems_;
    std::size_t unreadableDisabledLaunchItemCount_ = 0;
    std::optional<std::string> disabledLaunchItemsFolderError_;
    std::vector<DisabledLoginItemRestoreEntry> disabledLoginItems_;
    bool isDisabledLaunchItemsSheetPresented_ = false;
    std::set<platform::Uuid> disabledLaunchItemRestoreInFlight_;
    std::set<platform::Uuid> disabledLoginItemRestoreInFlight_;
    std::set<platform::Uuid> kickstartInFlight_;
    std::optional<std::string> disabledLaunchItemToast_;
    bool isRestartConfirmationPresented_ = false;
    std::optional<PerformanceRecoveryConfirmation> pendingRecoveryConfirmation_;

    std::shared_ptr<PerformanceTaskHandle> inlineToastDismissTask_;
    std::shared_ptr<PerformanceTaskHandle> scanTask_;
    std::shared_ptr<PerformanceTaskHandle> helperDiagnosticTask_;
    std::shared_ptr<PerformanceBatchCancellationToken> batchCancellationToken_;
    std::shared_ptr<PerformanceTaskHandle> disabledLaunchItemToastDismissTask_;
    std::uint64_t scanGeneration_ = 0;
    // The run whose events and finish are applied; none between runs.
    std::optional<platform::Uuid> activeRunID_;
    std::optional<PerformanceDetailCategory> activeRunCategory_;
    // What the helper strip showed before a diagnostic began, for a cancelled scan to
    // put back: a cancelled check is not a status.
    std::optional<PerformancePrivilegedHelperMonitorSnapshot> snapshotBeforeDiagnostic_;
    // Moved on by every snapshot assignment, so the one built at construction never
    // replaces a newer one.
    std::uint64_t helperSnapshotEpoch_ = 0;

    PerformanceTaskListModel detailRows_;
    PerformanceExecutionRowListModel executionRows_;
    PerformanceRecoveryListModel recoveryRows_{disabledLaunchItems_, disabledLoginItems_};
    struct DetailQuery {
        PerformanceDetailCategory category = PerformanceDetailCategory::maintenance;
        std::string searchText;
        PerformanceSortDirection direction = PerformanceSortDirection::ascending;
    };
    std::optional<DetailQuery> detailQuery_;
    DetailRowCounts detailRowCounts_;
    // The detail rows point into these; the report's own lists where every task shows.
    mutable std::array<std::shared_ptr<const std::vector<PerformanceTask>>, 3> visibleTasks_;
    // Moved on each time the lists above are forgotten, and what the rows were filled from.
    std::uint64_t visibleGeneration_ = 0;
    std::uint64_t detailRowsGeneration_ = ~std::uint64_t{0};
    PerformanceDetailCategory detailRowsCategory_ = PerformanceDetailCategory::maintenance;
    // Positions in visibleTasks_ in ascending title order, kept with it: a flip of the
    // direction or a search reads it again instead of sorting.
    mutable std::array<std::optional<std::vector<std::uint32_t>>, 3> titleOrder_;
    const std::vector<std::uint32_t>& titleOrder(PerformanceDetailCategory category) const;
    struct TitleOrderJob;
    void orderTitlesAhead();
    mutable std::array<std::shared_ptr<TitleOrderJob>, 3> titleOrderJobs_;
    std::vector<std::uint32_t> displayPositions(PerformanceDetailCategory category,
                                                std::string_view searchText,
                                                PerformanceSortDirection direction) const;
};

}  // namespace brivane
