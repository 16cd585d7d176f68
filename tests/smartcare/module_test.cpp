/*
 * Runs a scan module through scans, timeouts, cancellations and cleans on a virtual clock, then
 * checks the wrapper that mirrors the module for observers. A test scripts the engine's answer,
 * usually holds background work, starts a scan, and moves the clock or cancels before it lets the
 * engine run, so each order of events is fixed instead of raced. The fixture shares one scheduler,
 * engine and path ring among the modules a test makes. Changes travel from module to wrapper
 * through queued turns, so wrapper tests must drain the scheduler before they read mirrored
 * values.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "smart_care_test_support.h"
#include "smartcare/any_scanner_module.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using testing::makeItem;
using testing::resultOf;
using testing::ScriptedEngine;

// The order of the members matters: they are destroyed in reverse, so the task handles go first,
// while the result slots, ring, engine and scheduler that the tasks work with still exist.
class ModuleTest : public ::testing::Test {
  protected:
    // Each call replaces services_, so a test can change only the services of the module it made
    // last. Dry run is the default, and a test that wants a live clean must switch it off after
    // this call.
    std::shared_ptr<BaseScanModule> makeModule(
        const std::string& id, std::chrono::nanoseconds timeout = 45s,
        SmartCareModuleAction action = {SmartCareModuleAction::Case::trashDefaultSelectedFiles,
                                        "Moved to Trash"}) {
        auto services = std::make_shared<SmartCareActionServices>();
        services->isDryRun = [] { return true; };
        services->clutterDryRunPause = 0ns;
        // Captures the fixture, so the module must not ask for its scope after the fixture is
        // gone. The path is built on each call from the temporary home.
        services->clutterScope = [this] { return home_.path() + "/Downloads"; };
        services_ = services;
        BaseScanModule::Configuration c;
        c.id = id;
        c.name = "Module " + id;
        c.engine = engine_;
        c.scanTimeout = timeout;
        c.action = action;
        c.services = services;
        c.scheduler = &scheduler_;
        c.pathRing = ring_;
        return std::make_shared<BaseScanModule>(std::move(c));
    }

    // Ends whatever a test left in flight while the fixture still exists. The hold is lifted
    // first, then held jobs run one by one until none is left, and only then does the clock move.
    void TearDown() override {
        scheduler_.setBackgroundHeld(false);
        while (scheduler_.runOneHeldBackground()) {
        }
        // An hour is far past the longest scan limit used here, 75 s, so timers still pending come
        // due now.
        scheduler_.advance(std::chrono::hours(1));
    }

    // Starts a scan as a task; the engine waits (held) until the test lets it run.
    testing::Finished<bool>* startScan(const std::shared_ptr<BaseScanModule>& module) {
        // A deque keeps its elements in place when it grows at the end, so slots handed out by
        // earlier calls stay valid. A vector could move them and leave those pointers dangling.
        finished_.emplace_back();
        auto* slot = &finished_.back();
        // The module comes in as a parameter because a coroutine copies its parameters into its
        // own frame. A capture would live in this local lambda, which is gone once startScan
        // returns, while the scan may still be suspended.
        auto body = [](std::shared_ptr<BaseScanModule> m) -> Async<bool> {
            co_await m->startScan();
            co_return true;
        };
        tasks_.push_back(spawnTask(scheduler_, testing::capture(body(module), *slot)));
        // With background work held, this stops at the engine call and leaves the scan in
        // progress. The hold must therefore be set before startScan, or the scan can finish right
        // here.
        scheduler_.runUntilIdle();
        return slot;
    }

    testing::ScopedHome home_;
    platform::VirtualScheduler scheduler_;
    std::shared_ptr<ScriptedEngine> engine_ = std::make_shared<ScriptedEngine>();
    std::shared_ptr<PathRingBuffer> ring_ = std::make_shared<PathRingBuffer>();
    std::shared_ptr<SmartCareActionServices> services_;
    std::deque<testing::Finished<bool>> finished_;
    std::vector<TaskHandlePtr> tasks_;
};

TEST_F(ModuleTest, AResultJustInsideTheTimeOutPlusGraceIsAccepted) {
    auto module = makeModule("clutter", 45s);
    engine_->answer(resultOf({makeItem("/h/Downloads/a", 10)}));
    scheduler_.setBackgroundHeld(true);
    auto* outcome = startScan(module);
    EXPECT_EQ(module->status().kind, ModuleStatus::Case::scanning);
    EXPECT_EQ(module->status().text, "Scanning...");
    // The timeout of 45 s plus 30 s of grace puts the limit at 75 s. One millisecond before it the
    // deadline has not fired, so an answer that arrives now still counts.
    scheduler_.advance(75s - 1ms);
    ASSERT_TRUE(scheduler_.runOneHeldBackground());  // the engine
    EXPECT_TRUE(outcome->value);
    EXPECT_EQ(module->status(), ModuleStatus::finished("L1\nL2"));
    EXPECT_TRUE(module->isSelectedForClean());
    EXPECT_FALSE(engine_->sawCancelledToken);
    EXPECT_FALSE(module->activeScanToken());
}

TEST_F(ModuleTest, PastTheTimeOutPlusGraceTheScanFailsAndTheEngineIsStopped) {
    auto module = makeModule("performance", 45s);
    engine_->answer(resultOf({makeItem("/x", 1)}));
    scheduler_.setBackgroundHeld(true);
    auto* outcome = startScan(module);
    // Keeps its own handle on the token, because the module drops its token when the scan fails
    // and the test still has to see that it was cancelled.
    const auto token = module->activeScanToken();
    // Reaching 75 s exactly is already too late. The caller gets its error now, although the
    // engine is still held and has not run at all.
    scheduler_.advance(75s);
    ASSERT_TRUE(outcome->error);
    EXPECT_THROW(std::rethrow_exception(outcome->error), ScanTimeoutError);
    EXPECT_EQ(module->status(),
              ModuleStatus::error("Module performance scan timed out. Try again later."));
    EXPECT_TRUE(token->isCancelled());
    EXPECT_FALSE(module->activeScanToken());
    // The engine finally runs: it sees its cancelled token, and its result changes nothing.
    ASSERT_TRUE(scheduler_.runOneHeldBackground());
    EXPECT_TRUE(engine_->sawCancelledToken);
    EXPECT_EQ(module->status().kind, ModuleStatus::Case::error);
    EXPECT_FALSE(module->scanResult());
}

TEST_F(ModuleTest, AStaleEpochChangesNothingAndItsEngineIsStopped) {
    auto module = makeModule("junk");
    engine_->answer(resultOf({makeItem("/x", 1)}));
    scheduler_.setBackgroundHeld(true);
    auto* outcome = startScan(module);
    const auto token = module->activeScanToken();
    // Cancels the token and puts the status back to pending at once, before the engine has run.
    // The late answer must not undo that, and unlike a timeout this way out gives the caller no
    // error.
    module->invalidateInFlightScan();
    EXPECT_TRUE(token->isCancelled());
    EXPECT_EQ(module->status(), ModuleStatus::pending());
    scheduler_.runOneHeldBackground();
    EXPECT_TRUE(outcome->value);  // returns normally
    EXPECT_FALSE(module->scanResult());
    EXPECT_EQ(module->status(), ModuleStatus::pending());
}

// What the engine brings back decides the outcome, not the cancellation alone. Selected items
// still finish the scan, items without a selection are kept but count as skipped, and an empty
// answer is skipped with nothing kept. A thrown cancellation is skipped too, but it also reaches
// the caller.
TEST_F(ModuleTest, OutcomesAfterAUserCancel) {
    struct Case {
        const char* name;
        std::function<ScanEngineResult()> result;  // none: the engine throws a cancellation
        ModuleStatus::Case status;
        bool resultKept;
        bool throws;
    };
    const std::vector<Case> cases = {
        {"empty result", [] { return ScanEngineResult{}; }, ModuleStatus::Case::skipped, false,
         false},
        {"items, none selected",
         [] {
             auto r = resultOf({makeItem("/a", 5, false)}, false);
             return r;
         },
         ModuleStatus::Case::skipped, true, false},
        {"items selected", [] { return resultOf({makeItem("/a", 5, true)}); },
         ModuleStatus::Case::finished, true, false},
        {"cancellation error", nullptr, ModuleStatus::Case::skipped, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = makeModule("junk");
        // An empty std::function is false here, which marks the row where the engine throws
        // instead of answering.
        if (c.result) {
            engine_->answer(c.result());
        } else {
            engine_->answer(
                [](const ScanProgress&) -> ScanEngineResult { throw CancellationError(); });
        }
        scheduler_.setBackgroundHeld(true);
        auto* outcome = startScan(module);
        // The engine's job is still held, so the engine starts with a token that is already
        // cancelled.
        module->cancelOngoingScan();
        scheduler_.runOneHeldBackground();
        EXPECT_TRUE(engine_->sawCancelledToken);
        EXPECT_EQ(module->status().kind, c.status);
        // The throws column doubles as the expected selection. A scan that returns normally after
        // a cancel is deselected even when it ends as finished, so its items are not cleaned
        // unless they are selected again.
        EXPECT_EQ(module->isSelectedForClean(), c.throws);  // an error leaves the selection
        EXPECT_EQ(module->scanResult().has_value(), c.resultKept);
        EXPECT_EQ(testing::isCancellation(outcome->error), c.throws);
    }
}

TEST_F(ModuleTest, EngineErrorsAreShownAndPassedOn) {
    auto module = makeModule("apps");
    // Nothing is held in this test, so the engine can run as soon as the scan starts. The error's
    // text becomes the status word for word, and the caller gets the error as well.
    engine_->answer([](const ScanProgress&) -> ScanEngineResult { throw Error("disk on fire"); });
    auto* outcome = startScan(module);
    scheduler_.runUntilIdle();
    EXPECT_EQ(module->status(), ModuleStatus::error("disk on fire"));
    EXPECT_TRUE(outcome->error);
}

TEST_F(ModuleTest, ProgressPathsReachTheRing) {
    auto module = makeModule("junk");
    engine_->answer([](const ScanProgress& progress) {
        progress("/Users/a/Library/Caches/x.db");
        return ScanEngineResult{};
    });
    startScan(module);
    scheduler_.runUntilIdle();
    EXPECT_EQ(ring_->pop(), "/Users/a/Library/Caches/x.db");
}

TEST(ActionableTest, Rules) {
    // There are no items and no tree, so the total of 5 alone makes performance actionable.
    EXPECT_TRUE(hasActionableItems("performance", ScanEngineResult{{}, {}, 5, "", "", ""}));
    EXPECT_FALSE(hasActionableItems("junk", ScanEngineResult{}));
    // A positive selected size is enough for junk and clutter, not for performance.
    auto deselectedTree = resultOf({makeItem("/a", 5, true)});
    // The item now has a path other than the /a it had when the result was built, and performance
    // is expected to have nothing left to run.
    deselectedTree.items.front().url = platform::FileURL("/other");
    EXPECT_FALSE(hasActionableItems("performance", deselectedTree));
}

TEST_F(ModuleTest, CleanActionAfterAUserCancelWithoutReselectionIsRefused) {
    auto module = makeModule("clutter");
    engine_->answer(resultOf({makeItem("/a", 5, false)}, false));
    scheduler_.setBackgroundHeld(true);
    startScan(module);
    module->cancelOngoingScan();
    scheduler_.runOneHeldBackground();
    // A precondition of the test: the cancel has to have switched the selection off, or the run
    // below would be refused for no reason the test controls.
    ASSERT_FALSE(module->isSelectedForClean());
    testing::Finished<SmartCareRunResult> run = testing::runToEnd(
        scheduler_, module->runSelectedAction(RunningAppStance::skipRunningThirdPartyApps));
    ASSERT_TRUE(run.value);
    // A refused run reports an ordinary empty completion, not an error, and leaves no trace in
    // progress or log.
    EXPECT_EQ(*run.value, SmartCareRunResult::emptyCompleted());
    EXPECT_EQ(module->cleaningProgress(), CleaningProgress::idle());
    EXPECT_TRUE(module->cleaningLog().empty());
}

TEST_F(ModuleTest, CleanPublishesCoalescedProgressAndNewSummaryLines) {
    struct Row {
        bool dryRun;
        std::int64_t totalSizeAfter;
        std::string summary;
    };
    // A dry run moved nothing: the total stays and the card says so.
    const Row rows[] = {{false, 0, "15 B\nMoved to Trash"},
                        {true, 3, "15 B\nNothing was moved (dry run)"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dryRun ? "dry run" : "live");
        std::vector<ScanItem> items;
        for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
            // These are real files of 5 bytes each below the Downloads folder that clutterScope
            // returns. They are written again for each row, since the live row moves them away.
            const std::string path = home_.dir().write(std::string("Downloads/") + name, "12345");
            ScanItem item = makeItem(path, 5);
            item.semanticCategory = kClutterFileSemanticCategory;
            // Taken only after the file has been written, since it is worked out from the path of
            // a file that must exist.
            item.semanticValue = clutterFileIdentity(path);
            items.push_back(item);
        }
        auto module = makeModule("clutter");
        // The module shares this services object, so replacing the function after construction
        // still takes effect. It has to follow makeModule, which installs fresh services that
        // answer true.
        services_->isDryRun = [dryRun = row.dryRun] { return dryRun; };
        auto result = resultOf(items, false);
        // The live clean processes 3 files of 5 bytes, 15 in all. Taking 15 from 3 would give -12,
        // and the expected total is 0, so the total stops at zero. In the dry run it stays 3.
        result.totalSize = 3;  // less than what the clean will process
        engine_->answer(result);
        startScan(module);
        scheduler_.runUntilIdle();
        int workingPublications = 0;
        auto connection = module->objectWillChange().connect([&] {});
        std::vector<CleaningProgress> seen;
        // The signal fires before the new value is in place, so the handler posts a read to the
        // main queue and sees the value after the change. The posted read refers to locals of this
        // loop and must run before they go.
        platform::ScopedConnection watch = module->objectWillChange().connect(
            [&] { scheduler_.postMain([&] { seen.push_back(module->cleaningProgress()); }); });
        auto run = testing::runToEnd(
            scheduler_, module->runSelectedAction(RunningAppStance::skipRunningThirdPartyApps));
        ASSERT_TRUE(run.value);
        EXPECT_EQ(run.value->dryRun, row.dryRun);
        for (const auto& p : seen)
            workingPublications += p.kind == CleaningProgress::Case::working;
        // Three files are processed, yet observers may see the working state at most once, because
        // progress is merged before it is published.
        EXPECT_LE(workingPublications, 1);
        EXPECT_EQ(module->cleaningProgress(), CleaningProgress::completed());
        EXPECT_EQ(module->cleaningLog().size(), 1u);
        EXPECT_EQ(module->scanResult()->totalSize, row.totalSizeAfter);
        EXPECT_EQ(module->status(), ModuleStatus::finished(row.summary));
        EXPECT_FALSE(module->activeActionToken());
        connection.disconnect();
    }
}

// Adds nothing to the fixture, but a TEST_F suite is named after its class, so the wrapper tests
// need their own to be grouped apart.
class WrapperTest : public ModuleTest {};

TEST_F(WrapperTest, MirrorsTheModuleOneTurnLaterWithoutRepublishingEqualValues) {
    auto module = makeModule("junk");
    auto wrapper = AnyScannerModule::wrap(module);
    int announcements = 0;
    platform::ScopedConnection watch =
        wrapper->objectWillChange().connect([&] { ++announcements; });
    module->setStatus(ModuleStatus::skipped());
    // The mirror is only queued at this point, so the wrapper still shows the old value until the
    // scheduler has run.
    EXPECT_EQ(wrapper->status(), ModuleStatus::pending());
    scheduler_.runUntilIdle();
    EXPECT_EQ(wrapper->status(), ModuleStatus::skipped());
    EXPECT_EQ(announcements, 1);
    module->setCleaningProgress(CleaningProgress::idle());  // equal: not republished
    scheduler_.runUntilIdle();
    EXPECT_EQ(announcements, 1);
    // A finished scan's result reaches the wrapper only through syncFinalState.
    module->setScanResult(resultOf({makeItem("/a", 1)}));
    scheduler_.runUntilIdle();
    EXPECT_FALSE(wrapper->scanResult());
    wrapper->syncFinalState();
    EXPECT_TRUE(wrapper->scanResult());
}

TEST_F(WrapperTest, TheNoticeAfterAChangeReadsTheNewValuesOncePerTurn) {
    auto module = makeModule("junk");
    auto wrapper = AnyScannerModule::wrap(module);
    std::vector<std::string> seen;
    platform::ScopedConnection watch = wrapper->objectDidChange().connect([&] {
        seen.push_back(describe(wrapper->status()) +
                       (wrapper->isSelectedForClean() ? " on" : " off"));
    });
    // Two writes in one turn give one notice, and it reads both new values. A notice sent for each
    // write would have recorded skipped with the selection still on.
    wrapper->setStatus(ModuleStatus::skipped());
    wrapper->setSelectedForClean(false);
    EXPECT_TRUE(seen.empty());
    scheduler_.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{describe(ModuleStatus::skipped()) + " off"}));

    // The mirror of the module's own change is a turn of its own.
    module->setStatus(ModuleStatus::pending());
    scheduler_.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{describe(ModuleStatus::skipped()) + " off",
                                              describe(ModuleStatus::pending()) + " on"}));
}

TEST_F(WrapperTest, SummaryLinesFollowTheSelection) {
    auto module = makeModule("junk");
    auto wrapper = AnyScannerModule::wrap(module);
    // The sizes add up to 5000 bytes, shown as 5 KB, so a kilobyte is 1000 bytes here.
    auto r = resultOf({makeItem("/h/./a", 2000), makeItem("/h/b", 3000)});
    wrapper->setScanResult(r);
    wrapper->setStatus(ModuleStatus::finished("x\ny"));
    wrapper->refreshResultSummary();
    EXPECT_EQ(wrapper->scanResult()->summaryLine1, "5 KB of junk");
    int announcements = 0;
    platform::ScopedConnection watch =
        wrapper->objectWillChange().connect([&] { ++announcements; });
    // The lines come out the same as before, so nothing is announced.
    wrapper->refreshResultSummary();
    EXPECT_EQ(announcements, 0);
    wrapper->applyEditedSelection({"/h/a"});  // the standardised form of a dotted leaf path
    EXPECT_EQ(wrapper->scanResult()->totalSize, 2000);
    // An empty set means that nothing is selected, not that there is no edit. The total drops to
    // 0, and the finished status is rebuilt from the two new lines.
    wrapper->applyEditedSelection({});
    EXPECT_EQ(wrapper->scanResult()->summaryLine1, "No junk to clean");
    EXPECT_EQ(wrapper->scanResult()->summaryLine2, "Skipped");
    EXPECT_EQ(wrapper->scanResult()->totalSize, 0);
    EXPECT_EQ(wrapper->status(), ModuleStatus::finished("No junk to clean\nSkipped"));
    EXPECT_TRUE(module->scanResult() == std::nullopt);  // the module's own result is untouched
}

// The middle argument is the count shown in the text, and it decides the wording: performance with
// 0 and 100 has no tasks, while other with 4 and 0 is ready. An id without wording of its own gets
// the general lines.
TEST(SummaryLinesTest, Table) {
    EXPECT_EQ(smartCareSummaryLines("performance", 0, 100),
              (SummaryLines{"No tasks to run", "Skipped"}));
    EXPECT_EQ(smartCareSummaryLines("apps", 2, 0),
              (SummaryLines{"2 important updates", "Manual update required"}));
    EXPECT_EQ(smartCareSummaryLines("clutter", 3, 10),
              (SummaryLines{"3 duplicate downloaded files", "Removable"}));
    EXPECT_EQ(smartCareSummaryLines("other", 0, 0),
              (SummaryLines{"No actionable items", "Skipped"}));
    EXPECT_EQ(smartCareSummaryLines("other", 4, 0), (SummaryLines{"4 items", "Ready"}));
}

TEST_F(WrapperTest, ClutterGroupLineCountsOrdinaryGroupsOnce) {
    auto wrapper = AnyScannerModule::wrap(makeModule("clutter"));
    auto a = makeItem("/d/a", 1);
    a.subCategory = "abcd1234";
    auto b = makeItem("/d/b", 1);
    b.subCategory = "abcd1234";
    auto c = makeItem("/d/c", 1);
    c.subCategory = "s_ffff0000";
    auto d = makeItem("/d/d", 1);
    // Items a and b share one group and count once. The group of c starts with s_ and d has none,
    // so neither adds to the count, and four items give one group.
    wrapper->setScanResult(resultOf({a, b, c, d}));
    wrapper->refreshResultSummary();
    EXPECT_EQ(wrapper->scanResult()->summaryLine1, "1 duplicate download group");
}

TEST_F(WrapperTest, NotRunMarkAndReselection) {
    auto module = makeModule("junk");
    auto wrapper = AnyScannerModule::wrap(module);
    // Fills the module's log and copies it to the wrapper, so the checks below show that both are
    // emptied and not that they were empty all along.
    module->setCleaningLog({CleaningLogEntry{}});
    wrapper->syncFinalState();
    wrapper->markNotRunAfterCancellation();
    EXPECT_TRUE(wrapper->showsNotRunAfterCancellation());
    EXPECT_EQ(wrapper->status(), ModuleStatus::skipped());
    EXPECT_EQ(module->status(), ModuleStatus::skipped());
    EXPECT_TRUE(module->cleaningLog().empty());
    EXPECT_TRUE(wrapper->cleaningLog().empty());

    module->setWasUserCancelled(true);
    // A choice by the user goes through to the module and clears its cancelled mark, unlike
    // setSelectedForClean, which changes the wrapper alone.
    wrapper->setSelectedByUser(true);
    EXPECT_FALSE(module->wasUserCancelled());
    EXPECT_TRUE(module->isSelectedForClean());
}

}  // namespace
}  // namespace brivane
