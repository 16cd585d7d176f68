// Everything the junk view model reaches outside itself, as one record a test fills with
// doubles: the scheduler, the scan engine, the Full Disk Access probe, the dry-run switch,
// the running-application owners and gate, the removal environment and diagnostics,
// the simulator-runtime deleter, the thinner and the wall clock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "junk/binaries/universal_binary_thinner.h"
#include "junk/model/junk_removal_execution_report.h"
#include "junk/removal/junk_removal_executor_environment.h"
#include "junk/simulators/simulator_cleanup_provider.h"
#include "platform/dispatch/scheduler.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_engine_result.h"
#include "scan/scan_task.h"
#include "shared/running_app_owner.h"

namespace brivane {

class RunningAppGate;

struct JunkCleanupServices {
    using ScanRunner = std::function<ScanEngineResult(
        const ScanProgress&, const std::shared_ptr<ScanCancellationToken>&)>;
    using OwnerLookup =
        std::function<std::vector<RunningAppOwner>(const std::vector<std::string>& paths)>;
    using RuntimeDeleter = std::function<SimulatorRuntimeRemovalReport(
        const std::vector<std::string>& identifiers, bool dryRun,
        const SimulatorRemovalProgress& progress)>;

    std::shared_ptr<platform::Scheduler> scheduler;
    // The junk engine's whole scan, with partial results on cancellation.
    ScanRunner runFullScan;
    std::function<bool()> checkFullDiskAccess;
    std::function<bool()> isDryRun;
    // Blocking; run off the main thread.
    OwnerLookup runningAppOwners;
    std::shared_ptr<RunningAppGate> gate;
    // The removal run's world; its execution mode is set from the dry-run switch per run.
    JunkRemovalExecutorEnvironment removalEnvironment;
    std::function<void()> beginDiagnosticsSession;
    std::function<void(const JunkRemovalExecutionReport&)> recordDiagnostics;
    // Blocking; run off the main thread.
    RuntimeDeleter deleteRuntimes;
    // A thinner on the backup root every junk view model shares.
    std::function<std::shared_ptr<UniversalBinaryThinner>()> makeThinner;
    std::function<std::chrono::system_clock::time_point()> wallNow;
    // The removal journal and the acknowledged-runs file beside it.
    std::function<std::string()> journalPath;
    std::function<std::string()> ackedRunsPath;
    // Writes the diagnostics file for the generation time; its path or none.
    std::function<std::optional<std::string>(const std::string& generatedAt)> exportDiagnostics;

    // The product's services, over the live scheduler.
    static JunkCleanupServices live();
};

}  // namespace brivane
