/*
 * Wires the view model's service callbacks to the real system: scanning, the privileged helper,
 * batch execution, rollback, login items and files. The closures own what they use through copies
 * or shared pointers, so they stay valid after the builder returns. Stores and the memory-release
 * controller are set up first, because the execution coordinator is then filled from them and
 * frozen behind a shared const pointer. Scans take a separate path, through one function that
 * picks the scanner call for each phase.
 */
#include "performance/viewmodel/performance_view_model_services.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "helper/model/performance_storage_defaults.h"
#include "performance/client/performance_privileged_helper_command_runner.h"
#include "performance/client/performance_privileged_helper_gate.h"
#include "performance/client/performance_privileged_helper_monitor.h"
#include "performance/execution/performance_execution_coordinator.h"
#include "performance/memory/performance_ram_release_product_gate.h"
#include "performance/memory/performance_ram_release_system_allocator.h"
#include "performance/scan/background_task_enrichment.h"
#include "performance/scan/engine/performance_optimization_scanner.h"
#include "platform/fs/trash.h"
#include "platform/plist/user_defaults.h"
#include "platform/process/workspace.h"
#include "platform/service/service_manager.h"

namespace brivane {

namespace {

// How long the helper may take over the background-task dump.
constexpr double kBTMHelperTimeout = 30;

// Runs one phase and returns a report for that phase alone; combining phases is left to the
// caller. The sink is weak, so holding it here does not keep the receiver alive, and the
// generation is passed through unchanged.
PerformanceOptimizationReport runLivePhase(const PerformanceOptimizationScanner& scanner,
                                           PerformanceScanPhase phase,
                                           std::weak_ptr<PerformanceScanReporting> sink,
                                           std::uint64_t generation) {
    switch (phase) {
        // This phase yields only quick actions, so the report around them is built here. Its time
        // is taken before the probe starts, not when it ends.
        case PerformanceScanPhase::systemProbe: {
            PerformanceOptimizationReport report;
            report.generatedAt = platform::wallNow();
            report.quickActions = scanner.ramPressureCapability.scanReportingToViewModel(
                PerformanceScanContext::live(), std::move(sink), generation);
            return report;
        }
        case PerformanceScanPhase::maintenanceTasks:
            return scanner.scanMaintenanceTasksReportingToViewModel(std::move(sink), generation);
        case PerformanceScanPhase::loginItems:
            return scanner.scanLoginItemsReportingToViewModel(std::move(sink), generation);
        case PerformanceScanPhase::backgroundItems:
            return scanner.scanBackgroundItemsReportingToViewModel(std::move(sink), generation);
    }
    // Reached only for a value outside the four enumerators; the result is then a default report.
    // With no default case, a compiler can still warn when a new phase is left unhandled.
    return {};
}

}  // namespace

PerformanceViewModelServices PerformanceViewModelServices::live() {
    PerformanceViewModelServices services;
    services.scheduler = PerformanceViewModelScheduler::system();
    services.auditStore = PerformanceAuditStore(PerformanceStorageDefaults::auditRootURL());
    services.backupStore =
        DisabledItemBackupStore(PerformanceStorageDefaults::disabledItemsRootURL());
    services.loginItemStore =
        DisabledLoginItemStore(PerformanceStorageDefaults::disabledLoginItemsRootURL());

    const PerformanceRAMReleaseProductGatePolicy gate{
        PerformanceRAMReleaseProductGateState::enabled(
            PerformanceRAMReleaseProductGatePolicy::defaultPlan())};
    // One controller instance serves both this field and the coordinator's memory-release runner
    // below, so a run started through a batch goes through the same object the view model holds.
    // Pressure and time are passed as functions, which lets the runner take fresh readings instead
    // of values fixed at start-up.
    services.ramExecutionController =
        std::make_shared<PerformanceRAMReleaseExecutionController>(gate.makeRunner(
            services.auditStore, PerformanceRAMReleaseSystemAllocator::makeDefault(),
            [] { return PerformanceMemoryPressureSnapshot::probe(); },
            [] { return platform::wallNow(); }));

    const PerformanceOptimizationScanner scanner;
    // The scanner is captured by value, since the local one is gone once this function returns.
    services.runScanPhase = [scanner](PerformanceScanPhase phase,
                                      std::weak_ptr<PerformanceScanReporting> sink,
                                      std::uint64_t generation) {
        return runLivePhase(scanner, phase, std::move(sink), generation);
    };

    // The snapshot, diagnostic and helper fetch closures share this monitor, which lives until the
    // last of them is destroyed. Each looks up the application's bundle path again on every call.
    const auto monitor = std::make_shared<PerformancePrivilegedHelperMonitor>(
        PerformancePrivilegedHelperMonitor::standard());
    services.helperSnapshot = [monitor] {
        return monitor->currentSnapshot(platform::runningApplicationBundlePath());
    };
    services.helperDiagnostic = [monitor](double timeout) {
        return monitor->runDiagnostic(platform::runningApplicationBundlePath(), timeout);
    };
    services.fetchBTMViaHelper = [monitor] {
        return BTMSnapshot::fetchViaHelper(readinessGatedTransport(
            monitor->installer, platform::runningApplicationBundlePath(), kBTMHelperTimeout));
    };
    services.fetchBTMInProcess = [] { return BTMSnapshot::fetchInProcess(); };
    services.setBTMEnrichmentFallbackEnabled = [](bool enabled) {
        platform::UserDefaults::standard().setBool(kBTMEnrichmentFallbackEnabledKey, enabled);
    };
    services.performanceLogPath = PerformanceExecutionCoordinator::performanceLogPath();
    // The defaults are read on each call, not once at start-up. The namespace qualifier is needed:
    // inside this member function the bare name would find the field being assigned, not the free
    // function.
    services.isBTMEnrichmentEnabled = [] {
        return brivane::isBTMEnrichmentEnabled(platform::UserDefaults::standard());
    };

    // Takes copies of the two stores, so both must already be set on the services at this point.
    PerformanceExecutionCoordinator coordinator;
    coordinator.auditStore = services.auditStore;
    coordinator.backupStore = services.backupStore;
    coordinator.commandRunner = makePrivilegedHelperCommandRunner();
    coordinator.helperUnavailableReason = makePrivilegedHelperReadinessCheck();
    // Capturing the shared pointer by value keeps the controller alive as long as the coordinator,
    // even if the services object is destroyed first.
    coordinator.ramReleaseRunner =
        [controller = services.ramExecutionController](
            const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token,
            const PerformanceRAMReleaseProgressCallback& progress) {
            return controller->run(token, progress);
        };
    // This copies the coordinator, so every field must be filled in before this line; a later
    // change to the local one would not reach batches or rollbacks.
    const auto shared = std::make_shared<const PerformanceExecutionCoordinator>(coordinator);
    services.runBatch = [shared](const std::vector<PerformanceTask>& tasks, bool confirmed,
                                 const PerformanceRAMReleaseProgressCallback& ramProgress,
                                 const PerformanceTaskExecutionEventCallback& onEvent,
                                 const std::shared_ptr<PerformanceBatchCancellationToken>& token) {
        return shared->executeLiveWithEvents(tasks, confirmed, ramProgress, onEvent, token);
    };
    services.rollback = [shared](const std::string& manifestPath) {
        return shared->rollback(manifestPath);
    };
    // The path goes in as an argument beside the fixed script and is not spliced into its text
    // here.
    services.restoreLoginItem = [](const std::string& path) {
        return LoginItemAppleScriptRunner::run(
            std::string(LoginItemAppleScriptRunner::restoreScript), {path});
    };
    services.kickstart = [](const LaunchctlCommand& command, double timeout) {
        return runLaunchctlKickstart(command.executablePath, command.arguments, timeout);
    };
    services.openURL = [](const std::string& url) { return platform::openURL(url); };
    // The error-code overload does not throw when the check itself fails, for example on a folder
    // that may not be searched; such a path is reported as not existing. Directories count as
    // existing too.
    services.fileExists = [](const std::string& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
    };
    services.sha256 = [](const std::string& path) { return DisabledItemBackupStore::sha256(path); };
    // Only success or failure gets through; the reason for a failed move is dropped here.
    services.moveToTrash = [](const std::string& path) {
        return platform::moveToTrash(path).succeeded();
    };
    services.executionMode = processExecutionMode;
    // The real user ID, not the effective one, read once when the services are built.
    services.userID = static_cast<std::uint32_t>(::getuid());
    return services;
}

}  // namespace brivane
