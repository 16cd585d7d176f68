// Carries out the performance tasks the user selected: plans each one, judges it by its
// safety decision, and runs it (dry run, live, or live after confirmation), auditing every
// judged task of a live run; restores disabled launch items from their backups. All calls
// block their thread, which must not be the main thread.
//
// In dry run (the process-wide switch, or the dryRun entry point) nothing on disk changes
// but the run's audit records, marked as a dry run: the live entry points then report
// what they would do, as dryRun does, a task the helper could not take now included.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helper/model/disabled_launch_item_backup_manifest.h"
#include "helper/model/performance_action_kind.h"
#include "helper/model/performance_action_plan.h"
#include "helper/model/performance_command_request.h"
#include "helper/model/performance_command_result.h"
#include "helper/model/performance_dry_run_result.h"
#include "helper/model/performance_execution_mode.h"
#include "helper/model/performance_execution_outcome.h"
#include "helper/model/performance_execution_report.h"
#include "helper/model/performance_privileged_helper_metadata.h"
#include "helper/model/performance_rollback_result.h"
#include "helper/model/performance_task.h"
#include "helper/stores/disabled_item_backup_store.h"
#include "helper/stores/performance_audit_store.h"
#include "performance/client/performance_privileged_helper_command_runner.h"
#include "performance/execution/login_item_removal.h"
#include "performance/execution/performance_batch_cancellation_token.h"
#include "performance/execution/performance_task_execution_event.h"
#include "performance/memory/performance_ram_release_operation.h"
#include "performance/memory/performance_ram_release_product_gate.h"
#include "performance/scan/performance_volume_capacity_snapshot.h"
#include "scan/execution_mode.h"

namespace brivane {

// What the coordinator reads of the machine besides its stores and runners; each member
// has the system's own as its default, and a test or the self-test replaces them.
struct PerformanceExecutionEnvironment {
    std::function<std::optional<PerformanceVolumeCapacitySnapshot>(const std::string& path)>
        volumeCapacity =
            [](const std::string& path) { return PerformanceVolumeCapacitySnapshot::probe(path); };
    PerformanceMemoryPressureProvider memoryPressure = [] {
        return PerformanceMemoryPressureSnapshot::probe();
    };
    // Physical memory, for the used memory before and after a release.
    std::function<std::uint64_t()> physicalMemoryBytes = platform::physicalMemoryBytes;
    PerformanceRAMReleaseClock now = platform::wallNow;
    // The wait after thinning snapshots, for the volume to release space.
    PerformanceRAMReleaseSleeper sleep = PerformanceRAMReleaseOperation::sleepSeconds;
    double purgeableSettleSeconds = 2.0;
    LoginItemRemovalServices loginItems{};
    // The process-wide dry-run switch.
    std::function<ExecutionMode()> executionMode = processExecutionMode;
};

// The five values of one executed action.
struct PerformanceActionExecutionResult {
    PerformanceExecutionOutcome outcome = PerformanceExecutionOutcome::failed;
    std::string message;
    std::map<std::string, std::string> auditMetadata;
    std::optional<PerformancePrivilegedHelperMetadata> helperMetadata;
    std::optional<std::string> backupManifestPath;
};

struct PerformanceExecutionCoordinator {
    PerformanceAuditStore auditStore;
    DisabledItemBackupStore backupStore;
    PerformanceCommandRunner commandRunner = disabledCommandRunner();
    PerformanceRAMReleaseRunner ramReleaseRunner = defaultRAMReleaseRunner();
    PerformanceExecutionEnvironment environment{};
    // Why the helper could not take a request now, in words; none when it could or when
    // nothing is known. A dry run asks it, so that it says what the live run would do.
    std::function<std::optional<std::string>()> helperUnavailableReason{};
    // The self-test rehearses on the user's stores and leaves no records there.
    bool keepsDryRunRecords = true;

    PerformanceActionPlan makePlan(const PerformanceTask& task) const;

    PerformanceExecutionReport dryRun(const std::vector<PerformanceTask>& tasks) const;
    // Runs what its decision allows without confirmation.
    PerformanceExecutionReport executeLive(const std::vector<PerformanceTask>& tasks) const;
    // Runs confirmation and administrator decisions too; never a blocked one.
    PerformanceExecutionReport executeLiveConfirmed(
        const std::vector<PerformanceTask>& tasks) const;
    // The view model's batch: events per task, cancellation between tasks.
    PerformanceExecutionReport executeLiveWithEvents(
        const std::vector<PerformanceTask>& tasks, bool confirmed,
        const PerformanceRAMReleaseProgressCallback& ramProgress,
        const PerformanceTaskExecutionEventCallback& onEvent,
        const std::shared_ptr<PerformanceBatchCancellationToken>& cancellationToken) const;

    // One action whose decision lets it run. Never throws.
    PerformanceActionExecutionResult executeAction(
        const PerformanceActionPlan& plan,
        const std::optional<DisabledLaunchItemBackupManifest>& manifestPreview,
        const PerformanceRAMReleaseProgressCallback& ramProgress) const;

    // Restores the launch item of the backup whose "manifest.json" is given. Never throws.
    PerformanceRollbackResult rollback(const std::string& manifestPath) const;

    // Login-item removal of a disableLoginItem plan.
    LoginItemRemovalResult removeLoginItem(const PerformanceActionPlan& plan) const;
    // The memory-release action of a releaseMemory plan.
    PerformanceActionExecutionResult releaseMemory(
        const PerformanceActionPlan& plan,
        const PerformanceRAMReleaseProgressCallback& ramProgress) const;

    static PerformanceActionKind actionKind(PerformanceTaskKind kind);
    // Carried out by the helper: everything but the login-item removal (scripting) and the
    // memory release (in-process).
    static bool goesThroughHelper(PerformanceActionKind action);
    // "gui/<uid>" for a user's or the system's launch agents, else "system".
    static std::string launchdDomain(const std::string& targetPath);
    // A runner that refuses every request with liveExecutionDisabled.
    static PerformanceCommandRunner disabledCommandRunner();
    // The closed memory-release gate's runner, shared by the process.
    static PerformanceRAMReleaseRunner defaultRAMReleaseRunner();
    // ~/Library/Logs/Brivane/performance.log: shown and opened, never written.
    static std::string performanceLogPath();

    // The result texts of a command that succeeded (see PerformanceActionResultTexts).
    static std::string successMessage(const PerformanceActionPlan& plan,
                                      const PerformanceCommandResult& result);
    static std::string purgeableSpaceMessage(
        const PerformanceVolumeCapacitySnapshot& before,
        const std::optional<PerformanceVolumeCapacitySnapshot>& after);

    static std::map<std::string, std::string> ramReleaseAuditMetadata(
        const PerformanceRAMReleaseOperationReport& report);
    static std::map<std::string, std::string> ramReleaseAuditMetadataWithPurge(
        const PerformanceRAMReleaseOperationReport& report, const PerformanceCommandResult& purge);

    static constexpr const char* kDryRunMessage = "Dry run only. No system changes were made.";

  private:
    enum class Run { dryRun, live, liveConfirmed };
    PerformanceExecutionReport runBatch(
        const std::vector<PerformanceTask>& tasks, Run run,
        const PerformanceRAMReleaseProgressCallback& ramProgress,
        const PerformanceTaskExecutionEventCallback* onEvent,
        const std::shared_ptr<PerformanceBatchCancellationToken>& cancellationToken) const;
    PerformanceDryRunResult runTask(const PerformanceTask& task, Run run,
                                    const PerformanceRAMReleaseProgressCallback& ramProgress,
                                    std::optional<std::string>& auditWriteError) const;
};

}  // namespace brivane
