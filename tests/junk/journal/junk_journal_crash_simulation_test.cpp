#include "junk/journal/junk_journal_crash_simulation.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#include "junk/journal/junk_removal_audit_reconciler.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "platform/process/process_runner.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

TEST(JunkJournalCrashSimulation, DiesAfterItsTwoEventsAndLeavesOneInterruptedRun) {
    testing::ScopedHome home;
    const std::string journal = junkRemovalAuditJournalPath();

    platform::ProcessRequest request;
    request.executable = BRIVANE_EXECUTABLE;
    request.arguments = {"--brivane-junk-wal-crashsim"};
    request.environment = {"HOME=" + home.path(), "QT_QPA_PLATFORM=offscreen",
                           std::string(kJunkWalCrashSimulationPathVariable) + "=" + journal};
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        request.environment.push_back(std::string("ASAN_OPTIONS=") + asan);
    request.timeout = std::chrono::seconds(60);
    const platform::ProcessResult result = platform::PosixProcessRunner().run(request);

    ASSERT_EQ(result.outcome, platform::ProcessOutcome::killedBySignal)
        << result.launchError << result.standardError;
    EXPECT_EQ(result.terminationSignal, SIGKILL);
    const auto events = JunkRemovalAuditReconciler::readAuditEvents(journal);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "runStarted");
    EXPECT_EQ(events[1].kind, "attempting");
    EXPECT_EQ(events[1].durabilityTier, "critical");
    EXPECT_EQ(events[1].runID, events[0].runID);

    // The next start's sweep finds the run; the one after has nothing left to say.
    const auto first = sweepInterruptedJunkRemovalRuns();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].runID.string(), events[0].runID);
    EXPECT_EQ(first[0].attemptingWithoutOutcome, 1);
    EXPECT_TRUE(first[0].hadRunStarted);
    EXPECT_FALSE(first[0].hadRunSummary);
    EXPECT_TRUE(sweepInterruptedJunkRemovalRuns().empty());
}

TEST(JunkJournalCrashSimulation, FailsPlainlyWhenTheJournalCannotBeWritten) {
    testing::TempDir dir;
    dir.write("blocked", "a file where a folder should be");
    const std::string path = dir / "blocked/journal.jsonl";
    ::setenv(kJunkWalCrashSimulationPathVariable, path.c_str(), 1);
    EXPECT_EQ(runJunkJournalCrashSimulation(), 1);
    ::unsetenv(kJunkWalCrashSimulationPathVariable);
}

}  // namespace
}  // namespace brivane
