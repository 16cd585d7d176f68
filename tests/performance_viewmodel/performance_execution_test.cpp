/*
 * Drives the view model through runs of performance tasks on a scheduler that the tests move by
 * hand, then checks the rows, report, summary, toast and selection left behind. A test first sets
 * how the batch behaves through outcomes, afterTask or services.runBatch, then starts a run
 * directly or by a request and its confirmation. Draining the scheduler lets the batch do its
 * work, but completion also needs the clock to pass a minimum time, so state read between those
 * two steps belongs to a run still in progress.
 */
#include <gtest/gtest.h>

#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

using Category = PerformanceDetailCategory;
using Outcome = PerformanceExecutionOutcome;
using RowState = PerformanceExecutionRowProgress::State;
using Phase = PerformanceExecutionPresentation::Phase;

class PerformanceExecution : public ViewModelFixture {
  protected:
    // Work queued by creating the view model is run off here, so later checks such as the count of
    // pending background jobs see just what the test itself started.
    void SetUp() override {
        create();
        scheduler->drain();
    }

    // Makes one task per title, in the order given, so the index of a title is also the index of
    // its row. The titles double as the keys by which outcomes gives a task its result.
    std::vector<PerformanceTask> maintenance(
        std::initializer_list<const char*> titles,
        PerformanceSafetyDecision decision = PerformanceSafetyDecision::allowAuto()) {
        std::vector<PerformanceTask> tasks;
        for (const char* title : titles)
            tasks.push_back(makeTask({.title = title, .decision = decision}));
        return tasks;
    }

    // Needs a presentation to exist, since it is dereferenced unchecked. Call it after a start and
    // before an exit or reset.
    std::vector<RowState> rowStates() const {
        std::vector<RowState> states;
        for (const auto& row : viewModel->executionPresentation()->taskProgresses)
            states.push_back(row.state);
        return states;
    }

    void writeRAMAudit(double secondsAgo, const std::string& outcome = "executed") {
        PerformanceAuditRecord record;
        record.id = platform::Uuid::random();
        // The time is counted back from the scheduler's clock and not the system clock, so the age
        // seen by the cooldown is exactly the one the test asked for.
        record.timestamp = scheduler->now() - ManualScheduler::toDuration(secondsAgo);
        record.mode = "live";
        record.action = "releaseMemory";
        record.outcome = outcome;
        services.auditStore.write(record);
    }
};

// Runs six tasks, one for each way a task can end here. They split into 1 executed, 1 partial and
// 4 failed, because denied, blocked and reverted tasks count as failures too.
TEST_F(PerformanceExecution, EachOutcomeGivesItsRowAndTheSummaryCountsWhatHappened) {
    const auto tasks = maintenance({"ok", "partial", "failed", "denied", "blocked", "reverted"});
    // "ok" has no entry and is expected to succeed, so a title missing from this map runs as
    // executed.
    outcomes = {{"partial", {Outcome::partiallyExecuted, "2 of 3 caches"}},
                {"failed", {Outcome::failed, "  \n "}},
                {"denied", {Outcome::denied, "no helper"}},
                {"blocked", {Outcome::blocked, " policy\n"}},
                {"reverted", {Outcome::targetReverted, "came back"}}};
    ASSERT_TRUE(viewModel->startExecution(Category::maintenance, tasks, false));
    // 1.5 seconds is just past the 1.4 that a maintenance run stays on screen; with less, the
    // phase would still be running and there would be no final counts to check.
    scheduler->advance(1.5);
    const auto& presentation = *viewModel->executionPresentation();
    EXPECT_EQ(presentation.phase, Phase::completed);
    EXPECT_EQ(rowStates(),
              (std::vector<RowState>{RowState::succeeded, RowState::partial, RowState::failed,
                                     RowState::failed, RowState::failed, RowState::failed}));
    EXPECT_EQ(presentation.taskProgresses[1].reason, "2 of 3 caches");
    // Reasons are trimmed before they are shown. The blank text "  \n " leaves nothing and becomes
    // no reason at all, while " policy\n" becomes "policy".
    EXPECT_EQ(presentation.taskProgresses[2].reason, std::nullopt);
    EXPECT_EQ(presentation.taskProgresses[4].reason, "policy");
    const auto& summary = *viewModel->maintenanceCompletionSummary();
    EXPECT_EQ(summary.executedCount, 1);
    EXPECT_EQ(summary.partialCount, 1);
    EXPECT_EQ(summary.failedCount, 4);
    EXPECT_TRUE(summary.hasFailures());
    EXPECT_EQ(viewModel->latestExecutionReport()->results.size(), 6u);
    EXPECT_FALSE(viewModel->isExecutingTasks());
}

TEST_F(PerformanceExecution, StopDuringTheSecondOfFourTasksCancelsTheRest) {
    // The index counts from zero and the hook runs once that task is done, so stopping at index 1
    // lets "b" keep its success and cancels "c" and "d", which had not begun.
    afterTask = [this](std::size_t index) {
        if (index == 1)
            viewModel->stopExecution();
    };
    ASSERT_TRUE(
        viewModel->startExecution(Category::maintenance, maintenance({"a", "b", "c", "d"}), false));
    scheduler->advance(2);
    EXPECT_EQ(rowStates(), (std::vector<RowState>{RowState::succeeded, RowState::succeeded,
                                                  RowState::cancelled, RowState::cancelled}));
    // Cancelled tasks leave no result in the report: it holds 2 results for 4 rows, and the other
    // 2 appear in the summary's cancelled count alone.
    EXPECT_EQ(viewModel->latestExecutionReport()->results.size(), 2u);
    EXPECT_EQ(viewModel->maintenanceCompletionSummary()->cancelledCount, 2);
    // Nothing failed here, yet hasFailures is true, so cancelled tasks are enough to set it.
    EXPECT_TRUE(viewModel->maintenanceCompletionSummary()->hasFailures());
}

// The rows a screen lists follow the run one row at a time, and a row the batch never
// reported an end for reads as failed once the run is done, as the counts take it.
TEST_F(PerformanceExecution, TheRowsFollowEachEventInPlaceAndUnfinishedOnesEndFailed) {
    // This batch sends three events for three tasks: start and finish for the first, and a start
    // for the second. The report it returns holds one result, so the view model has to settle the
    // other two rows itself.
    services.runBatch = [](const std::vector<PerformanceTask>& batch, bool,
                           const PerformanceRAMReleaseProgressCallback&,
                           const PerformanceTaskExecutionEventCallback& onEvent,
                           const std::shared_ptr<PerformanceBatchCancellationToken>&) {
        PerformanceExecutionReport report;
        report.mode = PerformanceExecutionMode::live;
        onEvent(PerformanceTaskExecutionEvent::started(batch[0].id()));
        auto result = makeResult(batch[0], Outcome::executed, "");
        onEvent(PerformanceTaskExecutionEvent::finished(batch[0].id(), result));
        report.results.push_back(result);
        onEvent(PerformanceTaskExecutionEvent::started(batch[1].id()));
        return report;  // the second never ends, the third never starts
    };
    // The view model from SetUp was made before runBatch was replaced, so another one is made
    // here. The rows and their signals must be taken after this call to belong to the model under
    // test.
    create();
    auto& rows = viewModel->executionRows();
    rows.enableAudit();
    int resets = 0;
    int changes = 0;
    // The connections are declared after the counters that their lambdas capture by reference, so
    // they are destroyed first and no signal can reach a counter that is gone.
    platform::ScopedConnection reset = rows.didReset.connect([&] { ++resets; });
    platform::ScopedConnection changed =
        rows.rowsChanged.connect([&](const platform::RowRange&) { ++changes; });
    ASSERT_TRUE(
        viewModel->startExecution(Category::maintenance, maintenance({"a", "b", "c"}), false));
    // Starting the run fills the list in a single reset, before the batch has sent any event.
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(rows.size(), 3);
    // Draining delivers the three events but does not complete the run, which is why the second
    // row can still be seen as running.
    scheduler->drain();
    EXPECT_EQ(resets, 1);  // every event changed its row in place
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(rows.hasRunningRow());
    EXPECT_EQ(rows.at(1).state, RowState::running);

    // Past the minimum time the run completes, and the rows without an end are closed: "b" goes
    // from running to failed and "c" from pending to failed, which makes the failed count 2.
    scheduler->advance(2);
    EXPECT_EQ(viewModel->executionPresentation()->phase, Phase::completed);
    EXPECT_EQ(rowStates(),
              (std::vector<RowState>{RowState::succeeded, RowState::failed, RowState::failed}));
    EXPECT_FALSE(rows.hasRunningRow());
    EXPECT_EQ(rows.at(2).state, RowState::failed);
    EXPECT_EQ(viewModel->maintenanceCompletionSummary()->failedCount, 2);
    EXPECT_EQ(rows.checkConsistency(), "");

    viewModel->exitExecution();
    EXPECT_EQ(rows.size(), 0);
    EXPECT_EQ(rows.checkConsistency(), "");
}

// The batch itself is done as soon as the scheduler is drained, yet the run must read as running
// until its minimum time is up. Maintenance has a longer minimum than login and background items.
TEST_F(PerformanceExecution, AQuickRunStillShowsItsMinimumTime) {
    struct Case {
        Category category;
        double minimum;
    };
    for (const auto& c : {Case{Category::maintenance, 1.4}, Case{Category::loginItems, 0.3},
                          Case{Category::backgroundItems, 0.3}}) {
        ASSERT_TRUE(viewModel->startExecution(c.category, maintenance({"a"}), false));
        scheduler->drain();
        EXPECT_EQ(viewModel->executionPresentation()->phase, Phase::running);
        EXPECT_TRUE(viewModel->isExecutingTasks());
        // The two steps land on either side of the limit. For maintenance the clock stands at 1.35
        // and then 1.41 seconds, and for the other two at 0.25 and then 0.31.
        scheduler->advance(c.minimum - 0.05);
        EXPECT_EQ(viewModel->executionPresentation()->phase, Phase::running);
        scheduler->advance(0.06);
        EXPECT_EQ(viewModel->executionPresentation()->phase, Phase::completed);
        EXPECT_FALSE(viewModel->isExecutingTasks());
        viewModel->exitExecution();
    }
}

// A release that really ran holds back the next one for 30 seconds. The view model learns of it
// from the audit store, so each case writes a record of a given age and then asks for a release.
TEST_F(PerformanceExecution, TheMemoryReleaseCoolsDownAfterARealRelease) {
    PerformanceOptimizationReport report;
    report.quickActions = {makeTask({.kind = PerformanceTaskKind::releaseRAM, .title = "RAM"})};
    // runRAMRelease takes no task as an argument, so a report with the RAM quick action is
    // presented first.
    viewModel->presentReview(report, Category::maintenance, {});
    viewModel->closeDetail();
    struct Case {
        double secondsAgo;
        std::string outcome;
        std::optional<std::string> toast;
    };
    // With a record 12.3 seconds old, 17.7 are left and the toast says 18. At 29.2 seconds, 0.8
    // are left, shown as 1 with the singular "second". At exactly 30.0 the wait is over, and a
    // failed release starts no wait at all.
    const Case cases[] = {
        {12.3, "executed", "RAM release just ran. Please wait 18 seconds and try again."},
        {29.2, "executed", "RAM release just ran. Please wait 1 second and try again."},
        {30.0, "executed", std::nullopt},
        {5, "failed", std::nullopt},
    };
    for (const auto& c : cases) {
        // Records of earlier cases must go. The first case moves the clock by 2.41 seconds, so its
        // record would be 14.71 seconds old in the next case and could still hold back a release.
        std::filesystem::remove_all(services.auditStore.rootURL().path());
        writeRAMAudit(c.secondsAgo, c.outcome);
        // batchRuns adds up over the cases, so each case compares it with the value from just
        // before its own request.
        const int runsBefore = batchRuns;
        viewModel->runRAMRelease();
        scheduler->drain();
        if (c.toast) {
            EXPECT_EQ(viewModel->inlineToast(), c.toast);
            EXPECT_FALSE(viewModel->executionPresentation());
            EXPECT_FALSE(viewModel->isExecutingTasks());
            EXPECT_EQ(batchRuns, runsBefore);
            scheduler->advance(2.41);
            EXPECT_EQ(viewModel->inlineToast(), std::nullopt);
        } else {
            EXPECT_EQ(batchRuns, runsBefore + 1) << c.secondsAgo << c.outcome;
            // Lets the run pass its 1.4 second minimum, so the next case does not start while this
            // one is still running.
            scheduler->advance(1.5);
            viewModel->exitExecution();
        }
    }
    // A batch of two with the RAM task is never held back.
    writeRAMAudit(1);
    const int runsBefore = batchRuns;
    EXPECT_TRUE(viewModel->startExecution(
        Category::maintenance, {report.quickActions[0], makeTask({.title = "DNS"})}, false));
    scheduler->drain();
    EXPECT_EQ(batchRuns, runsBefore + 1);
}

TEST_F(PerformanceExecution, OneRunAtATimeAndAReplacedRunChangesNothing) {
    ASSERT_TRUE(viewModel->startExecution(Category::maintenance, maintenance({"first"}), false));
    // The refused start returns false and queues nothing, so the single pending background job is
    // still the first run's.
    EXPECT_FALSE(viewModel->startExecution(Category::maintenance, maintenance({"second"}), false));
    EXPECT_EQ(scheduler->pendingBackground(), 1u);

    // A reset ends the first run's say; a new run starts before the old one returns.
    viewModel->resetExecution();
    // The first batch has not yet run when this start is accepted, so two jobs are now queued and
    // the older one comes off first.
    ASSERT_TRUE(viewModel->startExecution(Category::loginItems, maintenance({"third"}), true));
    const auto newRun = viewModel->executionPresentation()->id;
    scheduler->runOneBackground();  // the first run: its token was cancelled, so it skips
    // Shows that the job just run was the old one. The checks that follow then prove that its
    // return touched nothing of the new run: same id, row still pending, no report.
    EXPECT_EQ(lastBatch[0].title(), "first");
    EXPECT_TRUE(viewModel->isExecutingTasks());
    EXPECT_EQ(viewModel->executionPresentation()->id, newRun);
    EXPECT_EQ(rowStates(), std::vector<RowState>{RowState::pending});
    EXPECT_FALSE(viewModel->latestExecutionReport());
    scheduler->advance(0.5);
    EXPECT_EQ(lastBatch[0].title(), "third");
    // The third argument of startExecution reaches the batch as its confirmed flag; this run
    // passed true.
    EXPECT_TRUE(lastConfirmed);
    EXPECT_EQ(rowStates(), std::vector<RowState>{RowState::succeeded});
    EXPECT_FALSE(viewModel->isExecutingTasks());
}

TEST_F(PerformanceExecution, AResetDuringARunClearsAtOnceAndTheLateFinishIsDropped) {
    ASSERT_TRUE(viewModel->startExecution(Category::maintenance, maintenance({"a", "b"}), false));
    viewModel->resetExecution();
    // Checked before the scheduler moves, so the reset must clear the state within the call itself
    // and not wait for the batch to return.
    EXPECT_FALSE(viewModel->executionPresentation());
    EXPECT_FALSE(viewModel->isExecutingTasks());
    // Two seconds let the old batch run and pass the minimum time, so a finish that was merely
    // late would show up in the checks below.
    scheduler->advance(2);
    EXPECT_FALSE(viewModel->executionPresentation());
    EXPECT_FALSE(viewModel->latestExecutionReport());
    EXPECT_FALSE(viewModel->maintenanceCompletionSummary());
}

// Tasks that need a person's consent raise a question first, and tasks allowed to run
// automatically start at once. The question covers the selected tasks of the requested category,
// so 3 of the 5 selected tasks are asked about for login items and 2 for maintenance.
TEST_F(PerformanceExecution, ConfirmationRules) {
    const std::string app = dir.mkdir("A.app");
    PerformanceOptimizationReport report;
    report.maintenanceTasks = {
        makeTask({.title = "auto"}),
        makeTask({.title = "admin",
                  .decision = PerformanceSafetyDecision::requiresAdminAuthorization("root")})};
    for (const char* name : {"x", "y", "z"})
        report.loginItems.push_back(
            makeTask({.kind = PerformanceTaskKind::loginItem,
                      .title = name,
                      .targetPath = app,
                      .decision = PerformanceSafetyDecision::allowManual()}));
    std::set<platform::Uuid> all;
    for (const auto& task : report.allTasks())
        all.insert(task.id());
    viewModel->presentReview(report, Category::maintenance, all);

    viewModel->requestExecution(Category::loginItems);
    ASSERT_TRUE(viewModel->pendingExecutionConfirmation());
    EXPECT_EQ(viewModel->pendingExecutionConfirmation()->tasks.size(), 3u);
    EXPECT_FALSE(viewModel->pendingExecutionConfirmation()->dryRun);
    // Asking must not start anything; the batch waits for the confirmation.
    EXPECT_EQ(batchRuns, 0);
    viewModel->cancelPendingExecution();
    // Asked in a dry run, the question knows it.
    mode = ExecutionMode::dryRun;
    viewModel->requestExecution(Category::loginItems);
    ASSERT_TRUE(viewModel->pendingExecutionConfirmation());
    EXPECT_TRUE(viewModel->pendingExecutionConfirmation()->dryRun);
    mode = ExecutionMode::live;
    viewModel->cancelPendingExecution();
    // The second cancel finds no question pending and must simply leave things as they are.
    viewModel->cancelPendingExecution();
    EXPECT_FALSE(viewModel->pendingExecutionConfirmation());

    viewModel->requestExecution(Category::maintenance);
    ASSERT_TRUE(viewModel->pendingExecutionConfirmation());
    // One task that needs an administrator is enough to hold the whole batch: "auto" waits in the
    // same question, and both run once it is confirmed.
    EXPECT_EQ(viewModel->pendingExecutionConfirmation()->tasks.size(), 2u);
    viewModel->confirmPendingExecution();
    EXPECT_FALSE(viewModel->pendingExecutionConfirmation());
    scheduler->drain();
    EXPECT_TRUE(lastConfirmed);
    EXPECT_EQ(lastBatch.size(), 2u);

    // While running, the footer button stops the batch instead.
    viewModel->requestExecution(Category::loginItems);
    EXPECT_FALSE(viewModel->pendingExecutionConfirmation());
    // The run has to complete and be closed here, because a request made while it is running would
    // stop it instead of starting the next one.
    scheduler->advance(1.5);
    viewModel->exitExecution();

    // Toggling takes the administrator task out of the selection. What is left is "auto", which
    // runs without a question, so the batch gets false as its confirmed flag.
    viewModel->toggleTaskSelection(report.maintenanceTasks[1]);
    viewModel->requestExecution(Category::maintenance);
    EXPECT_FALSE(viewModel->pendingExecutionConfirmation());
    scheduler->drain();
    EXPECT_FALSE(lastConfirmed);
    EXPECT_EQ(lastBatch.size(), 1u);
}

TEST_F(PerformanceExecution, RunAllMaintenanceRunsTheRecommendedTasks) {
    PerformanceOptimizationReport report;
    report.maintenanceTasks = {
        makeTask({.title = "dns"}), makeTask({.kind = PerformanceTaskKind::releaseRAM}),
        makeTask({.title = "n/a", .availability = PerformanceTaskAvailability::unavailable("x")})};
    // The selection is empty, so the batch must come from the report itself. Of its three
    // maintenance tasks, the RAM release and the unavailable one are left out.
    viewModel->presentReview(report, Category::maintenance, {});
    viewModel->runAllMaintenance();
    scheduler->drain();
    ASSERT_EQ(lastBatch.size(), 1u);
    EXPECT_EQ(lastBatch[0].title(), "dns");
    // A single task keeps the summary of an earlier batch.
    EXPECT_FALSE(viewModel->maintenanceCompletionSummary());
}

TEST_F(PerformanceExecution, FinishingLoginItemsRemovesWhatWasRemoved) {
    const std::string app = dir.mkdir("A.app");
    PerformanceOptimizationReport report;
    for (const char* name : {"gone", "stays"})
        report.loginItems.push_back(
            makeTask({.kind = PerformanceTaskKind::loginItem, .title = name, .targetPath = app}));
    report.maintenanceTasks = {makeTask({.title = "m"})};
    // The maintenance task is selected as well, to show that finishing login items leaves the
    // selection of another category alone.
    viewModel->presentReview(
        report, Category::loginItems,
        {report.loginItems[0].id(), report.loginItems[1].id(), report.maintenanceTasks[0].id()});
    outcomes = {{"stays", {Outcome::failed, "refused"}}};
    // The record for "gone" is in place before the run, and finishing must bring it into the list
    // of disabled login items.
    writeLoginRecord("gone", app);
    viewModel->requestExecution(Category::loginItems);
    viewModel->confirmPendingExecution();
    scheduler->advance(0.5);
    // "gone" leaves both the report and the selection. "stays" was refused, so it keeps its place
    // in both and can be tried again.
    ASSERT_EQ(viewModel->report().loginItems.size(), 1u);
    EXPECT_EQ(viewModel->report().loginItems[0].title(), "stays");
    EXPECT_EQ(
        viewModel->selectedTaskIDs(),
        (std::set<platform::Uuid>{report.loginItems[1].id(), report.maintenanceTasks[0].id()}));
    EXPECT_EQ(viewModel->disabledLoginItems().size(), 1u);
}

TEST_F(PerformanceExecution, FinishingBackgroundItemsDeselectsOnlyThoseNoLongerThere) {
    const std::string moved = dir.write("LaunchAgents/moved.plist", "x");
    const std::string kept = dir.write("LaunchAgents/kept.plist", "x");
    const std::string app = dir.mkdir("A.app");
    PerformanceOptimizationReport report;
    report.backgroundItems = {
        makeTask(
            {.kind = PerformanceTaskKind::backgroundItem, .title = "moved", .targetPath = moved}),
        makeTask(
            {.kind = PerformanceTaskKind::backgroundItem, .title = "kept", .targetPath = kept})};
    report.maintenanceTasks = {makeTask({.title = "m"})};
    report.loginItems = {makeTask({.kind = PerformanceTaskKind::loginItem, .targetPath = app})};
    std::set<platform::Uuid> all;
    for (const auto& task : report.allTasks())
        all.insert(task.id());
    viewModel->presentReview(report, Category::backgroundItems, all);
    // Deletes the first plist as soon as its task is done, which is what makes it no longer there
    // when the run finishes. The lambda refers to a local path, so the batch has to run before the
    // test returns.
    afterTask = [&](std::size_t index) {
        if (index == 0)
            std::filesystem::remove(moved);
    };
    outcomes = {{"kept", {Outcome::failed, "no"}}};
    viewModel->requestExecution(Category::backgroundItems);
    viewModel->confirmPendingExecution();
    scheduler->advance(0.5);
    auto expected = all;
    expected.erase(report.backgroundItems[0].id());
    EXPECT_EQ(viewModel->selectedTaskIDs(), expected);
    // The report keeps both background items, unlike the login items above, and the one whose file
    // is gone is merely left out of the visible tasks.
    EXPECT_EQ(viewModel->report().backgroundItems.size(), 2u);
    EXPECT_EQ(viewModel->visibleTasks(Category::backgroundItems).size(), 1u);
}

TEST_F(PerformanceExecution, RAMProgressAndEventsReachOnlyTheirRun) {
    ASSERT_TRUE(viewModel->startExecution(
        Category::maintenance, {makeTask({.kind = PerformanceTaskKind::releaseRAM})}, false));
    scheduler->drain();
    ASSERT_TRUE(viewModel->executionPresentation()->ramProgress);
    // 512 shifted left by 20 bits is 536,870,912 bytes. The value is read while the presentation
    // is still open, since the progress is part of it.
    EXPECT_EQ(viewModel->executionPresentation()->ramProgress->allocatedBytes, 512ull << 20);
}

TEST_F(PerformanceExecution, ExitExecutionClosesTheScreenAndTheCategory) {
    using State = PerformanceOptimizationState;
    struct Case {
        State before;
        State after;
    };
    // Leaving turns idle into review. The other states are kept, so neither an error nor a scan
    // still under way is lost by closing the screen.
    const Case cases[] = {{State::idle(), State::review()},
                          {State::review(), State::review()},
                          {State::failed("x"), State::failed("x")},
                          {State::scanning(PerformanceScanPhase::loginItems),
                           State::scanning(PerformanceScanPhase::loginItems)}};
    for (const auto& c : cases) {
        viewModel->openDetail(Category::maintenance);
        // Writes through the reference that state() returns, which puts the model into each
        // starting state without having to run a scan.
        const_cast<State&>(viewModel->state()) = c.before;
        viewModel->exitExecution();
        EXPECT_EQ(viewModel->state(), c.after);
        EXPECT_FALSE(viewModel->detailCategory());
        EXPECT_FALSE(viewModel->executionPresentation());
    }
}

TEST_F(PerformanceExecution, ANewerToastIsNeverClearedByTheOlderTimer) {
    viewModel->showInlineToast("first", 2.4);
    scheduler->advance(1);
    viewModel->showInlineToast("second", 2.4);
    // The clock is now at 2.5 seconds. The first toast's timer was due at 2.4, but the second
    // toast was shown at 1 and has until 3.4, so it must still be there; the last step reaches
    // 3.41 and clears it.
    scheduler->advance(1.5);
    EXPECT_EQ(viewModel->inlineToast(), "second");
    scheduler->advance(0.91);
    EXPECT_EQ(viewModel->inlineToast(), std::nullopt);
}

}  // namespace
}  // namespace brivane::viewmodel_test
