/*
 * Exercises the removal history from the journal on disk to the rows and banners the user reads.
 * Fixture tests append audit lines to journal files in a temporary home, reload the view model and
 * inspect its recent runs, interrupted runs and unreadable-line count. Loading, acknowledging and
 * exporting finish on a virtual scheduler, so a test must run it before reading results or files.
 * The remaining tests call the text functions directly with hand-made digests and runs, some of
 * them under a temporary ICU locale.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "junk/journal/junk_removal_audit_event.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_removal_history_texts.h"
#include "junk_test_support.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

class JunkHistoryTest : public ::testing::Test {
  protected:
    JunkHistoryTest() {
        auto services = testing::quietServices(scheduler_);
        // The path callbacks capture the fixture and read its members when they are called, so the
        // fixture has to outlive any use the model makes of them.
        services.journalPath = [this] { return journal_; };
        services.ackedRunsPath = [this] { return acked_; };
        model_ = JunkCleanupViewModel::create(std::move(services));
        // An output file stream creates a file but not its parent folders; without this, the
        // appends below would fail without a sound and the journal would stay absent.
        testing::FixtureTree(home_.path()).folder("Library/Logs/Brivane");
    }

    // The second argument sets both the time and the success count, so a row's count reveals which
    // run it is: 24 gives 14:00:24 and 24 successes. It must stay below 3600, because the hour is
    // fixed. Kinds other than a summary leave the payload unset.
    JunkRemovalAuditEvent event(const platform::Uuid& run, const std::string& kind, int second) {
        JunkRemovalAuditEvent e;
        e.runID = run.string();
        e.eventID = platform::Uuid::random().string();
        e.origin = "junk.Caches";
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "2026-03-05T14:%02d:%02d.000Z", second / 60,
                      second % 60);
        e.timestamp = stamp;
        e.kind = kind;
        if (kind == "runSummary") {
            e.summary = JunkRemovalRunSummaryPayload{};
            e.summary->terminationReason = "completed";
            e.summary->successCount = second;
        }
        return e;
    }
    // The temporary stream is closed at the end of the statement, so the line is on disk before a
    // later reload reads it.
    void append(const std::string& path, const JunkRemovalAuditEvent& e) {
        std::ofstream(path, std::ios::app) << *encodeAuditEvent(e) << "\n";
    }
    // The callback writes to a local variable, so the scheduler is drained before this returns. A
    // failed ASSERT leaves just this helper; the calling test carries on.
    void reload() {
        bool done = false;
        model_->reloadRemovalHistory([&] { done = true; });
        scheduler_->runUntilIdle();
        ASSERT_TRUE(done);
    }

    // Members are initialised in declaration order: the home must exist before the paths built
    // from it, and the journal path before the previous generation's path derived from it.
    testing::ScopedHome home_;
    const std::string journal_ = home_.path() + "/Library/Logs/Brivane/junk-removal-audit.jsonl";
    const std::string previous_ = previousGenerationPath(journal_);
    const std::string acked_ = home_.path() + "/Library/Logs/Brivane/junk-removal-audit.acked";
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    // Declared last, hence released first, while the paths and the scheduler its services refer to
    // still exist.
    std::shared_ptr<JunkCleanupViewModel> model_;
};

// The first reload finds no journal files and must give empty lists, not an error. Then runs 0 to
// 2 go to the previous generation and 3 to 24 to the current one. The newest come first and the
// list stops at 20, so the success counts go from 24 down to 5.
TEST_F(JunkHistoryTest, TwentyFiveRunsGiveTheTwentyNewestAndTheRotatedJournalCounts) {
    reload();
    EXPECT_TRUE(model_->recentRuns().empty());
    EXPECT_TRUE(model_->pendingInterruptedRuns().empty());
    for (int i = 0; i < 25; ++i) {
        const auto run = platform::Uuid::random();
        append(i < 3 ? previous_ : journal_, event(run, "runStarted", i));
        append(i < 3 ? previous_ : journal_, event(run, "runSummary", i));
    }
    reload();
    ASSERT_EQ(model_->recentRuns().size(), 20u);
    EXPECT_EQ(model_->recentRuns().front().successCount, 24);
    EXPECT_EQ(model_->recentRuns().back().successCount, 5);
    auto& rows = model_->recentRunsModel();
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(rows.cell(rows.idAt(0), JunkRecentRunsModel::origin).text, "Cleanup \u00B7 Caches");
    EXPECT_EQ(rows.cell(rows.idAt(0), JunkRecentRunsModel::status).text, "Done");
    EXPECT_EQ(rows.checkConsistency(), "");
}

// A start without a summary is what makes a run count as interrupted, so three bare starts give
// three pending runs.
TEST_F(JunkHistoryTest, AcknowledgedRunsLeaveTheListAndTheFileIsWrittenSorted) {
    std::vector<platform::Uuid> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(platform::Uuid::random());
        append(journal_, event(runs.back(), "runStarted", i));
    }
    reload();
    ASSERT_EQ(model_->pendingInterruptedRuns().size(), 3u);
    EXPECT_EQ(interruptedRunsMessage(model_->pendingInterruptedRuns().size()),
              "Detected 3 removal runs that did not finish cleanly, possibly because of a crash "
              "or force quit. View diagnostics for details.");

    // Seeds the file with an entry that belongs to none of these runs and has no final newline.
    // Acknowledging must keep it and must not glue the next id to it.
    std::ofstream(acked_) << "ZZZ-EARLIER";
    model_->acknowledgeInterruptedRuns();
    // The list empties at once, before the scheduler has run; the file is examined only after the
    // pending work is done.
    EXPECT_TRUE(model_->pendingInterruptedRuns().empty());
    scheduler_->runUntilIdle();
    std::vector<std::string> lines;
    std::ifstream in(acked_);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<std::string> expected = {"ZZZ-EARLIER"};
    for (const auto& run : runs)
        expected.push_back(run.string());
    // Run ids are random, so the expected order is worked out by sorting rather than written down.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);

    // The journal still holds the three starts, so after this reload the acknowledgement file
    // alone keeps them from coming back.
    reload();
    EXPECT_TRUE(model_->pendingInterruptedRuns().empty());

    // With nothing pending, nothing is written.
    const auto before = std::filesystem::last_write_time(acked_);
    model_->acknowledgeInterruptedRuns();
    scheduler_->runUntilIdle();
    EXPECT_EQ(std::filesystem::last_write_time(acked_), before);
}

TEST_F(JunkHistoryTest, TheExportRunsOffTheMainThreadAndHandsBackItsPath) {
    // The outer optional tells whether the callback has run and the inner one whether it received
    // a path, so "not yet called" and "export gave nothing" cannot be confused.
    std::optional<std::optional<std::string>> got;
    std::string generatedAt;
    auto services = testing::quietServices(scheduler_);
    // This number of seconds since the epoch is 2026-03-05T14:07:09Z, the string the export must
    // receive.
    services.wallNow = [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1'772'719'629));
    };
    services.exportDiagnostics = [&](const std::string& at) {
        generatedAt = at;
        return std::optional<std::string>("/tmp/x.txt");
    };
    auto model = JunkCleanupViewModel::create(std::move(services));
    // With background work held, the request must leave one queued job and no answer. Lifting the
    // hold does not run that job; it is started explicitly, and draining the scheduler then
    // delivers the callback.
    scheduler_->setBackgroundHeld(true);
    model->exportRemovalDiagnostics([&](std::optional<std::string> path) { got = path; });
    EXPECT_FALSE(got);
    EXPECT_EQ(scheduler_->heldBackgroundCount(), 1u);
    scheduler_->setBackgroundHeld(false);
    ASSERT_TRUE(scheduler_->runOneHeldBackground());
    scheduler_->runUntilIdle();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::optional<std::string>("/tmp/x.txt"));
    EXPECT_EQ(generatedAt, "2026-03-05T14:07:09Z");
}

TEST(JunkHistoryTexts, RowTexts) {
    struct Case {
        std::string origin;
        std::string label;
    };
    // Only the exact lower-case prefix "junk." is translated. With nothing after it the separator
    // is dropped too, and unknown origins are shown unchanged.
    const std::vector<Case> origins = {
        {"smartcare.junk", "Smart Care"},
        {"junk.", "Cleanup"},
        {"junk.System Junk", "Cleanup \u00B7 System Junk"},
        {"Junk.x", "Junk.x"},
        {"other", "other"},
    };
    for (const auto& c : origins)
        EXPECT_EQ(removalRunOriginLabel(c.origin), c.label) << c.origin;

    // One digest is altered step by step from here on, so each check depends on the assignments
    // before it; moving one changes the later results.
    JunkRemovalRunDigest digest;
    digest.terminationReason = "cancelled";
    EXPECT_EQ(removalRunStatusText(digest), "Stopped");
    EXPECT_EQ(removalRunStatusColorHex(digest), "FFD166");
    digest.terminationReason = "journalFull";
    EXPECT_EQ(removalRunStatusText(digest), "Disk Full");
    EXPECT_EQ(removalRunStatusColorHex(digest), "FFD166");
    digest.terminationReason = "";
    EXPECT_EQ(removalRunStatusText(digest), "Done");
    EXPECT_EQ(removalRunStatusColorHex(digest), "B7FF8A");

    // The counts are grouped by ICU's default locale. The checks up to the restore are EXPECTs,
    // which do not return early; an ASSERT among them could leave en_US in force for later tests.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    digest.successCount = 1234;
    digest.userVisibleFailureCount = 2;
    digest.estimatedRemovedBytes = 5'000'000;
    EXPECT_EQ(removalRunSummaryText(digest),
              "Succeeded 1,234 \u00B7 Not removed 2 \u00B7 Estimated 5 MB \u00B7 Measured \u2014");
    digest.measuredFreedBytes = 2000;
    EXPECT_NE(removalRunSummaryText(digest).find("Measured 2 KB"), std::string::npos);
    // A run recorded with its refusals counts them as not removed; an older line gives its
    // failures alone.
    digest.notRemovedCount = 3;
    // The recorded count of 3 replaces the earlier failure count of 2; it is not added to it,
    // which would give 5.
    EXPECT_NE(removalRunSummaryText(digest).find("Not removed 3"), std::string::npos);
    // What a stop or the full disk left unstarted is said apart.
    digest.notAttemptedCount = 1200;
    EXPECT_EQ(removalRunSummaryText(digest),
              "Succeeded 1,234 \u00B7 Not removed 3 \u00B7 Not started 1,200 \u00B7 Estimated "
              "5 MB \u00B7 Measured 2 KB");
    digest.notAttemptedCount = 0;

    // A dry run says it was one, in its status and its summary.
    digest.dryRun = true;
    // The measured 2,000 bytes are still set, yet the dry-run summary omits them and puts its
    // counts in the conditional. Cancelling afterwards shows that "Stopped" outranks "Dry Run".
    EXPECT_EQ(removalRunStatusText(digest), "Dry Run");
    EXPECT_EQ(removalRunStatusColorHex(digest), "9AD0FF");
    EXPECT_EQ(removalRunSummaryText(digest),
              "Would remove 1,234 \u00B7 Would not remove 3 \u00B7 Estimated 5 MB");
    digest.terminationReason = "cancelled";
    EXPECT_EQ(removalRunStatusText(digest), "Stopped");
    icu::Locale::setDefault(previous, status);

    EXPECT_FALSE(unreadableJournalLinesText(0));
    EXPECT_EQ(unreadableJournalLinesText(1),
              "1 line of the cleanup journal could not be read, so it is not counted here.");
    EXPECT_EQ(unreadableJournalLinesText(4),
              "4 lines of the cleanup journal could not be read, so they are not counted here.");
}

TEST_F(JunkHistoryTest, ALoadCountsTheLinesItCouldNotReadAndTellsADryRunApart) {
    const auto dry = platform::Uuid::random();
    JunkRemovalAuditEvent summary = event(dry, "runSummary", 3);
    // The dry-run mark exists both on the event and in its summary payload, and both are set here.
    // A summary without a start is still enough for the run to be listed.
    summary.summary->dryRun = true;
    summary.dryRun = true;
    append(journal_, summary);
    std::ofstream(journal_, std::ios::app) << "{\"torn\n";
    std::ofstream(previous_, std::ios::app) << "not json\n";
    reload();
    ASSERT_EQ(model_->recentRuns().size(), 1u);
    EXPECT_TRUE(model_->recentRuns()[0].dryRun);
    // One broken line sits in each generation, so the count of 2 covers both files, and neither
    // line stops the good one from being read.
    EXPECT_EQ(model_->unreadableJournalLines(), 2u);
}

// A full disk also leaves a run unfinished in the journal, but it must not be reported as a crash.
// The full-disk title appears when all runs are of that kind; one other run is enough for the
// crash title. In the mixed row the message counts the kinds apart, 2 and then 1, with the
// full-disk sentence first.
TEST(JunkHistoryTexts, ARunTheJournalCouldNotCloseForAFullDiskIsNoCrash) {
    const auto run = [](bool journalFull) {
        JunkRemovalInterruptedRun r;
        r.runID = platform::Uuid::random();
        r.hadRunStarted = true;
        r.journalFull = journalFull;
        return r;
    };
    struct Case {
        std::vector<JunkRemovalInterruptedRun> runs;
        std::string title;
        std::string message;
    };
    const std::string crashTitle = "Previous cleanup may have ended unexpectedly";
    const std::string fullTitle = "The cleanup journal could not record all of a previous cleanup";
    for (const Case& c : std::vector<Case>{
             {{run(false)},
              crashTitle,
              "Detected 1 removal run that did not finish cleanly, possibly because of a crash or "
              "force quit. View diagnostics for details."},
             {{run(true)},
              fullTitle,
              "The cleanup journal could not record all of 1 removal run (disk full); it did not "
              "end unexpectedly. View diagnostics for details."},
             {{run(true), run(true), run(false)},
              crashTitle,
              "The cleanup journal could not record all of 2 removal runs (disk full); they did "
              "not end unexpectedly. Detected 1 removal run that did not finish cleanly, possibly "
              "because of a crash or force quit. View diagnostics for details."},
         }) {
        EXPECT_EQ(interruptedRunsTitle(c.runs), c.title);
        EXPECT_EQ(interruptedRunsMessage(c.runs), c.message);
    }
}

}  // namespace
}  // namespace brivane
