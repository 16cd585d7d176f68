/*
 * Checks what the reconciler makes of a removal journal: which runs count as interrupted, which
 * recent runs it lists, how it sums up outcome reasons and how it keeps its files of run IDs. The
 * tests write events through the real store and read the file back, so writer and reader have to
 * agree on the format. An attempt's event ID goes into its outcome as the parent, and that link
 * decides whether the attempt is closed. A run is listed when it has a start but no summary, or an
 * attempt that no outcome names.
 */
#include "junk/journal/junk_removal_audit_reconciler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "junk/journal/junk_removal_audit_store.h"
#include "platform/core/trace.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using Tier = JunkRemovalAuditDurabilityTier;

// Events of made-up runs, written as the store writes them.
class JournalWriter {
  public:
    // A constant salt will do, since no test here compares path hashes.
    explicit JournalWriter(const std::string& path) : store_(path, [] { return "salt"; }) {}

    void start(const platform::Uuid& run, const std::string& origin = "junk.Caches") {
        store_.recordRunStart(run, origin, 1, 10);
    }
    // Returns the new event's ID, which outcome() takes as its parent. A caller that drops the ID
    // leaves the attempt open for good.
    std::string attempt(const platform::Uuid& run, const std::string& origin = "junk.Caches") {
        JunkRemovalAuditEvent e = makeAuditEventHeader(run, origin, kAuditKindAttempting);
        e.durabilityTier = "standard";
        store_.appendEvent(e, Tier::standard);
        return e.eventID;
    }
    // Without a parent the outcome closes no attempt; without a kind it is counted as "unknown".
    // The origin stays "junk.Caches" even for a run started under another one.
    void outcome(const platform::Uuid& run, std::optional<std::string> parent,
                 std::optional<std::string> kind = "removed",
                 std::optional<std::string> errorClass = std::nullopt) {
        JunkRemovalAuditEvent e = makeAuditEventHeader(run, "junk.Caches", kAuditKindOutcome);
        e.parentEventID = std::move(parent);
        e.outcomeKind = std::move(kind);
        e.errorClass = std::move(errorClass);
        store_.appendEvent(e, Tier::standard);
    }
    // Each success is one removed item of 10 bytes, so three of them give a summary of 3 successes
    // and 30 bytes.
    void summary(const platform::Uuid& run, std::int64_t successes = 1) {
        JunkRemovalExecutionReport report;
        for (std::int64_t i = 0; i < successes; ++i) {
            JunkRemovalExecutionItem item;
            item.kind = JunkRemovalOutcomeKind::removed;
            item.estimatedRemovedBytes = 10;
            report.itemOutcomes.push_back(item);
        }
        store_.recordRunSummary(run, "junk.Caches", report);
    }
    void raw(const JunkRemovalAuditEvent& event) { store_.appendEvent(event, Tier::standard); }

  private:
    JunkRemovalAuditStore store_;
};

class JunkRemovalAuditReconcilerTest : public ::testing::Test {
  protected:
    // Reads the files afresh on each call, so a test can write more events between two calls and
    // see the verdict change. The acknowledged runs are given as ID strings.
    std::vector<JunkRemovalInterruptedRun> interrupted(const std::set<std::string>& acked = {}) {
        return JunkRemovalAuditReconciler::interruptedRuns(
            JunkRemovalAuditReconciler::readJournalHistory(journal_), acked);
    }

    testing::TempDir dir_;
    // Members are built in the order they are declared: the folder must exist before the path is
    // formed from it, and the path before the writer takes it.
    const std::string journal_ = dir_ / "junk-removal-audit.jsonl";
    JournalWriter writer_{journal_};
};

// Writes one finished run, three that each lack something and one event that belongs to no run,
// then expects just two of them back.
TEST_F(JunkRemovalAuditReconcilerTest, FindsRunsLeftOpenOrWithAnAttemptWithoutOutcome) {
    const auto closed = platform::Uuid::random();
    writer_.start(closed);
    writer_.outcome(closed, writer_.attempt(closed));
    writer_.summary(closed);

    // With no attempt at all, the missing summary alone gets this run listed, with 0 open
    // attempts.
    const auto startedOnly = platform::Uuid::random();
    writer_.start(startedOnly, "smartcare.junk");

    // This run has its summary, so only the attempt that no outcome names can get it listed.
    const auto dangling = platform::Uuid::random();
    writer_.start(dangling);
    writer_.attempt(dangling);
    writer_.outcome(dangling, std::nullopt);  // closes no attempt
    writer_.summary(dangling);

    // There is neither start nor summary here, but the one attempt is closed. A missing summary
    // counts only against a run whose start is in the journal, so this run is not listed.
    const auto withoutStart = platform::Uuid::random();
    writer_.outcome(withoutStart, writer_.attempt(withoutStart));

    // The header is built from a valid ID, which is then overwritten. Were the text accepted as a
    // run ID, this lone start would show up as a third interrupted run.
    JunkRemovalAuditEvent notARun =
        makeAuditEventHeader(platform::Uuid(), "x", kAuditKindRunStarted);
    notARun.runID = "not-a-uuid";
    writer_.raw(notARun);

    const auto runs = interrupted();
    ASSERT_EQ(runs.size(), 2u);
    // After ID and origin come the open attempts, whether a start was seen and whether a summary
    // was seen. The runs come back in the order they were written.
    EXPECT_EQ(runs[0], (JunkRemovalInterruptedRun{startedOnly, "smartcare.junk", 0, true, false}));
    EXPECT_EQ(runs[1], (JunkRemovalInterruptedRun{dangling, "junk.Caches", 1, true, true}));

    EXPECT_EQ(interrupted({startedOnly.string()}).size(), 1u);
}

// Both runs end with one open attempt and no summary; they differ only in the closing marker,
// which sets the last field, journalFull.
TEST_F(JunkRemovalAuditReconcilerTest, ARunThatWroteItsClosingMarkerIsNoCrash) {
    // The disk filled up: the marker went in, the last outcome and the summary did not.
    const auto full = platform::Uuid::random();
    // Two attempts and one outcome leave 1 attempt open.
    writer_.start(full);
    writer_.outcome(full, writer_.attempt(full));
    writer_.attempt(full);
    JunkRemovalAuditEvent marker = makeAuditEventHeader(full, "junk.Caches", kAuditKindRunClosing);
    marker.errorClass = std::string(kAuditErrorClassJournalFull);
    writer_.raw(marker);
    const auto crashed = platform::Uuid::random();
    writer_.start(crashed);
    writer_.attempt(crashed);

    const auto runs = interrupted();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (JunkRemovalInterruptedRun{full, "junk.Caches", 1, true, false, true}));
    EXPECT_EQ(runs[1], (JunkRemovalInterruptedRun{crashed, "junk.Caches", 1, true, false, false}));
    // Its summary, written later with room again, still leaves it listed: an outcome is
    // missing, and it is still the full disk's doing.
    writer_.summary(full);
    ASSERT_EQ(interrupted().size(), 2u);
    EXPECT_TRUE(interrupted()[0].journalFull);
    EXPECT_TRUE(interrupted()[0].hadRunSummary);
}

// The start and the attempt lie in the previous generation, the outcome and the summary in the
// current one. Judged file by file, the run would look open; the parent ID has to be matched
// across both.
TEST_F(JunkRemovalAuditReconcilerTest, JudgesARunSplitOverBothGenerations) {
    const auto run = platform::Uuid::random();
    JournalWriter previous(previousGenerationPath(journal_));
    previous.start(run);
    const std::string attempt = previous.attempt(run);
    EXPECT_EQ(interrupted().size(), 1u);
    writer_.outcome(run, attempt);
    writer_.summary(run);
    EXPECT_TRUE(interrupted().empty());
}

TEST_F(JunkRemovalAuditReconcilerTest, ATornLineHidesNothingButItself) {
    const auto crashed = platform::Uuid::random();
    writer_.start(crashed, "junk.\u7F13\u5B58");
    writer_.attempt(crashed, "junk.\u7F13\u5B58");
    // The crash cut the outcome line inside a character of more than one byte.
    {
        // The cut needs the encoder to write the character as plain UTF-8. Its three bytes are
        // split after the first. If it were escaped, find() would return npos, npos + 1 would wrap
        // to 0 and nothing would be written.
        JunkRemovalAuditEvent cut = makeAuditEventHeader(crashed, "junk.\u7F13\u5B58", "outcome");
        const std::string line = *encodeAuditEvent(cut);
        const std::size_t inside = line.find("\u7F13") + 1;
        std::ofstream(journal_, std::ios::app | std::ios::binary) << line.substr(0, inside);
    }
    // The torn bytes end without a newline, so this run's first event must not be joined to them.
    const auto next = platform::Uuid::random();
    writer_.start(next);
    writer_.outcome(next, writer_.attempt(next));
    writer_.summary(next);

    const auto runs = interrupted();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].runID, crashed);
    EXPECT_EQ(runs[0].attemptingWithoutOutcome, 1);
    EXPECT_EQ(runs[0].origin, "junk.\u7F13\u5B58");
    // Only a run with a summary is a recent run, so the crashed one is absent.
    const auto recent = JunkRemovalAuditReconciler::recentRuns(journal_, 20);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].runID, next);

    // What was left out is counted, in both generations: the torn line, a line of bytes
    // that are not UTF-8, and a line missing a required key.
    EXPECT_EQ(JunkRemovalAuditReconciler::readJournalHistoryCounting(journal_).unreadableLines, 1u);
    // Two more lines that cannot be read, now in the previous generation, raise the count from 1
    // to 3.
    std::ofstream(previousGenerationPath(journal_), std::ios::binary)
        << "\xff\xfe\n{\"schemaVersion\":1}\n";
    const auto reading = JunkRemovalAuditReconciler::readJournalHistoryCounting(journal_);
    EXPECT_EQ(reading.unreadableLines, 3u);
    EXPECT_EQ(reading.events.size(),
              JunkRemovalAuditReconciler::readJournalHistory(journal_).size());
}

// Summaries alone are enough here: the runs have no start and no attempts.
TEST_F(JunkRemovalAuditReconcilerTest, RecentRunsAreNewestFirstAndLimited) {
    std::vector<platform::Uuid> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(platform::Uuid::random());
        writer_.summary(runs.back(), i + 1);
    }
    const auto all = JunkRemovalAuditReconciler::recentRuns(journal_, 10);
    ASSERT_EQ(all.size(), 3u);
    // Written within a millisecond or not, the one written later comes first.
    EXPECT_EQ(all[0].runID, runs[2]);
    EXPECT_EQ(all[0].successCount, 3);
    EXPECT_EQ(all[0].estimatedRemovedBytes, 30);
    EXPECT_EQ(all[0].outcomeKindBreakdown, "removed=3");
    EXPECT_EQ(all[2].runID, runs[0]);
    EXPECT_TRUE(JunkRemovalAuditReconciler::recentRuns(journal_, 0).empty());
    EXPECT_EQ(JunkRemovalAuditReconciler::recentRuns(journal_, 2).size(), 2u);
}

// "failed" comes before "removed" although it has the lower count, so the text is not ordered by
// frequency. The brackets hold the error classes of that kind, each with its own count.
TEST_F(JunkRemovalAuditReconcilerTest, OutcomeReasonsCountKindsAndErrorClassesPerRun) {
    const auto run = platform::Uuid::random();
    for (int i = 0; i < 3; ++i)
        writer_.outcome(run, std::nullopt);
    writer_.outcome(run, std::nullopt, "failed", "NSCocoaErrorDomain#513");
    writer_.outcome(run, std::nullopt, "failed", "NSCocoaErrorDomain#513");
    const auto other = platform::Uuid::random();
    writer_.outcome(other, std::nullopt, std::nullopt, std::nullopt);

    const auto reasons = JunkRemovalAuditReconciler::outcomeReasonsByRun(journal_);
    EXPECT_EQ(reasons.at(run.string()), "failed\u00D72[NSCocoaErrorDomain#513:2] removed\u00D73");
    EXPECT_EQ(reasons.at(other.string()), "unknown\u00D71");
}

TEST(JunkRemovalRunIDFiles, AreRewrittenSortedOnlyWhenThereIsSomethingToAdd) {
    testing::TempDir dir;
    const std::string file = dir.write("ids", "B\n\nA");
    // An empty addition must leave the file byte for byte as it was, blank line included.
    JunkRemovalAuditReconciler::appendRunIDs({}, file);
    EXPECT_EQ(testing::readFile(file), "B\n\nA");
    EXPECT_EQ(JunkRemovalAuditReconciler::readRunIDs(file), (std::set<std::string>{"A", "B"}));

    const auto id = *platform::Uuid::parse("c621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // The lower-case ID is stored in upper case. The blank line goes, entries that are no UUIDs
    // stay, and the last line gets no newline.
    JunkRemovalAuditReconciler::appendRunIDs({id}, file);
    EXPECT_EQ(testing::readFile(file), "A\nB\nC621E1F8-C36C-495A-93FC-0C247A3E6E5F");

    EXPECT_TRUE(JunkRemovalAuditReconciler::readRunIDs(dir / "missing").empty());
    // The folders on the way to the file are made when they are missing.
    JunkRemovalAuditReconciler::appendRunIDs({id}, dir / "new/folder/ids");
    EXPECT_EQ(testing::readFile(dir / "new/folder/ids"), id.string());
}

// Both runs are interrupted, but one is already acknowledged. The first sweep returns and traces
// the other and writes its ID to the logged file; that entry is what keeps the second sweep empty.
TEST_F(JunkRemovalAuditReconcilerTest, TheSweepReportsEachInterruptedRunOnce) {
    const auto acked = platform::Uuid::random();
    writer_.start(acked);
    const auto open = platform::Uuid::random();
    writer_.start(open, "junk.Logs");
    writer_.attempt(open, "junk.Logs");
    const std::string ackedFile = dir_.write("acked", acked.string());
    const std::string loggedFile = dir_ / "logged";

    // Must exist before the sweep, or the trace line would not be caught.
    platform::ScopedTraceCapture traces;
    const auto first =
        JunkRemovalAuditReconciler::sweepInterruptedRuns(journal_, ackedFile, loggedFile);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].runID, open);
    EXPECT_EQ(traces.lines(),
              (std::vector<std::string>{"junk.audit.interrupted runID=" + open.string() +
                                        " origin=junk.Logs danglingAttempts=1 hadRunStarted=true "
                                        "hadRunSummary=false"}));
    EXPECT_EQ(testing::readFile(loggedFile), open.string());
    EXPECT_TRUE(
        JunkRemovalAuditReconciler::sweepInterruptedRuns(journal_, ackedFile, loggedFile).empty());
}

}  // namespace
}  // namespace brivane
