// Everything the Performance view model asks of the rest of the system, as values and
// closures: the stores, one scan phase, the helper's snapshot and diagnostic, the two
// background-task dumps, the execution coordinator's batch and rollback, the login-item
// restore script, the launchctl restart, the workspace, the file checks and the clock.
// `live()` wires the application's own; a test replaces what it needs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helper/model/performance_execution_report.h"
#include "helper/model/performance_optimization_report.h"
#include "helper/model/performance_rollback_result.h"
#include "helper/model/performance_scan_phase.h"
#include "helper/model/performance_task.h"
#include "helper/stores/disabled_item_backup_store.h"
#include "helper/stores/disabled_login_item_store.h"
#include "helper/stores/performance_audit_store.h"
#include "performance/client/performance_privileged_helper_monitor_snapshot.h"
#include "performance/execution/performance_batch_cancellation_token.h"
#include "performance/execution/performance_task_execution_event.h"
#include "performance/memory/performance_ram_release_progress.h"
#include "performance/scan/background_task_snapshot.h"
#include "performance/scan/launchd_runtime_probe.h"
#include "performance/scan/login_item_apple_script_runner.h"
#include "performance/scan/performance_scan_reporting.h"
#include "performance/viewmodel/performance_view_model_scheduler.h"
#include "performance/viewmodel/performance_view_model_types.h"
#include "scan/execution_mode.h"

namespace brivane {

struct PerformanceViewModelServices {
    using ScanPhaseWork = std::function<PerformanceOptimizationReport(
        PerformanceScanPhase phase, std::weak_ptr<PerformanceScanReporting> sink,
        std::uint64_t generation)>;
    using BatchRunner = std::function<PerformanceExecutionReport(
        const std::vector<PerformanceTask>& tasks, bool confirmed,
        const PerformanceRAMReleaseProgressCallback& ramProgress,
        const PerformanceTaskExecutionEventCallback& onEvent,
        const std::shared_ptr<PerformanceBatchCancellationToken>& token)>;

    std::shared_ptr<PerformanceViewModelScheduler> scheduler;

    PerformanceAuditStore auditStore;
    // The coordinator's store of launch-item backups.
    DisabledItemBackupStore backupStore;
    DisabledLoginItemStore loginItemStore;
    std::shared_ptr<PerformanceRAMReleaseExecutionController> ramExecutionController;

    // One scan phase's report; blocks, runs off the main thread, never fails.
    ScanPhaseWork runScanPhase;

    // The plan-based snapshot (asks the service manager; may block).
    std::function<PerformancePrivilegedHelperMonitorSnapshot()> helperSnapshot;
    // A whole diagnostic with its time-out in seconds; blocks, never fails.
    std::function<PerformancePrivilegedHelperMonitorSnapshot(double timeout)> helperDiagnostic;

    // The two background-task dumps (block; the empty snapshot on failure), and whether
    // the in-process one is allowed.
    std::function<BTMSnapshot()> fetchBTMViaHelper;
    std::function<BTMSnapshot()> fetchBTMInProcess;
    std::function<bool()> isBTMEnrichmentEnabled;
    // The recovery sheet's switch: allows the in-process dump while the helper is away.
    std::function<void(bool enabled)> setBTMEnrichmentFallbackEnabled;

    // The coordinator's live batch and its rollback; both block.
    BatchRunner runBatch;
    std::function<PerformanceRollbackResult(const std::string& manifestPath)> rollback;
    // Adds the application at this path back as a login item; blocks.
    std::function<LoginItemAppleScriptRunner::RunOutcome(const std::string& path)> restoreLoginItem;
    // Runs launchctl with a time-out in seconds; blocks. None when it cannot start.
    std::function<std::optional<LaunchctlKickstartResult>(const LaunchctlCommand& command,
                                                          double timeout)>
        kickstart;
    std::function<bool(const std::string& url)> openURL;
    // The log the execution screen's buttons open; nothing in the system writes it.
    std::string performanceLogPath;

    // An entry at the path, links followed.
    std::function<bool(const std::string& path)> fileExists;
    // The file's SHA-256 in lower-case hex; none when unreadable.
    std::function<std::optional<std::string>(const std::string& path)> sha256;
    // Moves a backup record folder to the Trash; false when it stays.
    std::function<bool(const std::string& path)> moveToTrash;
    std::function<ExecutionMode()> executionMode;
    std::uint32_t userID = 0;

    // The application's own, rooted at the stores' standard folders.
    static PerformanceViewModelServices live();
};

}  // namespace brivane
