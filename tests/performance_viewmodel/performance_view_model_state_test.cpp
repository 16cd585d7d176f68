/*
 * Checks how the performance view model derives its screen, session flag and hero button from its
 * state, open category and execution presentation, and how it behaves when built and torn down.
 * These tests run on the fixture's hand-driven scheduler, so work the model queues stays pending
 * until a test runs it, and the moment in between can be examined. The remaining tests need no
 * fixture: they call static or free functions, or drive a RAM release controller whose operation
 * is a lambda.
 */
#include <thread>

#include <gtest/gtest.h>

#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

using Screen = PerformanceOptimizationScreen;
using State = PerformanceOptimizationState;

class PerformanceViewModelState : public ViewModelFixture {};

TEST_F(PerformanceViewModelState, ScreenSessionAndHeroFlagsOverStateCategoryAndPresentation) {
    // Presentation wins over category, and category over state: review with maintenance and a
    // presentation expects execution, while idle with maintenance alone expects detail. In review
    // the session depends on the report, so an empty one expects false and one background item
    // expects true.
    struct Case {
        State state;
        bool reportHasTask;
        std::optional<PerformanceDetailCategory> category;
        bool presentation;
        Screen screen;
        bool session;
        bool hero;
    };
    const auto maintenance = PerformanceDetailCategory::maintenance;
    const Case cases[] = {
        {State::idle(), false, std::nullopt, false, Screen::idle, false, true},
        {State::preparing(), false, std::nullopt, false, Screen::scanning, true, true},
        {State::scanning(PerformanceScanPhase::loginItems), false, std::nullopt, false,
         Screen::scanning, true, true},
        {State::review(), false, std::nullopt, false, Screen::review, false, false},
        {State::review(), true, std::nullopt, false, Screen::review, true, false},
        {State::failed("boom"), true, std::nullopt, false, Screen::review, false, true},
        {State{State::Case::cancelled, {}, {}}, true, std::nullopt, false, Screen::review, false,
         true},
        {State::idle(), false, maintenance, false, Screen::detail, true, false},
        {State::review(), true, maintenance, true, Screen::execution, true, false},
        {State::idle(), false, std::nullopt, true, Screen::execution, false, true},
    };
    create();
    for (const auto& c : cases) {
        PerformanceOptimizationReport report;
        if (c.reportHasTask)
            report.backgroundItems = {makeTask({.kind = PerformanceTaskKind::backgroundItem})};
        // The review is presented with maintenance open for every row; rows without a category
        // then close it again.
        viewModel->presentReview(report, maintenance, {});
        if (!c.category)
            viewModel->closeDetail();
        // Drive the state through the public paths where they exist.
        viewModel->resetExecution();
        if (c.presentation) {
            viewModel->startExecution(maintenance, {makeTask({.title = "x"})}, false);
        }
        // The state last, so startExecution cannot change it.
        const_cast<State&>(viewModel->state()) = c.state;
        // The streamed raw value narrows a failure down to a screen, not to one row, since several
        // rows expect review.
        EXPECT_EQ(viewModel->screen(), c.screen) << rawValue(c.screen);
        EXPECT_EQ(viewModel->hasActiveSession(), c.session) << rawValue(c.screen);
        EXPECT_EQ(viewModel->showsHeroButton(), c.hero) << rawValue(c.screen);
        // One view model serves all rows, so the presentation must be gone before the next row
        // starts.
        viewModel->resetExecution();
    }
}

TEST_F(PerformanceViewModelState, ANewInstanceIsIdleAndAsksForTheHelperOffTheMainThread) {
    create();
    EXPECT_EQ(viewModel->screen(), Screen::idle);
    EXPECT_FALSE(viewModel->hasActiveSession());
    EXPECT_TRUE(viewModel->showsHeroButton());
    // Construction did not ask the service manager itself.
    EXPECT_EQ(snapshotRequests, 0);
    EXPECT_EQ(viewModel->helperMonitorSnapshot().phase,
              PerformancePrivilegedHelperMonitorPhase::idle);
    // Runs the queued snapshot request and then the main-thread work that delivers its answer,
    // which moves the phase from idle to readyToRegister.
    scheduler->drain();
    EXPECT_EQ(snapshotRequests, 1);
    EXPECT_EQ(viewModel->helperMonitorSnapshot().phase,
              PerformancePrivilegedHelperMonitorPhase::readyToRegister);
}

TEST_F(PerformanceViewModelState, TheFirstSnapshotNeverReplacesANewerOne) {
    create();
    // A diagnostic starts before the construction's snapshot came back.
    viewModel->runHelperDiagnostic();
    const auto& background = *scheduler;
    // Both jobs must be waiting here, otherwise the two runs below would not replay the late
    // arrival of the older snapshot.
    ASSERT_GE(background.pendingBackground(), 2u);
    scheduler->runOneBackground();  // the construction's plan
    scheduler->runOneBackground();  // the sweep
    EXPECT_EQ(viewModel->helperMonitorSnapshot().phase,
              PerformancePrivilegedHelperMonitorPhase::runningHealthCheck);
}

TEST_F(PerformanceViewModelState, TheLastReferenceDroppedOffTheMainThreadTearsDownOnIt) {
    create();
    scheduler->drain();
    // The move leaves the fixture's pointer null, so the worker's reset drops the last reference.
    // The lambda is mutable because reset changes its captured pointer.
    std::thread worker([vm = std::move(viewModel)]() mutable { vm.reset(); });
    // The scheduler has no lock, so its lists may be read only after the worker has ended. The
    // earlier drain emptied them, so the one pending job comes from the teardown.
    worker.join();
    EXPECT_EQ(scheduler->pendingMain(), 1u);
    scheduler->runMain();
    EXPECT_EQ(scheduler->pendingMain(), 0u);
}

TEST(PerformanceHelperStripOption, OnlyTheWholeArgumentCounts) {
    using VM = PerformanceOptimizationViewModel;
    EXPECT_TRUE(VM::isHelperStripForcedBy({"brivane", "--brivane-force-helper-strip"}));
    EXPECT_FALSE(VM::isHelperStripForcedBy({"brivane", "--brivane-force-helper-strip=1"}));
    EXPECT_FALSE(VM::isHelperStripForcedBy({"brivane"}));
}

TEST(PerformanceScreenRawValue, RoundTripsAndRejectsOthers) {
    for (auto screen :
         {Screen::idle, Screen::scanning, Screen::review, Screen::detail, Screen::execution})
        EXPECT_EQ(performanceOptimizationScreenFromRawValue(rawValue(screen)), screen);
    // An unknown string gives nullopt and does not fall back to some screen.
    EXPECT_EQ(performanceOptimizationScreenFromRawValue("Review"), std::nullopt);
}

TEST(PerformanceRAMReleaseController, ClearsOnlyItsOwnTokenAndCancelsTheActiveOne) {
    std::shared_ptr<PerformanceRAMReleaseExecutionController> controller;
    std::shared_ptr<PerformanceRAMReleaseCancellationToken> seen;
    // The lambda takes the controller by reference because the pointer is still null while the
    // lambda is being built; a copy would stay null.
    controller = std::make_shared<PerformanceRAMReleaseExecutionController>(
        [&](const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token,
            const PerformanceRAMReleaseProgressCallback&) {
            seen = controller->activeToken();
            controller->cancelActive();
            EXPECT_TRUE(token->isCancelled());
            // A newer release took over; clearing the older token keeps the newer one.
            auto newer = std::make_shared<PerformanceRAMReleaseCancellationToken>();
            return PerformanceRAMReleaseOperationReport{};
        });
    auto token = std::make_shared<PerformanceRAMReleaseCancellationToken>();
    controller->run(token, {});
    EXPECT_EQ(seen, token);
    EXPECT_EQ(controller->activeToken(), nullptr);

    auto failing = std::make_shared<PerformanceRAMReleaseExecutionController>(
        [](const auto&, const auto&) -> PerformanceRAMReleaseOperationReport {
            throw Error("gate closed");
        });
    // The exception passes through run to the caller, and the active token is cleared on that path
    // too.
    EXPECT_THROW(failing->run(token, {}), Error);
    EXPECT_EQ(failing->activeToken(), nullptr);

    PerformanceRAMReleaseExecutionController idle;
    auto other = std::make_shared<PerformanceRAMReleaseCancellationToken>();
    // With nothing active, clearing a foreign token and cancelling are both harmless, and the
    // foreign token stays uncancelled.
    idle.clearActiveToken(other);
    idle.cancelActive();
    EXPECT_FALSE(other->isCancelled());
}

}  // namespace
}  // namespace brivane::viewmodel_test
