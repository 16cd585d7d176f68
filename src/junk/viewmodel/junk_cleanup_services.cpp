/*
 * Fills the service record with the live implementations, so the view model can reach the system
 * through replaceable functions. The scheduler, the gate and the removal environment are obtained
 * once, when the record is built. The other entries are closures that look up their shared object
 * or setting when they are called.
 */
#include "junk/viewmodel/junk_cleanup_services.h"

#include "junk/diagnostics/junk_diagnostics_recorder.h"
#include "junk/diagnostics/junk_removal_diagnostics.h"
#include "junk/journal/junk_removal_audit_reconciler.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/removal/running_app_ownership.h"
#include "junk/scan/junk_scan_engine.h"
#include "junk/simulators/simctl_runner.h"
#include "platform/core/clock.h"
#include "scan/execution_mode.h"
#include "scan/permission_manager.h"
#include "shared/running_app_gate.h"

namespace brivane {

JunkCleanupServices JunkCleanupServices::live() {
    JunkCleanupServices services;
    services.scheduler = platform::defaultScheduler();
    // The closure shares ownership of the engine, so one engine serves every scan made through
    // this record and its copies, and lives as long as any of them.
    auto engine = std::make_shared<JunkScanEngine>();
    services.runFullScan = [engine](const ScanProgress& progress,
                                    const std::shared_ptr<ScanCancellationToken>& token) {
        return engine->runFullScan(progress, token, true);
    };
    services.checkFullDiskAccess = [] { return PermissionManager::shared().checkFullDiskAccess(); };
    // Read at each call, so a change of the switch reaches the next run. The namespace is spelled
    // out because the plain name would find the record's own member of that name.
    services.isDryRun = [] { return brivane::isDryRun(); };
    services.runningAppOwners = [](const std::vector<std::string>& paths) {
        return runningAppOwnersForPaths(paths);
    };
    services.gate = RunningAppGate::shared();
    services.removalEnvironment = JunkRemovalExecutorEnvironment::live();
    services.beginDiagnosticsSession = [] { JunkDiagnosticsRecorder::shared().beginSession(); };
    services.recordDiagnostics = [](const JunkRemovalExecutionReport& report) {
        JunkDiagnosticsRecorder::shared().record(report);
    };
    // Dry run comes from the caller here instead of being read again, so one request keeps the
    // same mode throughout.
    services.deleteRuntimes = [](const std::vector<std::string>& identifiers, bool dryRun,
                                 const SimulatorRemovalProgress& progress) {
        return SimulatorCleanupProvider::deleteRuntimes(
            identifiers, defaultSimctlRunner(), coreSimulatorVolumeAvailableCapacity, dryRun,
            SimulatorCleanupProvider::kDeleteTimeoutSeconds,
            SimulatorCleanupProvider::kListTimeoutSeconds, progress);
    };
    // Each call makes a separate thinner.
    services.makeThinner = [] { return std::make_shared<UniversalBinaryThinner>(); };
    services.wallNow = [] { return platform::wallNow(); };
    services.journalPath = [] { return junkRemovalAuditJournalPath(); };
    services.ackedRunsPath = [] { return junkRemovalAckedRunsPath(); };
    services.exportDiagnostics = [](const std::string& generatedAt) {
        return exportJunkRemovalDiagnostics(generatedAt);
    };
    return services;
}

}  // namespace brivane
