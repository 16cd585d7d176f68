#include "app/app_services.h"

#include <cstdlib>

#include "junk/diagnostics/tier2_diagnostics_store.h"
#include "junk/journal/junk_journal_crash_simulation.h"
#include "junk/journal/junk_removal_audit_reconciler.h"

namespace brivane::app {

AppServices builtInAppServices() {
    AppServices services;
    services.launchTasks.warmUpKnowledgeBase = warmUpKnowledgeBase;
    services.launchTasks.sweepInterruptedJunkRuns = [] { (void)sweepInterruptedJunkRemovalRuns(); };
    services.launchTasks.sweepTier2Diagnostics = sweepJunkSessionDiagnostics;
    // Kills the process once its events are written; it returns only when it could not
    // write them, with the status to end on.
    services.selfTests.simulateJunkWalCrash = [] { std::exit(runJunkJournalCrashSimulation()); };
    // Still to come with their features: the performance safety and universal-binary
    // self-tests, the Trash watcher, the helper's installer and client, and the release
    // feed.
    return services;
}

}  // namespace brivane::app
