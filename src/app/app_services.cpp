/*
 * Fills in the table through which start-up and the window reach the other features. The
 * self-tests, launch tasks, Trash watcher and helper refresh are stored as functions, so their
 * work waits until someone calls them. Building the table still has one immediate effect outside
 * the returned value: it sets the factory that junk scans use to inspect directories. One helper
 * installer is obtained per call and backs both the registration object and the refresh function,
 * so the two act on the same helper.
 */
#include "app/app_services.h"

#include <cstdlib>

#include "app/helper_registration.h"
#include "app/performance_helper_refresh.h"
#include "app/preferences/release_feed.h"
#include "applications/trash/trash_app_monitor.h"
#include "applications/uninstall/privileged_file_remover_client.h"
#include "junk/binaries/universal_binary_validation.h"
#include "junk/diagnostics/tier2_diagnostics_store.h"
#include "junk/journal/junk_journal_crash_simulation.h"
#include "junk/journal/junk_removal_audit_reconciler.h"
#include "performance/client/performance_privileged_helper_configuration.h"
#include "performance/client/performance_privileged_helper_installer.h"
#include "performance/selftest/performance_safety_validation.h"
#include "platform/plist/user_defaults.h"
#include "platform/service/service_manager.h"

namespace brivane::app {

namespace {

// Flattens the fixtures' results into the strings the launch self-test carries. Both lists stay
// empty when neither set of fixtures returns a failure.
PerformanceSafetyValidationFailures runPerformanceSafetyValidation() {
    PerformanceSafetyValidationFailures failures;
    for (const auto& failure : PerformanceSafetyValidation::validatePolicyFixtures())
        failures.policy.push_back({failure.name,
                                   std::string(PerformanceSafetyValidation::name(failure.expected)),
                                   std::string(PerformanceSafetyValidation::name(failure.actual))});
    // Taken by mutable reference so the strings can be moved out; the policy loop above has to
    // build its text from the expected and actual values.
    for (auto& failure : PerformanceSafetyValidation::validateExecutionFixtures())
        failures.execution.push_back({std::move(failure.name), std::move(failure.reason)});
    return failures;
}

// A null manager selects the standard installer. A given one goes into a new installer that keeps
// the configured service and plist names, so only the way to the system differs.
std::shared_ptr<PerformancePrivilegedHelperInstaller> helperInstaller(
    std::shared_ptr<platform::ServiceManager> serviceManager) {
    if (!serviceManager) {
        return PerformancePrivilegedHelperInstaller::standard();
    }
    return std::make_shared<PerformancePrivilegedHelperInstaller>(
        std::string(PerformancePrivilegedHelperConfiguration::serviceName),
        std::string(PerformancePrivilegedHelperConfiguration::plistName),
        PerformancePrivilegedHelperBundleManifest::standard(), std::move(serviceManager),
        platform::runningApplicationBundlePath());
}

}  // namespace

AppServices builtInAppServices(const AppServiceSeams& seams) {
    AppServices services;
    services.launchTasks.warmUpKnowledgeBase = warmUpKnowledgeBase;
    services.launchTasks.sweepInterruptedJunkRuns = [] { (void)sweepInterruptedJunkRemovalRuns(); };
    services.launchTasks.sweepTier2Diagnostics = sweepJunkSessionDiagnostics;
    services.selfTests.performanceSafetyValidation = runPerformanceSafetyValidation;
    // Kills the process once its events are written; it returns only when it could not
    // write them, with the status to end on.
    services.selfTests.simulateJunkWalCrash = [] { std::exit(runJunkJournalCrashSimulation()); };
    services.selfTests.universalBinaryValidation = [] {
        return universalBinaryValidationFailures();
    };
    // Its answer is not looked at: a Trash that cannot be watched offers nothing.
    services.startTrashWatcher = [] { (void)TrashAppMonitor::shared().start(); };
    // The refresh function below captures this pointer by value, which keeps the installer alive
    // after this call returns.
    const auto installer = helperInstaller(seams.serviceManager);
    services.helperRegistration = std::make_shared<InstalledHelperRegistration>(installer);
    // Every junk scan from now on measures root-owned system caches through the helper,
    // while it is registered.
    setPrivilegedDirectoryInspectorFactory(helperDirectoryInspection(
        services.helperRegistration, std::make_shared<PrivilegedFileRemoverClient>()));
    services.refreshPerformanceHelper = [installer] { refreshPerformanceHelper(*installer); };
    // The feed address is passed as a function, so the user defaults are read when the lookup asks
    // for it, not while the table is built.
    services.releaseLookup =
        appcastReleaseLookup({[] { return releaseFeedURL(platform::UserDefaults::standard()); },
                              mainBundleAppVersion, seams.releaseFeedCAFile});
    return services;
}

}  // namespace brivane::app
