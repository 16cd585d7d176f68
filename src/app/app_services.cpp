#include "app/app_services.h"

#include <cstdlib>

#include "junk/binaries/universal_binary_validation.h"
#include "junk/diagnostics/tier2_diagnostics_store.h"
#include "junk/journal/junk_journal_crash_simulation.h"
#include "junk/journal/junk_removal_audit_reconciler.h"
#include "performance/selftest/performance_safety_validation.h"

namespace brivane::app {

namespace {

PerformanceSafetyValidationFailures runPerformanceSafetyValidation() {
    PerformanceSafetyValidationFailures failures;
    for (const auto& failure : PerformanceSafetyValidation::validatePolicyFixtures())
        failures.policy.push_back({failure.name,
                                   std::string(PerformanceSafetyValidation::name(failure.expected)),
                                   std::string(PerformanceSafetyValidation::name(failure.actual))});
    for (auto& failure : PerformanceSafetyValidation::validateExecutionFixtures())
        failures.execution.push_back({std::move(failure.name), std::move(failure.reason)});
    return failures;
}

}  // namespace

AppServices builtInAppServices() {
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
    // Still to come with their features: the Trash watcher, the helper's installer and
    // client, and the release feed.
    return services;
}

}  // namespace brivane::app
