/*
 * Checks a deliberate crash in the middle of a removal run, by starting the real application as a
 * child process and reading the journal it leaves behind. The child journals a run start and an
 * attempt, then is killed by SIGKILL before any outcome, which is what the reconciler has to
 * recognise as an interrupted run. The journal's path comes from an environment variable or,
 * without one, from a new private folder under the temporary directory. The later tests call the
 * path helpers, and the failing case of the simulation, inside the test process itself.
 */
#include "junk/journal/junk_journal_crash_simulation.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "junk/journal/junk_removal_audit_reconciler.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "platform/process/process_runner.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;

// Runs the application with the crash simulation; `journal` set names the journal.
platform::ProcessResult runCrashSimulation(const std::string& home,
                                           const std::optional<std::string>& journal,
                                           const std::optional<std::string>& temporaryFolder) {
    // The environment is listed entry by entry. HOME points the child at the test's own folder,
    // and the offscreen platform lets Qt start without a display.
    platform::ProcessRequest request;
    request.executable = BRIVANE_EXECUTABLE;
    request.arguments = {"--brivane-junk-wal-crashsim"};
    request.environment = {"HOME=" + home, "QT_QPA_PLATFORM=offscreen"};
    if (journal)
        request.environment.push_back(std::string(kJunkWalCrashSimulationPathVariable) + "=" +
                                      *journal);
    if (temporaryFolder)
        request.environment.push_back("TMPDIR=" + *temporaryFolder);
    // Sanitizer options set for the test process are handed on by name, so that a sanitized build
    // of the child runs under the same settings.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        request.environment.push_back(std::string("ASAN_OPTIONS=") + asan);
    // A child that neither dies nor exits is given up after a minute, so a hang becomes a failed
    // test.
    request.timeout = std::chrono::seconds(60);
    return platform::PosixProcessRunner().run(request);
}

std::string contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(JunkJournalCrashSimulation, DiesAfterItsTwoEventsAndLeavesOneInterruptedRun) {
    testing::ScopedHome home;
    // Uses the default journal path under the scoped home. The child is told this path explicitly,
    // and the sweep at the end of the test finds the same file without being given one.
    const std::string journal = junkRemovalAuditJournalPath();

    const platform::ProcessResult result = runCrashSimulation(home.path(), journal, std::nullopt);

    // An ordinary exit would also be a failure here. The launch error and the child's error output
    // are printed because a missing executable looks the same from the outcome alone.
    ASSERT_EQ(result.outcome, platform::ProcessOutcome::killedBySignal)
        << result.launchError << result.standardError;
    EXPECT_EQ(result.terminationSignal, SIGKILL);
    const auto events = JunkRemovalAuditReconciler::readAuditEvents(journal);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "runStarted");
    EXPECT_EQ(events[0].origin, "crashsim");
    EXPECT_EQ(events[0].plannedCount, 1);
    EXPECT_EQ(events[0].plannedBytes, 1);
    const JunkRemovalAuditEvent& attempt = events[1];
    EXPECT_EQ(attempt.kind, "attempting");
    // The attempt must be on disk before the removal it announces, and its tier is recorded as
    // critical. That the line outlives SIGKILL is what this test demonstrates.
    EXPECT_EQ(attempt.durabilityTier, "critical");
    EXPECT_EQ(attempt.runID, events[0].runID);
    EXPECT_EQ(attempt.origin, "crashsim");
    EXPECT_EQ(attempt.category, "c");
    EXPECT_EQ(attempt.estimatedBytes, 1);
    // An attempt without an outcome in the whole journal is the mark of an interrupted run.
    EXPECT_FALSE(attempt.outcomeKind);
    // The simulated item, hashed with the built-in salt of eight lower-case letters.
    const JunkRemovalAuditStore hasher("unused", [] { return std::string("crashsim"); });
    EXPECT_EQ(attempt.pathHash, hasher.pathHash(platform::FileURL("/tmp/brivane-crashsim-target")));
    // The attempt is made after the run start was written.
    EXPECT_GE(attempt.monotonicUptimeNanos, events[0].monotonicUptimeNanos);
    // Plain string comparison is enough, because these UTC timestamps have a fixed width and so
    // sort by time.
    EXPECT_GE(attempt.timestamp, events[0].timestamp);

    // The next start's sweep finds the run; the one after has nothing left to say.
    const auto first = sweepInterruptedJunkRemovalRuns();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].runID.string(), events[0].runID);
    // The one attempt has no matching outcome, so it counts as 1. The start is known and the
    // summary is missing because the process died before writing it.
    EXPECT_EQ(first[0].attemptingWithoutOutcome, 1);
    EXPECT_TRUE(first[0].hadRunStarted);
    EXPECT_FALSE(first[0].hadRunSummary);
    // The first sweep has acknowledged the run, so the same journal reports nothing the second
    // time.
    EXPECT_TRUE(sweepInterruptedJunkRemovalRuns().empty());
}

TEST(JunkJournalCrashSimulation, ByDefaultWritesInAFreshPrivateFolderAndFollowsNoPlantedLink) {
    testing::ScopedHome home;
    testing::TempDir temporary;
    // Another user's link at the name the journal would have in the shared folder.
    const std::string victim = temporary.write("victim/owned-by-someone", "untouched\n");
    fs::create_symlink(victim, temporary / "brivane-wal-crashsim.jsonl");

    // No journal path is given, which makes the child choose its own place under the TMPDIR it
    // receives.
    const platform::ProcessResult result =
        runCrashSimulation(home.path(), std::nullopt, temporary.path());

    ASSERT_EQ(result.outcome, platform::ProcessOutcome::killedBySignal)
        << result.launchError << result.standardError;
    EXPECT_EQ(contents(victim), "untouched\n");
    std::vector<std::string> journals;
    for (const auto& entry : fs::directory_iterator(temporary.path())) {
        // Symbolic links are tested first, since is_directory follows them. What remains after
        // skipping the link and the folder of its target must be created by the child.
        if (entry.is_symlink() || entry.path().filename() == "victim")
            continue;
        ASSERT_TRUE(entry.is_directory()) << entry.path();
        struct stat status {};
        // Uses lstat so that the mode and owner belong to the entry itself and not to something it
        // points to.
        ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u) << entry.path();
        EXPECT_EQ(status.st_uid, ::geteuid());
        journals.push_back(entry.path() / "brivane-wal-crashsim.jsonl");
    }
    // Exactly one new folder is expected. The events read from it then show that the journal
    // really went there.
    ASSERT_EQ(journals.size(), 1u);
    const auto events = JunkRemovalAuditReconciler::readAuditEvents(journals.front());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, "attempting");
}

TEST(JunkJournalCrashSimulation, EachDefaultJournalHasAFolderOfItsOwn) {
    testing::TempDir temporary;
    // Two calls with the same parent must give different folders while the file name stays the
    // same, so simulations running side by side do not share a journal.
    const auto first = makePrivateJunkJournalCrashSimulationPath(temporary.path());
    const auto second = makePrivateJunkJournalCrashSimulationPath(temporary.path());
    ASSERT_TRUE(first && second);
    EXPECT_NE(fs::path(*first).parent_path(), fs::path(*second).parent_path());
    EXPECT_EQ(fs::path(*first).filename(), "brivane-wal-crashsim.jsonl");
    EXPECT_EQ(fs::path(*first).parent_path().parent_path(), temporary.path());
    // The parent folder is not created on demand. If it is missing, the result is empty.
    EXPECT_FALSE(makePrivateJunkJournalCrashSimulationPath(temporary / "missing"));
}

TEST(JunkJournalCrashSimulation, TheEnvironmentNamesTheJournal) {
    ::setenv(kJunkWalCrashSimulationPathVariable, "/somewhere/./journal.jsonl", 1);
    // The path comes back normalised, with the ./ step removed.
    EXPECT_EQ(configuredJunkJournalCrashSimulationPath(), "/somewhere/journal.jsonl");
    ::setenv(kJunkWalCrashSimulationPathVariable, "", 1);
    EXPECT_FALSE(configuredJunkJournalCrashSimulationPath());
    ::unsetenv(kJunkWalCrashSimulationPathVariable);
    // Unset again before the test ends, because the environment belongs to the whole process and
    // would carry over into later tests.
    EXPECT_FALSE(configuredJunkJournalCrashSimulationPath());
}

TEST(JunkJournalCrashSimulation, FailsPlainlyWhenTheJournalCannotBeWritten) {
    testing::TempDir dir;
    dir.write("blocked", "a file where a folder should be");
    // A regular file stands where the path needs a folder, so the journal cannot be opened
    // whatever the rights of the user.
    const std::string path = dir / "blocked/journal.jsonl";
    ::setenv(kJunkWalCrashSimulationPathVariable, path.c_str(), 1);
    // This runs in the test process, not in a child. It can return 1 only because the journal
    // fails; a simulation that got through would end in SIGKILL and take the test program with it,
    // so the path must stay unwritable.
    EXPECT_EQ(runJunkJournalCrashSimulation(), 1);
    ::unsetenv(kJunkWalCrashSimulationPathVariable);
}

}  // namespace
}  // namespace brivane
