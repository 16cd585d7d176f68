/*
 * Drives scans and helper diagnostics on a hand-moved scheduler, so that late and stale results
 * can be staged step by step. A scan waits 0.45 s and then gives each of its four phases 0.55 s;
 * the phase work runs on the background queue and reports progress through a weak sink tagged with
 * the scan's generation. A cancel or a newer start makes the old generation stale, and whatever it
 * still delivers is dropped. The second fixture follows the helper's snapshot, which a diagnostic
 * replaces for a while and which a refresh, a new scan or a cancel takes back.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

using ScanPhase = PerformanceScanPhase;
using State = PerformanceOptimizationState;
using HelperPhase = PerformancePrivilegedHelperMonitorPhase;

class PerformanceScanLifecycle : public ViewModelFixture {
  protected:
    void SetUp() override {
        // The expected end result, handed to setPhases() to be delivered by the scan. One quick
        // action and one of the two maintenance tasks are preselected, so the tests can tell
        // selected tasks from merely listed ones.
        PerformanceOptimizationReport whole;
        whole.quickActions = {
            makeTask({.kind = PerformanceTaskKind::releaseRAM, .selected = true})};
        whole.maintenanceTasks = {makeTask({.title = "DNS", .selected = true}),
                                  makeTask({.title = "Mail"})};
        whole.loginItemsAutomationDenied = true;
        setPhases(whole);
        // Each phase reports a path named after itself, such as "/probe/systemProbe", which shows
        // whose progress is on display.
        onPhase = [](ScanPhase phase, std::weak_ptr<PerformanceScanReporting> sink,
                     std::uint64_t generation) {
            reportingProgress(sink,
                              generation)(std::string("/probe/") + std::string(rawValue(phase)));
        };
        create();
        scheduler->drain();
    }
};

TEST_F(PerformanceScanLifecycle, WalksTheFourPhasesOnTheClockAndLandsOnTheReview) {
    std::vector<State> states;
    // Filtered on the state field, so the list holds the transitions and not the changes of path,
    // report or selection.
    auto connection = viewModel->changed.connect([&](PerformanceViewModelField field) {
        if (field == PerformanceViewModelField::state)
            states.push_back(viewModel->state());
    });
    viewModel->startScan();
    EXPECT_EQ(viewModel->state(), State::preparing());
    // Just short of the 0.45 s start delay, so nothing has run. The next step reaches 0.46 s and
    // the first phase starts.
    scheduler->advance(0.44);
    EXPECT_EQ(phaseRuns.size(), 0u);
    scheduler->advance(0.02);
    EXPECT_EQ(phaseRuns[ScanPhase::systemProbe], 1);
    EXPECT_EQ(viewModel->currentDisplayPath(), "/probe/systemProbe");
    // Now at 0.96 s: the first phase's work is long done, yet its state is held until 0.45 + 0.55
    // = 1.00 s. The following step, to 1.01 s, crosses that mark.
    scheduler->advance(0.50);
    EXPECT_EQ(viewModel->state(), State::scanning(ScanPhase::systemProbe));
    scheduler->advance(0.05);
    EXPECT_EQ(viewModel->state(), State::scanning(ScanPhase::maintenanceTasks));
    // Reaches 2.66 s, just past the end of the fourth phase at 0.45 + 4 × 0.55 = 2.65 s.
    scheduler->advance(3 * 0.55);
    EXPECT_EQ(viewModel->state(), State::review());
    EXPECT_EQ(states,
              (std::vector<State>{State::preparing(), State::scanning(ScanPhase::systemProbe),
                                  State::scanning(ScanPhase::maintenanceTasks),
                                  State::scanning(ScanPhase::loginItems),
                                  State::scanning(ScanPhase::backgroundItems), State::review()}));
    EXPECT_EQ(viewModel->report().quickActions.size(), 1u);
    EXPECT_EQ(viewModel->report().maintenanceTasks.size(), 2u);
    EXPECT_TRUE(viewModel->report().loginItemsAutomationDenied);
    // Only the tasks marked as selected are ticked, so "Mail" is in the report but not in this
    // set.
    EXPECT_EQ(viewModel->selectedTaskIDs(),
              (std::set<platform::Uuid>{viewModel->report().quickActions[0].id(),
                                        viewModel->report().maintenanceTasks[0].id()}));
    EXPECT_EQ(viewModel->currentDisplayPath(), "");
    EXPECT_TRUE(viewModel->hasActiveSession());
}

TEST_F(PerformanceScanLifecycle, ASecondStartDropsTheFirstScanWholly) {
    viewModel->startScan();
    // The first scan's first phase is queued, not yet run.
    scheduler->advance(0.45, /*background=*/false);
    const auto firstGeneration = viewModel->scanGeneration();
    // The second start takes a new generation while the first scan's phase still waits in the
    // background queue. That phase cannot be recalled, so its answer has to be recognised as old
    // when it comes in.
    viewModel->startScan();
    scheduler->drain();  // the first scan's phase runs and reports late
    EXPECT_EQ(viewModel->state(), State::preparing());
    EXPECT_EQ(viewModel->currentDisplayPath(), "");
    EXPECT_NE(viewModel->scanGeneration(), firstGeneration);
    runWholeScan();
    EXPECT_EQ(viewModel->state(), State::review());
    // The first scan stopped after its one phase; the second ran all four.
    EXPECT_EQ(phaseRuns[ScanPhase::systemProbe], 2);
    EXPECT_EQ(phaseRuns[ScanPhase::maintenanceTasks], 1);
    EXPECT_EQ(viewModel->report().maintenanceTasks.size(), 2u);
}

TEST_F(PerformanceScanLifecycle, CancelEarlyOrMidPhaseShowsTheEmptyReview) {
    viewModel->startScan();
    // Still inside the 0.45 s delay, so the cancel comes before any phase has been queued.
    scheduler->advance(0.2);
    viewModel->cancelScan();
    EXPECT_EQ(viewModel->state(), State::review());
    runWholeScan();
    EXPECT_TRUE(phaseRuns.empty());
    EXPECT_TRUE(viewModel->report().allTasks().empty());
    EXPECT_FALSE(viewModel->hasActiveSession());

    viewModel->startScan();
    // Moves the clock but holds the background queue, which leaves the first phase queued at the
    // moment of the cancel.
    scheduler->advance(0.45, /*background=*/false);
    ASSERT_EQ(scheduler->pendingBackground(), 1u);
    viewModel->cancelScan();
    EXPECT_EQ(viewModel->state(), State::review());
    scheduler->drain();  // the phase finishes, its result and progress are dropped
    runWholeScan();
    EXPECT_EQ(viewModel->state(), State::review());
    EXPECT_EQ(viewModel->currentDisplayPath(), "");
    EXPECT_TRUE(viewModel->report().allTasks().empty());
    // The first phase did run, but its completion must not start the next one.
    EXPECT_EQ(phaseRuns[ScanPhase::maintenanceTasks], 0);
}

TEST_F(PerformanceScanLifecycle, ResetDuringAScanReturnsToIdleForGood) {
    viewModel->startScan();
    // At 1.01 s the second phase is under way. The detail page opened next gives the reset a
    // screen to leave as well as a scan to stop.
    scheduler->advance(0.45 + 0.55 + 0.01);
    viewModel->openDetail(PerformanceDetailCategory::maintenance);
    viewModel->resetToIdle();
    // Lets all the time of a whole scan pass, so a leftover timer or phase would have its chance
    // to disturb the idle state.
    runWholeScan();
    EXPECT_EQ(viewModel->state(), State::idle());
    EXPECT_EQ(viewModel->screen(), PerformanceOptimizationScreen::idle);
    EXPECT_TRUE(viewModel->report().allTasks().empty());
    EXPECT_TRUE(viewModel->selectedTaskIDs().empty());
}

TEST_F(PerformanceScanLifecycle, StaleProgressIsDropped) {
    viewModel->startScan();
    const auto sink = std::weak_ptr<PerformanceScanReporting>(viewModel);
    const auto progress = reportingProgress(sink, viewModel->scanGeneration());
    // One less than the current generation stands in for a scan that has since been replaced.
    const auto stale = reportingProgress(sink, viewModel->scanGeneration() - 1);
    stale("/stale");
    // Progress arrives through the main queue, so it has to be run before the display path says
    // anything about what was accepted.
    scheduler->runMain();
    EXPECT_EQ(viewModel->currentDisplayPath(), "");
    progress("Library/LaunchAgents/com.x.plist");
    scheduler->runMain();
    // The path is shortened for display: the leading "Library" is dropped and the last two parts
    // remain.
    EXPECT_EQ(viewModel->currentDisplayPath(), "LaunchAgents/com.x.plist");
    viewModel->cancelScan();
    // The same callback was accepted a moment ago. The cancel alone has made it stale.
    progress("/late");
    scheduler->runMain();
    EXPECT_EQ(viewModel->currentDisplayPath(), "");
}

TEST_F(PerformanceScanLifecycle, TheBackgroundTaskSourceFollowsTheHelperAndTheSwitch) {
    struct Case {
        bool helperReady;
        bool enrichment;
        int helper;
        int inProcess;
    };
    // A ready helper supplies the dump whatever the switch says. Without it the in-process source
    // is used if enrichment is on, and with both off there is no dump at all, yet the scan still
    // ends in the review.
    const Case cases[] = {
        {true, true, 1, 0}, {true, false, 1, 0}, {false, true, 0, 1}, {false, false, 0, 0}};
    for (const auto& c : cases) {
        helperDumps = inProcessDumps = 0;
        helperPlan = c.helperReady
                         ? planSnapshot(PerformancePrivilegedHelperConnectionAction::connect,
                                        HelperPhase::readyForXPC, "ready")
                         : planSnapshot(PerformancePrivilegedHelperConnectionAction::unavailable,
                                        HelperPhase::unavailable, "no");
        enrichmentEnabled = c.enrichment;
        // The plan was changed without creating a new view model, so the scan itself has to fetch
        // a fresh one to choose the right source.
        viewModel->startScan();
        runWholeScan();
        EXPECT_EQ(viewModel->state(), State::review());
        EXPECT_EQ(helperDumps, c.helper);
        EXPECT_EQ(inProcessDumps, c.inProcess);
    }
}

TEST_F(PerformanceScanLifecycle, TheScanWaitsOnTheDumpAtItsLastPhase) {
    helperPlan = planSnapshot(PerformancePrivilegedHelperConnectionAction::connect,
                              HelperPhase::readyForXPC, "ready");
    viewModel->startScan();
    // Run the phases but hold the dump back.
    scheduler->advance(0.45, /*background=*/false);
    // Each turn runs one queued phase and then moves the clock by one phase length. After four
    // turns the phases are used up, and the one job still queued is the dump.
    for (int i = 0; i < 4; ++i) {
        scheduler->runOneBackground();
        scheduler->advance(0.55, /*background=*/false);
    }
    // The clock is past the end of the last phase, but the scan may not move on to the review
    // before the dump has answered.
    EXPECT_EQ(viewModel->state(), State::scanning(ScanPhase::backgroundItems));
    EXPECT_EQ(helperDumps, 0);
    ASSERT_EQ(scheduler->pendingBackground(), 1u);
    scheduler->drain();
    EXPECT_EQ(helperDumps, 1);
    EXPECT_EQ(viewModel->state(), State::review());
}

TEST_F(PerformanceScanLifecycle, APhaseThatThrowsEndsInFailed) {
    // Throws in the third phase, after two have delivered. Their results must not survive as a
    // partial report: it ends up empty, and the exception's text becomes the failure message.
    onPhase = [](ScanPhase phase, auto, auto) {
        if (phase == ScanPhase::loginItems)
            throw std::runtime_error("System Events vanished");
    };
    viewModel->startScan();
    runWholeScan();
    EXPECT_EQ(viewModel->state(), State::failed("System Events vanished"));
    EXPECT_EQ(viewModel->screen(), PerformanceOptimizationScreen::review);
    EXPECT_TRUE(viewModel->report().allTasks().empty());
}

TEST_F(PerformanceScanLifecycle, AReleasedViewModelEndsItsScanQuietly) {
    viewModel->startScan();
    // Released during the start delay, so the pending timer finds no view model and not even the
    // first phase is queued.
    viewModel.reset();
    runWholeScan();
    EXPECT_TRUE(phaseRuns.empty());
}

class PerformanceHelperMonitoring : public ViewModelFixture {
  protected:
    void SetUp() override {
        create();
        scheduler->drain();
        // Prepares a healthy answer for the diagnostics. The plan stays as it is, not ready, so
        // readiness seen later can only come from the diagnostic.
        diagnosticAnswer.phase = HelperPhase::completed;
        diagnosticAnswer.message = "healthy";
        PerformancePrivilegedHelperDiagnosticResult result;
        result.outcome = PerformancePrivilegedHelperDiagnosticOutcome::healthy;
        diagnosticAnswer.diagnosticResult = result;
    }
};

TEST_F(PerformanceHelperMonitoring, OneDiagnosticAtATimeKeepingThePlanMeanwhile) {
    // Held by value, because the view model's own snapshot changes as soon as the diagnostic
    // starts.
    const auto before = viewModel->helperMonitorSnapshot();
    viewModel->runHelperDiagnostic();
    EXPECT_TRUE(viewModel->isRunningHelperDiagnostic());
    const auto& running = viewModel->helperMonitorSnapshot();
    EXPECT_EQ(running.phase, HelperPhase::runningHealthCheck);
    EXPECT_EQ(running.message, "Checking performance optimization helper...");
    EXPECT_EQ(running.connectionPlan, before.connectionPlan);
    EXPECT_EQ(running.isReadyForXPC(), before.isReadyForXPC());
    // A second request while one is running is ignored, so a single job is waiting.
    viewModel->runHelperDiagnostic();
    EXPECT_EQ(scheduler->pendingBackground(), 1u);
    scheduler->drain();
    EXPECT_FALSE(viewModel->isRunningHelperDiagnostic());
    EXPECT_EQ(viewModel->helperMonitorSnapshot().phase, HelperPhase::completed);
    EXPECT_TRUE(viewModel->helperMonitorSnapshot().isReadyForXPC());
    // A refresh drops the diagnostic and goes back to the plan's verdict.
    viewModel->refreshHelperSnapshot();
    // Readiness was a result of the diagnostic. Once that is dropped, the plan decides again, and
    // it says the helper still has to be registered.
    EXPECT_EQ(viewModel->helperMonitorSnapshot().phase, HelperPhase::readyToRegister);
    EXPECT_FALSE(viewModel->helperMonitorSnapshot().isReadyForXPC());
}

TEST_F(PerformanceHelperMonitoring, AStartedScanDropsTheDiagnosticForAFreshPlan) {
    viewModel->runHelperDiagnostic();
    viewModel->startScan();
    EXPECT_FALSE(viewModel->isRunningHelperDiagnostic());
    EXPECT_EQ(viewModel->helperMonitorSnapshot().phase, HelperPhase::readyToRegister);
    // The diagnostic was queued first, so it is the job that runs here. Its healthy answer belongs
    // to a run the scan has already dropped and must not overwrite the fresh snapshot.
    scheduler->runOneBackground();  // the diagnostic answers late
    EXPECT_EQ(viewModel->helperMonitorSnapshot().phase, HelperPhase::readyToRegister);
}

TEST_F(PerformanceHelperMonitoring, ACancelledScanPutsTheLastRealSnapshotBack) {
    const auto before = viewModel->helperMonitorSnapshot();
    viewModel->runHelperDiagnostic();
    // No scan is running; the cancel still ends the diagnostic and puts back the snapshot from
    // before it, so the interim "checking" message does not linger.
    viewModel->cancelScan();
    EXPECT_FALSE(viewModel->isRunningHelperDiagnostic());
    EXPECT_EQ(viewModel->helperMonitorSnapshot(), before);
    // The abandoned diagnostic completes now, and its answer must leave the restored snapshot
    // alone.
    scheduler->drain();
    EXPECT_EQ(viewModel->helperMonitorSnapshot(), before);
    // With no diagnostic running, a cancel leaves the snapshot as it is.
    viewModel->cancelScan();
    EXPECT_EQ(viewModel->helperMonitorSnapshot(), before);
}

}  // namespace
}  // namespace brivane::viewmodel_test
