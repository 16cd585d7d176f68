/*
 * Checks what the clean actions do to the disk and what they report about it. The fixture sets up
 * a temporary home, a journal and a set of services; a test builds findings, passes them through
 * run() and then looks at the files, the result's counts and the log rows. Time runs on a virtual
 * scheduler. Tests steer a run by changing dryRun_, environment_ or services_ before it starts. A
 * finding for the Trash action has to be made before its file is altered, because it records the
 * file's identity.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "junk/journal/junk_removal_audit_reconciler.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/removal/junk_removal_error.h"
#include "platform/fs/trash.h"
#include "smart_care_test_support.h"
#include "smartcare/smart_care_action_runner.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::makeItem;
using testing::runToEnd;
using testing::ScopedHome;
using testing::TempDir;
using testing::TreeSnapshot;

// The services read dryRun_ and environment_ through this at the time of a run, so a test can
// change both after SetUp() and between runs.
class SmartCareActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        environment_ = JunkRemovalExecutorEnvironment::live();
        environment_.executionMode = ExecutionMode::live;
        environment_.auditSink = store_;
        // Fixed answers in place of the machine's state: no application is running and the
        // capacity is unknown, so results do not depend on where the test runs.
        environment_.owningAppIsRunning = [](const platform::FileURL&) { return false; };
        environment_.capacityProvider = [](const platform::FileURL&) {
            return std::optional<std::int64_t>();
        };
        auto services = std::make_shared<SmartCareActionServices>();
        services->isDryRun = [this] { return dryRun_; };
        // The return type is spelled out because the lambda would otherwise return a copy, and a
        // reference to that copy would not outlive the call.
        services->junkEnvironment = [this]() -> const JunkRemovalExecutorEnvironment& {
            return environment_;
        };
        services->clutterScope = [this] { return home_.path() + "/Downloads"; };
        services->clutterDryRunPause = 0ns;
        services->junkDryRunPause = 0ns;
        services_ = services;
    }

    // Ten bytes by default, which matches the size most tests here give junkItem().
    std::string cacheFile(const std::string& name, const std::string& contents = "0123456789") {
        return home_.dir().write("Library/Caches/com.example.app/" + name, contents);
    }
    // The size is the caller's estimate and is not read from disk, so findings can be made for
    // files that do not exist.
    ScanItem junkItem(const std::string& path, std::int64_t size) {
        ScanItem item = makeItem(path, size);
        item.classification = testing::junkClassification();
        item.displayName = fs::path(path).filename().string();
        return item;
    }
    // Reads size and identity from the file as it is now. The file has to exist, since file_size()
    // throws otherwise, and later changes to it are what the action must notice.
    ScanItem clutterItem(const std::string& path) {
        ScanItem item = makeItem(path, static_cast<std::int64_t>(fs::file_size(path)));
        item.semanticCategory = kClutterFileSemanticCategory;
        item.semanticValue = clutterFileIdentity(path);
        return item;
    }
    // The default token is made anew for each call, so stopping one run cannot stop the next. The
    // result carries the items but no tree nodes and a total of 0.
    testing::Finished<SmartCareActionRun> run(
        SmartCareModuleAction action, std::vector<ScanItem> items,
        std::shared_ptr<ScanCancellationToken> token = ScanCancellationToken::make()) {
        ScanEngineResult result{std::move(items), {}, 0, "", "", ""};
        return runToEnd(scheduler_,
                        runSmartCareAction(action, result, "junk", "Clean", token, box_,
                                           RunningAppStance::skipRunningThirdPartyApps, services_));
    }

    ScopedHome home_;
    // Kept apart from home_, so that journal writes do not show up when the home is compared
    // before and after a dry run.
    TempDir journalDir_;
    // The initialiser reads journalDir_, so this member has to be declared after it.
    std::shared_ptr<JunkRemovalAuditStore> store_ = std::make_shared<JunkRemovalAuditStore>(
        journalDir_.path() + "/audit.jsonl", [] { return std::string("salt"); });
    JunkRemovalExecutorEnvironment environment_;
    bool dryRun_ = false;
    std::shared_ptr<SmartCareActionServices> services_;
    std::shared_ptr<SmartCareProgressBox> box_ = std::make_shared<SmartCareProgressBox>();
    platform::VirtualScheduler scheduler_;
};

const SmartCareModuleAction kJunk{SmartCareModuleAction::Case::removeDefaultSelectedFiles,
                                  "Cleaned"};
const SmartCareModuleAction kClutter{SmartCareModuleAction::Case::trashDefaultSelectedFiles,
                                     "Moved to Trash"};

TEST_F(SmartCareActionsTest, LiveJunkCleanRemovesThroughTheExecutorAndJournal) {
    const std::string a = cacheFile("a.db");
    const std::string b = cacheFile("b.db");
    auto finished = run(kJunk, {junkItem(a, 10), junkItem(b, 10)});
    ASSERT_FALSE(finished.error);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    const auto& r = finished.value->result;
    EXPECT_EQ(r.processedCount, 2);
    EXPECT_EQ(r.terminationReason, JunkRemovalTerminationReason::completed);
    // Successes get no row of their own: two files removed still give just the summary.
    ASSERT_EQ(finished.value->rows.size(), 1u);
    EXPECT_EQ(finished.value->rows[0].outcome, CleaningOutcome::success());
    EXPECT_EQ(finished.value->rows[0].name, "Clean");
    // The run's start and summary are in the journal.
    const auto events = JunkRemovalAuditReconciler::readAuditEvents(store_->filePath());
    EXPECT_FALSE(events.empty());
    // No interrupted run is found, so the journal holds the end of the run as well as its start.
    EXPECT_TRUE(JunkRemovalAuditReconciler::interruptedRuns(events, {}).empty());
    EXPECT_EQ(box_->takePending(), CleaningProgress::completed());
}

TEST_F(SmartCareActionsTest, AJournalThatCouldNotTakeTheRunIsSaidInTheLog) {
    // The disk full from the start: the run starts nothing, and what it wrote is held.
    const std::string note =
        "The disk filled up: 1 item was not started and is still in place. The cleanup journal "
        "could not record all of this run; the disk may be full.";
    // Compares the whole outcome, so a row with only part of the note does not count.
    const auto noteRows = [&](const SmartCareActionRun& run) {
        return std::count_if(run.rows.begin(), run.rows.end(), [&](const CleaningLogEntry& row) {
            return row.outcome == CleaningOutcome::failed(note);
        });
    };
    const std::string kept = cacheFile("kept.db");
    // A full disk: the journal takes no write at all.
    environment_.auditSink = std::make_shared<JunkRemovalAuditStore>(
        journalDir_.path() + "/full.jsonl", [] { return std::string("salt"); },
        JunkRemovalAuditStore::kMaxAuditBytes, 64,
        [](int, std::string_view, bool) { return JunkRemovalAuditStore::AppendResult{ENOSPC}; });
    // Each append is answered with ENOSPC, and the run has to end before it touches the file.
    auto full = run(kJunk, {junkItem(kept, 10)});
    ASSERT_FALSE(full.error);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(noteRows(*full.value), 1);
    // Guards rows[1] below against a shorter list.
    ASSERT_GE(full.value->rows.size(), 2u);
    EXPECT_EQ(full.value->rows[1].name, "Cleanup Journal");  // right below the summary
    EXPECT_EQ(full.value->rows[1].outcome, CleaningOutcome::failed(note));

    // With room, nothing of the kind.
    environment_.auditSink = store_;
    // A new file with the working journal back in place: the same action must then give no such
    // row.
    auto whole = run(kJunk, {junkItem(cacheFile("gone.db"), 10)});
    ASSERT_FALSE(whole.error);
    EXPECT_EQ(noteRows(*whole.value), 0);
}

TEST_F(SmartCareActionsTest, FindingsGoneBeforeTheirTurnAreNamedApartAndFreeNothing) {
    const std::string present = cacheFile("present.db", std::string(5000, 'p'));
    // A prefix for paths that are not created on disk; the digits added below keep the findings
    // apart.
    const std::string gone = home_.path() + "/Library/Caches/com.example.app/gone";
    struct Case {
        const char* name;
        std::vector<ScanItem> items;
        std::int64_t processed;
        std::int64_t freed;
        std::string detail;
        CleaningOutcome verdict;
    };
    // In the first case 5000 is freed and not 6400, the sum of the three estimates. In the second
    // nothing is left to remove, and that still reads as a success.
    for (const Case& c : std::vector<Case>{
             {"one removed, two gone",
              {junkItem(present, 5000), junkItem(gone + "1", 700), junkItem(gone + "2", 700)},
              1,
              5000,
              "\u00B7 2 were already gone",
              CleaningOutcome::success()},
             {"all gone",
              {junkItem(gone + "3", 700), junkItem(gone + "4", 700), junkItem(gone + "5", 700)},
              0,
              0,
              "0 items \u00B7 3 were already gone",
              CleaningOutcome::success()},
         }) {
        SCOPED_TRACE(c.name);
        auto finished = run(kJunk, c.items);
        ASSERT_FALSE(finished.error);
        const auto& r = finished.value->result;
        EXPECT_EQ(r.processedCount, c.processed);
        EXPECT_EQ(r.failedCount, 0);
        ASSERT_FALSE(finished.value->rows.empty());
        const auto& summary = finished.value->rows[0];
        // Looks for a part of the text, because more can stand in front of it, as the leading
        // separator in the first case shows.
        EXPECT_NE(summary.detail.find(c.detail), std::string::npos) << summary.detail;
        EXPECT_EQ(summary.outcome, c.verdict);
        // The gone findings' estimates are not in what was freed.
        EXPECT_EQ(r.processedSize, c.freed);
    }
}

TEST_F(SmartCareActionsTest, AnUntickedFindingInsideASelectedFolderStays) {
    const std::string chrome = home_.dir().write("Library/Caches/Google/Chrome/Cache/data", "c");
    const std::string token = home_.dir().write("Library/Caches/Google/token.bin", "t");
    const std::string google = home_.path() + "/Library/Caches/Google";
    ScanItem folder = junkItem(google, 1);
    ScanItem nested = junkItem(google + "/Chrome", 1);
    // With an unselected child the folder cannot be removed whole. Its other contents go on their
    // own, so token.bin is removed while the nested folder's data stays.
    nested.isDefaultSelected = false;
    auto finished = run(kJunk, {folder, nested});
    ASSERT_FALSE(finished.error);
    EXPECT_TRUE(fs::exists(chrome));
    EXPECT_FALSE(fs::exists(token));
}

TEST_F(SmartCareActionsTest, DryRunsChangeNothingOnDisk) {
    // There are two switches: dryRun_ is what the services answer, executionMode is what the junk
    // environment carries. A dry run of the junk action sets both.
    dryRun_ = true;
    environment_.executionMode = ExecutionMode::dryRun;
    const std::string a = cacheFile("a.db");
    auto junk = run(kJunk, {junkItem(a, 10)});
    ASSERT_FALSE(junk.error);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(junk.value->result.processedCount, 1);  // counted as would-be removed

    const std::string d = home_.dir().write("Downloads/copy.bin", "dup");
    auto clutter = run(kClutter, {clutterItem(d)});
    ASSERT_FALSE(clutter.error);
    EXPECT_TRUE(fs::exists(d));
    EXPECT_EQ(clutter.value->result.processedCount, 1);
    // exists() has to be asked before the last is_empty(), which throws for a missing path. An
    // absent Trash counts the same as an empty one here.
    EXPECT_TRUE(fs::is_empty(home_.path()) || !fs::exists(platform::homeTrash().files) ||
                fs::is_empty(platform::homeTrash().files));
}

TEST_F(SmartCareActionsTest, JunkSummaryRowsFollowTheOutcomes) {
    std::vector<ScanItem> items;
    // Paths are stored in standardised form, since the removal hook below looks up the URL's path
    // in this set.
    std::set<std::string> failing;
    for (int i = 0; i < 7; ++i) {
        const std::string path = cacheFile("f" + std::to_string(i));
        items.push_back(junkItem(path, 10));
        if (i >= 5)
            failing.insert(platform::standardizePath(path));
    }
    // A copy of the original function, captured by value: calling environment_.performRemoval from
    // inside the hook would call the hook itself. The failing set is captured by reference, so
    // changes to it also apply to the second run.
    const auto live = environment_.performRemoval;
    environment_.performRemoval = [&, live](const platform::FileURL& url, RemovalMode mode,
                                            const std::optional<RemovalFileIdentity>& id) {
        if (failing.count(url.path()))
            throw RemovalError("test", 1, "refused");
        live(url, mode, id);
    };
    auto finished = run(kJunk, items);
    ASSERT_FALSE(finished.error);
    const auto& rows = finished.value->rows;
    ASSERT_EQ(rows.size(), 3u);  // summary + two failures
    // Of seven files the last two are refused; the five successes appear only as a number in the
    // summary.
    EXPECT_EQ(rows[0].outcome, CleaningOutcome::failed("5 succeeded / 2 failed"));
    EXPECT_EQ(rows[1].outcome, CleaningOutcome::failed("Failed"));
    EXPECT_EQ(cleanResultSubtitle(finished.value->result), "Cleaned · 2 failed");

    failing.clear();
    for (const auto& item : items)
        failing.insert(item.url.path());
    std::vector<ScanItem> again;
    // New files are needed because five of the first batch are gone. Both go into the failing set,
    // so nothing succeeds.
    for (int i = 0; i < 2; ++i) {
        const std::string path = cacheFile("g" + std::to_string(i));
        again.push_back(junkItem(path, 10));
        failing.insert(platform::standardizePath(path));
    }
    auto allFailed = run(kJunk, again);
    EXPECT_EQ(allFailed.value->rows[0].detail, "0 items");
    // With no success at all the wording changes: "2 failed" instead of "0 succeeded / 2 failed",
    // and a different subtitle.
    EXPECT_EQ(allFailed.value->rows[0].outcome, CleaningOutcome::failed("2 failed"));
    EXPECT_EQ(cleanResultSubtitle(allFailed.value->result),
              "Couldn't clean — quit the related apps and retry");
}

// The log counts the findings the user selected, whatever the plan made of them.
struct FindingCountCase {
    const char* name;
    std::vector<std::string> selected;  // under Library/Caches/Example
    std::vector<std::string> unticked;
    std::set<std::string> running;  // owned by a running application
    bool dryRun;
    // Counted in findings, not in files or removal steps.
    std::int64_t processed;
    std::int64_t protectedCount;
    const char* detail;
};

TEST_F(SmartCareActionsTest, TheLogCountsEverySelectedFindingOnce) {
    const std::vector<FindingCountCase> cases = {
        {"two files", {"a.db", "b.db"}, {}, {}, false, 2, 0, "2 items"},
        // The file goes with its folder; the selection still held two findings.
        {"a folder and a file in it", {"Web", "Web/c.db"}, {}, {}, false, 2, 0, "2 items"},
        {"the same, dry run", {"Web", "Web/c.db"}, {}, {}, true, 2, 0, "2 items"},
        // One finding, removed as two pieces around the unticked one.
        {"a folder around a kept finding", {"Web"}, {"Web/Keep"}, {}, false, 1, 0, "1 item"},
        {"one of three protected", {"a.db", "b.db", "Web"}, {}, {"b.db"}, false, 2, 1, "2 items"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, so that what one case removes cannot be missing in
        // the next.
        const std::string root = "Library/Caches/Example" + std::to_string(++round) + "/";
        // Web holds c.db, d.db and Keep/e.db. With Keep unticked, c.db and d.db are removed
        // separately, yet one finding is counted.
        for (const char* file : {"a.db", "b.db", "Web/c.db", "Web/d.db", "Web/Keep/e.db"})
            home_.dir().write(root + file, "0123456789");
        const auto at = [&](const std::string& name) { return home_.path() + "/" + root + name; };
        std::vector<ScanItem> items;
        for (const std::string& name : c.selected)
            items.push_back(junkItem(at(name), 10));
        for (const std::string& name : c.unticked) {
            items.push_back(junkItem(at(name), 10));
            items.back().isDefaultSelected = false;
        }
        std::set<std::string> running;
        for (const std::string& name : c.running)
            running.insert(platform::standardizePath(at(name)));
        // Captured by value: the hook stays in environment_ after this round's set has gone out of
        // scope.
        environment_.owningAppIsRunning = [running](const platform::FileURL& url) {
            return running.count(platform::standardizePath(url.path())) != 0;
        };
        dryRun_ = c.dryRun;
        environment_.executionMode = c.dryRun ? ExecutionMode::dryRun : ExecutionMode::live;

        auto finished = run(kJunk, items);
        ASSERT_FALSE(finished.error);
        const SmartCareRunResult& r = finished.value->result;
        EXPECT_EQ(r.processedCount, c.processed);
        // In the last case three findings are selected and b.db belongs to a running application,
        // so 2 are processed and 1 is skipped.
        EXPECT_EQ(r.skippedCount, c.protectedCount);
        EXPECT_EQ(r.failedCount, 0);
        // Every selected finding is in the log once: done, failed or kept.
        EXPECT_EQ(r.processedCount + r.failedCount + r.skippedCount,
                  static_cast<std::int64_t>(c.selected.size()));
        ASSERT_FALSE(finished.value->rows.empty());
        // A size stands before the count, as in "20 B · 2 items", so only the end is compared.
        EXPECT_TRUE(finished.value->rows[0].detail.ends_with(c.detail))
            << finished.value->rows[0].detail;
        EXPECT_EQ(finished.value->rows[0].detail.starts_with("Dry run: "), c.dryRun);
    }
}

TEST_F(SmartCareActionsTest, RunningAppItemsAreProtectedNotFailed) {
    const std::string a = cacheFile("a.db");
    environment_.owningAppIsRunning = [](const platform::FileURL&) { return true; };
    auto finished = run(kJunk, {junkItem(a, 10)});
    ASSERT_FALSE(finished.error);
    EXPECT_TRUE(fs::exists(a));
    // The finding was held back and not attempted, so it reads as skipped and does not turn the
    // summary into a failure.
    EXPECT_EQ(finished.value->rows[0].outcome, CleaningOutcome::skipped("1 protected"));
    EXPECT_EQ(cleanResultSubtitle(finished.value->result), "Done · 1 protected");
}

TEST(JunkLogRowsTest, AtMostTwelveRowsInPassOrder) {
    JunkRemovalExecutionReport report;
    auto skipped = [](const std::string& name, JunkRemovalSkipReason reason) {
        return JunkRemovalSkippedItem{platform::FileURL("/x/" + name), name, 0, reason, "d"};
    };
    // The kinds are interleaved, so the grouping expected below has to come from
    // junkRemovalLogRows() and not from the input order.
    for (int i = 0; i < 4; ++i) {
        report.plan.skippedItems.push_back(
            skipped("safety" + std::to_string(i), JunkRemovalSkipReason::safetyRejected));
        report.plan.skippedItems.push_back(
            skipped("covers" + std::to_string(i), JunkRemovalSkipReason::coversRejectedDescendant));
        report.plan.skippedItems.push_back(
            skipped("covered" + std::to_string(i), JunkRemovalSkipReason::coveredByPlannedParent));
    }
    for (int i = 0; i < 5; ++i) {
        JunkRemovalExecutionItem failed;
        failed.displayName = "failed" + std::to_string(i);
        failed.kind = JunkRemovalOutcomeKind::failed;
        report.itemOutcomes.push_back(failed);
        JunkRemovalExecutionItem kept;
        kept.displayName = "kept" + std::to_string(i);
        kept.kind = JunkRemovalOutcomeKind::runningAppProtected;
        report.itemOutcomes.push_back(kept);
    }
    const auto rows = junkRemovalLogRows(report);
    // Four covers rows, five failed ones and three of the five kept ones make twelve; kept3 and
    // kept4 no longer fit.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0].name, "covers0");
    EXPECT_EQ(rows[4].name, "failed0");
    EXPECT_EQ(rows[4].detail, "Deletion failed");
    EXPECT_EQ(rows[9].name, "kept0");
    EXPECT_EQ(rows[9].outcome, CleaningOutcome::skipped());
    EXPECT_EQ(rows[11].name, "kept2");
}

// Deletes nothing: it notes the IDs and the mode, checks both time limits and reports a fixed
// size.
class RecordingRemover final : public SimulatorRuntimeRemover {
  public:
    SimulatorRuntimeRemovalSummary deleteRuntimes(const std::vector<std::string>& ids, bool dryRun,
                                                  std::chrono::seconds perCommand,
                                                  std::chrono::seconds listing) override {
        calls.push_back(ids);
        sawDryRun = dryRun;
        EXPECT_EQ(perCommand, std::chrono::seconds(60));
        EXPECT_EQ(listing, std::chrono::seconds(20));
        // In a dry run no runtime is counted but the 5000 bytes are still reported, and the test
        // expects both numbers to reach the result.
        return {dryRun ? 0 : static_cast<std::int64_t>(ids.size()), 5000, std::nullopt};
    }
    std::vector<std::vector<std::string>> calls;
    bool sawDryRun = false;
};

TEST_F(SmartCareActionsTest, SimulatorRuntimesGoThroughTheRemover) {
    auto remover = std::make_shared<RecordingRemover>();
    services_->simulatorRuntimes = remover;
    // environment_ stays in live mode here, so the dry run has to reach the remover through the
    // services' isDryRun.
    dryRun_ = true;
    ScanItem runtime =
        makeItem("/Library/Developer/CoreSimulator/Profiles/Runtimes/iOS.simruntime", 5000);
    runtime.semanticCategory = "simulator.runtime";
    runtime.semanticValue = "com.apple.CoreSimulator.SimRuntime.iOS-17-0";
    ScanItem nameless = runtime;
    nameless.url = platform::FileURL("/Library/Developer/CoreSimulator/x.simruntime");
    // Without an ID there is nothing to hand to the remover, so this finding has to be left out of
    // its call.
    nameless.semanticValue.reset();
    auto finished = run(kJunk, {runtime, nameless});
    ASSERT_FALSE(finished.error);
    ASSERT_EQ(remover->calls.size(), 1u);
    EXPECT_EQ(remover->calls[0], (std::vector<std::string>{*runtime.semanticValue}));
    EXPECT_TRUE(remover->sawDryRun);
    EXPECT_EQ(finished.value->result.processedCount, 0);
    EXPECT_EQ(finished.value->result.processedSize, 5000);
    EXPECT_EQ(finished.value->rows.size(), 1u);
}

TEST_F(SmartCareActionsTest, NothingSelectedWaitsThenLogsNoActionableItems) {
    for (const auto& action : {kJunk, kClutter}) {
        auto finished = run(action, {});
        ASSERT_FALSE(finished.error);
        // This is virtual time, so the pause can be compared exactly and costs the test nothing.
        EXPECT_EQ(finished.took, 850ms);
        ASSERT_EQ(finished.value->rows.size(), 1u);
        EXPECT_EQ(finished.value->rows[0].detail, "No actionable items");
        EXPECT_EQ(finished.value->rows[0].outcome, CleaningOutcome::skipped());
    }
}

TEST_F(SmartCareActionsTest, ClutterMovesOnlyFilesThatAreStillTheOnesScanned) {
    const std::string keep = home_.dir().write("Downloads/a.bin", "aaaa");
    const std::string changed = home_.dir().write("Downloads/b.bin", "bbbb");
    const std::string replaced = home_.dir().write("Downloads/c.bin", "cccc");
    const std::string outside = home_.dir().write("Documents/d.bin", "dddd");
    const std::string linked = home_.dir().write("Documents/e.bin", "eeee");
    // Identities are taken here, before b.bin is appended to and c.bin is replaced.
    std::vector<ScanItem> items = {clutterItem(keep), clutterItem(changed), clutterItem(replaced),
                                   clutterItem(outside)};
    fs::create_symlink(linked, home_.path() + "/Downloads/link.bin");
    // Carries the identity of the file the link points to, so a check that followed the link would
    // find a match. The link must be left in place all the same.
    ScanItem link = clutterItem(linked);
    link.url = platform::FileURL(home_.path() + "/Downloads/link.bin");
    items.push_back(link);
    { std::ofstream(changed, std::ios::app) << "more"; }
    // Another file of the same size takes its name (both exist at once, so the inode differs).
    fs::rename(home_.dir().write("Downloads/other.bin", "cccc"), replaced);

    auto finished = run(kClutter, items);
    ASSERT_FALSE(finished.error);
    EXPECT_FALSE(fs::exists(keep));
    EXPECT_TRUE(fs::exists(changed));
    EXPECT_TRUE(fs::exists(replaced));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(home_.path() + "/Downloads/link.bin"));
    EXPECT_EQ(finished.value->result.processedCount, 1);
    // These are the four bytes of a.bin; the other four findings stay where they are.
    EXPECT_EQ(finished.value->result.processedSize, 4);
    EXPECT_EQ(finished.value->rows[0].detail, "4 B · 1 item");
    EXPECT_TRUE(fs::exists(platform::homeTrash().files + "/a.bin"));
}

TEST_F(SmartCareActionsTest, ClutterItemMovedBeforeAStopIsCounted) {
    const std::string a = home_.dir().write("Downloads/a.bin", "aa");
    const std::string b = home_.dir().write("Downloads/b.bin", "bb");
    auto token = ScanCancellationToken::make();
    // Moves the file for real and then cancels, so the stop falls exactly between the two files.
    services_->moveToTrash = [token](const std::string& path,
                                     const platform::ExpectedEntry& checked) {
        auto result = platform::moveToTrash(path, checked);
        token->cancel();
        return result;
    };
    auto finished = run(kClutter, {clutterItem(a), clutterItem(b)}, token);
    // A stop after the first move is not an error: the run ends with a partial result marked as
    // cancelled. A stop before the start is reported as an error instead.
    ASSERT_FALSE(finished.error);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_EQ(finished.value->result.processedCount, 1);
    EXPECT_EQ(finished.value->result.terminationReason, JunkRemovalTerminationReason::cancelled);
}

TEST_F(SmartCareActionsTest, ClutterMovesTheTrashRefusesAreCountedAndLoggedAsFailed) {
    const std::string a = home_.dir().write("Downloads/a.bin", "aa");
    const std::string b = home_.dir().write("Downloads/b.bin", "bbb");
    const std::string c = home_.dir().write("Downloads/c.bin", "cccc");
    // Refuses two of the three paths and passes the third on to the real move.
    services_->moveToTrash = [b, c](const std::string& path,
                                    const platform::ExpectedEntry& checked) {
        if (path == b || path == c) {
            platform::TrashResult refused;
            refused.error = "Permission denied";
            return refused;
        }
        return platform::moveToTrash(path, checked);
    };
    auto some = run(kClutter, {clutterItem(a), clutterItem(b), clutterItem(c)});
    ASSERT_FALSE(some.error);
    EXPECT_EQ(some.value->result.processedCount, 1);
    EXPECT_EQ(some.value->result.failedCount, 2);
    const auto& rows = some.value->rows;
    // The summary and the two refused files; the moved one has no row.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].outcome, CleaningOutcome::failed("1 succeeded / 2 failed"));
    EXPECT_EQ(rows[1].name, "b.bin");
    // The reason given by the refused move is shown as it is.
    EXPECT_EQ(rows[1].detail, "Permission denied");
    EXPECT_EQ(rows[1].outcome, CleaningOutcome::failed("Failed"));
    EXPECT_TRUE(fs::exists(b));

    // Nothing moved at all: failed, not the "nothing to do" skip.
    auto none = run(kClutter, {clutterItem(b)});
    ASSERT_FALSE(none.error);
    EXPECT_EQ(none.value->result.failedCount, 1);
    // b was still in place after its first refusal, so it could be offered again as the single
    // finding of this run.
    EXPECT_EQ(none.value->rows[0].outcome, CleaningOutcome::failed("1 failed"));
    EXPECT_EQ(none.value->rows[0].detail, "0 items");
}

// A duplicate swapped for a link to a document after the scan, or after its check and
// before the move: the move is refused and named, the link is not what goes to the Trash,
// and the document is untouched.
TEST_F(SmartCareActionsTest, AFileSwappedForALinkIsRefusedNamedAndItsTargetKept) {
    const std::string document = home_.dir().write("Documents/report.pdf", "precious");
    struct Row {
        const char* name;
        bool atTheMove;  // else between the scan and the action
    };
    for (const Row row : {Row{"after the scan", false}, Row{"at the move", true}}) {
        SCOPED_TRACE(row.name);
        const std::string copy = home_.dir().write("Downloads/report (1).pdf", "precious");
        // Made while the path is still a plain file, so the finding describes what the scan saw.
        const ScanItem item = clutterItem(copy);
        // The original is renamed away first, because a link cannot be created over an existing
        // name.
        const auto swap = [&] {
            fs::rename(copy, home_.path() + "/moved-aside.pdf");
            fs::create_symlink(document, copy);
        };
        // Filled in the second round only; the hook is taken down when the round ends, before the
        // next row could meet it.
        std::optional<platform::ScopedTrashMoveHook> hook;
        if (row.atTheMove) {
            hook.emplace([&](platform::TrashMoveStage stage, const std::string& path) {
                // Filters by stage and path, so the swap waits until just before the folder of
                // this file is opened.
                if (stage == platform::TrashMoveStage::beforeOpeningFolder && path == copy)
                    swap();
            });
        } else {
            swap();
        }
        auto finished = run(kClutter, {item});
        ASSERT_FALSE(finished.error);
        const auto& r = finished.value->result;
        EXPECT_EQ(r.processedCount, 0);
        EXPECT_EQ(r.failedCount, 1);
        const auto& rows = finished.value->rows;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].outcome, CleaningOutcome::failed("1 failed"));
        EXPECT_EQ(rows[1].name, "report (1).pdf");
        // The two rounds are refused at different points, so a reason has to be there but its
        // wording is left open.
        EXPECT_FALSE(rows[1].detail.empty());
        EXPECT_EQ(rows[1].outcome, CleaningOutcome::failed("Failed"));
        EXPECT_EQ(r.resultLine2, "1 not moved");
        EXPECT_TRUE(fs::is_symlink(copy));
        EXPECT_EQ(testing::readFile(document), "precious");
        EXPECT_TRUE(!fs::exists(platform::homeTrash().files) ||
                    fs::is_empty(platform::homeTrash().files));
        // Deletes the link and not the document it points to, so that the next round finds both
        // names free.
        fs::remove(copy);
        fs::remove(home_.path() + "/moved-aside.pdf");
    }
}

// Each file the clean leaves in place is a row with its reason and is counted; the
// summary and the card's line say how many were not moved, never a plain success.
TEST_F(SmartCareActionsTest, EveryFileLeftInPlaceIsARowWithItsReasonAndCounted) {
    const std::string moved = home_.dir().write("Downloads/a.bin", "aaaa");
    const std::string changed = home_.dir().write("Downloads/b.bin", "bbbb");
    const std::string outside = home_.dir().write("Elsewhere/d.bin", "dddd");
    const std::string gone = home_.dir().write("Downloads/e.bin", "eeee");
    // Left alone by a protection rule, so it counts as skipped and not as failed.
    const std::string vault = home_.dir().write("Downloads/disk.vmdk", "vvvv");
    struct Row {
        std::string path;
        std::string detail;
        CleaningOutcome outcome;
    };
    // Listed in the order in which the findings are added, since the log is compared row by row.
    const std::vector<Row> rows = {
        {changed, "The file changed since the scan and was left in place.",
         CleaningOutcome::failed("Failed")},
        {outside, "The file no longer lies in the scanned folder and was left in place.",
         CleaningOutcome::failed("Failed")},
        {gone, "The file is no longer where the scan found it.", CleaningOutcome::failed("Failed")},
        {vault, "Protected — Brivane skipped this item for safety.", CleaningOutcome::skipped()},
    };
    std::vector<ScanItem> items = {clutterItem(moved)};
    // The findings are made while the five files are intact; the change and the deletion come
    // after.
    for (const Row& row : rows)
        items.push_back(clutterItem(row.path));
    { std::ofstream(changed, std::ios::app) << "more"; }
    fs::remove(gone);

    auto finished = run(kClutter, items);
    ASSERT_FALSE(finished.error);
    const auto& r = finished.value->result;
    EXPECT_EQ(r.processedCount, 1);
    // Changed, outside and gone are failures and the protected file is a skip, which together make
    // the 4 in the card's line.
    EXPECT_EQ(r.failedCount, 3);
    EXPECT_EQ(r.skippedCount, 1);
    const auto& log = finished.value->rows;
    // One row for each file left behind, plus the summary; a.bin was moved and has none.
    ASSERT_EQ(log.size(), rows.size() + 1);
    EXPECT_EQ(log[0].outcome, CleaningOutcome::failed("1 succeeded / 3 failed"));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].path);
        EXPECT_EQ(log[i + 1].name, fs::path(rows[i].path).filename().string());
        EXPECT_EQ(log[i + 1].detail, rows[i].detail);
        EXPECT_EQ(log[i + 1].outcome, rows[i].outcome);
    }
    EXPECT_EQ(r.resultLine2, "Moved to Trash \u00B7 4 not moved");
    EXPECT_TRUE(fs::exists(vault));

    // Only protected files: nothing moved, and the card does not say "Moved to Trash".
    auto onlyProtected = run(kClutter, {clutterItem(vault)});
    ASSERT_FALSE(onlyProtected.error);
    EXPECT_EQ(onlyProtected.value->rows[0].outcome, CleaningOutcome::skipped("1 protected"));
    EXPECT_EQ(onlyProtected.value->result.resultLine2, "1 not moved");
}

// Sets both dry-run switches on top of the base fixture and supplies a performance executor whose
// outcome would reveal a live call.
class DryRunHomeTest : public SmartCareActionsTest {
  protected:
    void SetUp() override {
        // Has to come first: it creates services_ and assigns environment_ afresh, which would
        // undo the lines below.
        SmartCareActionsTest::SetUp();
        dryRun_ = true;
        environment_.executionMode = ExecutionMode::dryRun;
        auto executor = std::make_shared<ScriptedPerformanceExecutorForDryRun>();
        services_->performanceExecutor = executor;
    }
    class ScriptedPerformanceExecutorForDryRun final : public PerformanceTaskExecutor {
      public:
        PerformanceTaskOutcome execute(const PerformanceTask&, ExecutionMode mode,
                                       const std::shared_ptr<ScanCancellationToken>&) override {
            // The outcome depends on the mode received, so a run that passed on the live mode
            // would show up as executed.
            return {mode == ExecutionMode::dryRun ? PerformanceExecutionOutcome::wouldExecute
                                                  : PerformanceExecutionOutcome::executed,
                    std::nullopt};
        }
    };
};

// Every clean action in dry run: the home (the Trash with it) stays byte for byte as it
// was, and what the card and the log say reads as a dry run.
TEST_F(DryRunHomeTest, EveryCleanLeavesTheHomeAsItWasAndSaysItWasADryRun) {
    // The Trash folders exist beforehand, so the snapshots cover them and a file put there would
    // show as a difference.
    home_.dir().mkdir(".local/share/Trash/files");
    home_.dir().mkdir(".local/share/Trash/info");
    const std::string a = cacheFile("a.db");
    const std::string b = cacheFile("b.db");
    const std::string copy = home_.dir().write("Downloads/copy.bin", "duplicate");
    PerformanceTask task(PerformanceTask::Parameters{.kind = PerformanceTaskKind::flushDNS,
                                                     .title = "Flush DNS Cache"});
    // The finding points to its task by ID, so the task has to be in this store for the action to
    // find it.
    services_->performanceTasks->replace({task});
    ScanItem taskItem = makeItem("/dns", 0, true, "Flush DNS Cache");
    taskItem.semanticCategory = kPerformanceTaskSemanticCategory;
    taskItem.semanticValue = task.id().string();

    struct Row {
        const char* name;
        SmartCareModuleAction action;
        std::vector<ScanItem> items;
        std::string line;         // the card's line
        std::string rowDetail;    // the first log row's
        CleaningOutcome outcome;  // the first log row's
    };
    // The 20 B are two estimates of 10 and the 9 B are the length of "duplicate". The performance
    // row carries no size or count, so its detail is empty.
    const Row rows[] = {
        {"junk",
         kJunk,
         {junkItem(a, 10), junkItem(b, 10)},
         "Dry Run \u00B7 Nothing Deleted",
         "Dry run: 20 B \u00B7 2 items",
         CleaningOutcome::skipped("Dry Run \u00B7 Nothing Deleted")},
        {"clutter",
         kClutter,
         {clutterItem(copy)},
         "Nothing was moved (dry run)",
         "Dry run: 9 B \u00B7 1 item",
         CleaningOutcome::skipped("Nothing was moved (dry run)")},
        {"performance",
         {SmartCareModuleAction::Case::markDone, "Completed"},
         {taskItem},
         "Dry Run \u00B7 Nothing Changed",
         "",
         CleaningOutcome::skipped("Dry run")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew in each round, so a difference points to the action that caused it.
        const TreeSnapshot before = TreeSnapshot::of(home_.path());
        auto finished = run(row.action, row.items);
        ASSERT_FALSE(finished.error);
        EXPECT_EQ(TreeSnapshot::of(home_.path()).differencesFrom(before),
                  std::vector<std::string>{});
        const auto& r = finished.value->result;
        EXPECT_TRUE(r.dryRun);
        // What would have been done is counted, though nothing on disk changes.
        EXPECT_EQ(r.processedCount, static_cast<std::int64_t>(row.items.size()));
        // The junk line is worked out from the result by cleanResultSubtitle(); the other two
        // actions put theirs in resultLine2.
        const std::string line =
            row.action.kind == SmartCareModuleAction::Case::removeDefaultSelectedFiles
                ? cleanResultSubtitle(r)
                : r.resultLine2;
        EXPECT_EQ(line, row.line);
        ASSERT_FALSE(finished.value->rows.empty());
        EXPECT_EQ(finished.value->rows[0].detail, row.rowDetail);
        EXPECT_EQ(finished.value->rows[0].outcome, row.outcome);
    }
}

TEST_F(SmartCareActionsTest, StopBeforeTheRunFailsAtOnce) {
    auto token = ScanCancellationToken::make();
    token->cancel();
    auto finished = run(kClutter, {}, token);
    // The token counts even when there is nothing to clean: the run ends with a cancellation error
    // and leaves no progress in the box.
    EXPECT_TRUE(testing::isCancellation(finished.error));
    EXPECT_FALSE(box_->takePending());
}

// Answers by title from a prepared table and notes the order and mode of the calls. A title
// missing from the table makes at() throw.
class ScriptedPerformanceExecutor final : public PerformanceTaskExecutor {
  public:
    PerformanceTaskOutcome execute(const PerformanceTask& task, ExecutionMode mode,
                                   const std::shared_ptr<ScanCancellationToken>&) override {
        ran.push_back(task.title());
        modes.push_back(mode);
        return outcomes.at(task.title());
    }
    std::map<std::string, PerformanceTaskOutcome> outcomes;
    std::vector<std::string> ran;
    std::vector<ExecutionMode> modes;
};

TEST_F(SmartCareActionsTest, PerformanceStepRunsTheTasksAndReportsTheirRealOutcomes) {
    auto executor = std::make_shared<ScriptedPerformanceExecutor>();
    // "Gone" has a successful outcome here although it must not run: if its stale finding did
    // reach the executor, it would show as a success and in the list of calls.
    executor->outcomes = {
        {"Flush DNS Cache", {PerformanceExecutionOutcome::executed, std::nullopt}},
        {"Release Purgeable Space", {PerformanceExecutionOutcome::failed, "tmutil failed"}},
        {"Gone", {PerformanceExecutionOutcome::executed, std::nullopt}},
    };
    services_->performanceExecutor = executor;
    std::vector<PerformanceTask> tasks;
    std::vector<ScanItem> items;
    for (const std::string title : {"Flush DNS Cache", "Release Purgeable Space"}) {
        PerformanceTask task(
            PerformanceTask::Parameters{.kind = PerformanceTaskKind::flushDNS, .title = title});
        ScanItem item = makeItem("/" + title, 0, true, title);
        item.semanticCategory = kPerformanceTaskSemanticCategory;
        item.semanticValue = task.id().string();
        tasks.push_back(task);
        items.push_back(item);
    }
    services_->performanceTasks->replace(tasks);
    ScanItem stale = makeItem("/Gone", 0, true, "Gone");
    stale.semanticCategory = kPerformanceTaskSemanticCategory;
    // A random ID that matches none of the stored tasks, as when the task list was replaced after
    // the scan.
    stale.semanticValue = platform::Uuid::random().string();
    items.push_back(stale);

    auto finished = run({SmartCareModuleAction::Case::markDone, "Completed"}, items);
    ASSERT_FALSE(finished.error);
    EXPECT_EQ(finished.took, 1800ms);
    EXPECT_EQ(executor->ran,
              (std::vector<std::string>{"Flush DNS Cache", "Release Purgeable Space"}));
    EXPECT_EQ(executor->modes[0], ExecutionMode::live);
    const auto& rows = finished.value->rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].outcome, CleaningOutcome::success());
    EXPECT_EQ(rows[0].iconHint, CleaningIconHint(TaskKindIcon{PerformanceTaskKind::flushDNS}));
    EXPECT_EQ(rows[1].outcome, CleaningOutcome::failed("tmutil failed"));
    // The stale finding fails without reaching the executor; only the kind is compared, so the
    // wording is left open.
    EXPECT_EQ(rows[2].outcome.kind, CleaningOutcome::Case::failed);
    EXPECT_EQ(finished.value->result.processedCount, 1);
    // One task failed in the executor and one finding had no task. Both count, so the line no
    // longer says "Completed".
    EXPECT_EQ(finished.value->result.failedCount, 2);
    EXPECT_EQ(finished.value->result.resultLine2, "Cleaned · 2 failed");
}

TEST_F(SmartCareActionsTest, WithoutAnExecutorNothingIsShownDone) {
    PerformanceTask task(PerformanceTask::Parameters{.kind = PerformanceTaskKind::flushDNS,
                                                     .title = "Flush DNS Cache"});
    services_->performanceTasks->replace({task});
    ScanItem item = makeItem("/dns", 0, true, "Flush DNS Cache");
    item.semanticCategory = kPerformanceTaskSemanticCategory;
    item.semanticValue = task.id().string();
    // The base fixture sets no performance executor, so the task is in the store but cannot be
    // run. It must count as failed and not pass for done.
    auto finished = run({SmartCareModuleAction::Case::markDone, "Completed"}, {item});
    EXPECT_EQ(finished.value->result.processedCount, 0);
    EXPECT_EQ(finished.value->result.failedCount, 1);
    EXPECT_NE(finished.value->result.resultLine2, "Completed");
}

TEST_F(SmartCareActionsTest, UpdateChecklistPausesOnceAndListsEachUpdate) {
    std::vector<ScanItem> items;
    const std::vector<SmartCareUpdateMetadata> metadata = {
        {{SmartCareUpdateSource::Kind::sparkle, "https://e.x/appcast.xml"},
         std::nullopt,
         std::nullopt},
        {{SmartCareUpdateSource::Kind::vendorManifest, "https://e.x/v"},
         std::nullopt,
         std::nullopt},
        {{SmartCareUpdateSource::Kind::unknown, ""}, std::nullopt, std::nullopt},
    };
    for (std::size_t i = 0; i < metadata.size(); ++i) {
        ScanItem item = makeItem("/Applications/A" + std::to_string(i) + ".app", 0, true,
                                 "App " + std::to_string(i));
        // The update details travel as encoded text in the display name, from which the checklist
        // reads them back.
        item.displayName = encodeUpdateMetadata(metadata[i]);
        items.push_back(item);
    }
    // Text that cannot be decoded has to end as an unknown source and not as an error.
    items[2].displayName = "not json";
    auto finished =
        run({SmartCareModuleAction::Case::prepareUpdateChecklist, "Checklist ready"}, items);
    ASSERT_FALSE(finished.error);
    // The pause is 350ms for the three updates together, not 350ms apiece.
    EXPECT_EQ(finished.took, 350ms);
    const auto& rows = finished.value->rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].detail, "Open the app's built-in updater");
    EXPECT_EQ(rows[1].detail, "Confirm the update entry point in Review");
    EXPECT_EQ(rows[2].detail, "Update entry point unavailable");
    // Listing an update changes nothing, so the row is marked as information and not as a success,
    // though it is counted as processed.
    EXPECT_EQ(rows[0].outcome, CleaningOutcome::info());
    EXPECT_EQ(finished.value->result.processedCount, 3);
    EXPECT_EQ(finished.value->result.resultLine2, "Checklist ready");
}

TEST(UpdateMetadataTest, RoundTripsAndFallsBackToUnknown) {
    SmartCareUpdateMetadata m{
        {SmartCareUpdateSource::Kind::vendorManifest, "https://v"}, "https://notes", "text"};
    // Encoding and decoding must give back an equal value, with the two optional fields filled in
    // as well.
    EXPECT_EQ(decodeUpdateMetadata(encodeUpdateMetadata(m)), m);
    // An absent text and an unfamiliar source kind both end as unknown, without an error.
    EXPECT_EQ(decodeUpdateMetadata(std::nullopt).source.kind, SmartCareUpdateSource::Kind::unknown);
    EXPECT_EQ(decodeUpdateMetadata("{\"sourceKind\":\"other\"}").source.kind,
              SmartCareUpdateSource::Kind::unknown);
    // The second argument matters when the source is unknown: it gives the user a release page to
    // open instead of "Update entry point unavailable".
    EXPECT_EQ(updateHandoffDetail({SmartCareUpdateSource::Kind::unknown, ""}, "https://n"),
              "Open the release page in Review");
}

TEST(PerformanceIconTest, DnsAlwaysWinsAndOthersFallBackToSymbols) {
    // Titles are matched loosely: "Flush DNS" is enough without "Cache", and the lower-case title
    // below still matches with an extra word at its end.
    EXPECT_EQ(performanceTaskKindForTitle("Flush DNS"), PerformanceTaskKind::flushDNS);
    EXPECT_EQ(performanceTaskKindForTitle("release purgeable space now"),
              PerformanceTaskKind::releasePurgeableSpace);
    EXPECT_FALSE(performanceTaskKindForTitle("Something"));
    // A login title gets its own symbol, while a title that matches nothing falls back to the
    // general one.
    EXPECT_EQ(performanceSymbolForTitle("Login stuff"), "person.badge.key");
    EXPECT_EQ(performanceSymbolForTitle("x"), "bolt.fill");
}

}  // namespace
}  // namespace brivane
