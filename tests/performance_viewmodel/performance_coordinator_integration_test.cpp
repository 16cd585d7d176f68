// The view model over the real execution coordinator, with only the helper replaced:
// what the coordinator reports is what the screens show, and the cool-down reads the
// audit records the coordinator writes.
#include <gtest/gtest.h>

#include "performance/execution/performance_execution_coordinator.h"
#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

using Category = PerformanceDetailCategory;
using RowState = PerformanceExecutionRowProgress::State;

class PerformanceWithCoordinator : public ViewModelFixture {
  protected:
    void SetUp() override {
        PerformanceExecutionCoordinator coordinator{services.auditStore, services.backupStore,
                                                    [this](const PerformanceCommandRequest&) {
                                                        ++helperRequests;
                                                        if (onRequest)
                                                            onRequest();
                                                        return PerformanceCommandResult{};
                                                    }};
        coordinator.environment.executionMode = [] { return ExecutionMode::live; };
        coordinator.environment.sleep = [](double) {};
        services.runBatch = [coordinator](
                                const std::vector<PerformanceTask>& tasks, bool confirmed,
                                const PerformanceRAMReleaseProgressCallback& progress,
                                const PerformanceTaskExecutionEventCallback& onEvent,
                                const std::shared_ptr<PerformanceBatchCancellationToken>& token) {
            return coordinator.executeLiveWithEvents(tasks, confirmed, progress, onEvent, token);
        };
        create();
        scheduler->drain();
    }

    std::vector<RowState> rowStates() const {
        std::vector<RowState> states;
        for (const auto& row : viewModel->executionPresentation()->taskProgresses)
            states.push_back(row.state);
        return states;
    }

    int helperRequests = 0;
    std::function<void()> onRequest;
};

TEST_F(PerformanceWithCoordinator, RowsFollowTheCoordinatorAndStopSkipsTheRest) {
    const std::vector<PerformanceTask> tasks = {
        makeTask({.kind = PerformanceTaskKind::flushDNS,
                  .title = "One",
                  .decision = PerformanceSafetyDecision::allowManual()}),
        makeTask({.kind = PerformanceTaskKind::flushDNS,
                  .title = "Blocked",
                  .decision = PerformanceSafetyDecision::blocked("Not on this Mac")}),
        makeTask({.kind = PerformanceTaskKind::flushDNS,
                  .title = "Two",
                  .decision = PerformanceSafetyDecision::allowManual()}),
        makeTask({.kind = PerformanceTaskKind::flushDNS,
                  .title = "Three",
                  .decision = PerformanceSafetyDecision::allowManual()})};
    // The user presses Stop while the second request to the helper runs.
    onRequest = [this] {
        if (helperRequests == 2)
            viewModel->stopExecution();
    };
    ASSERT_TRUE(viewModel->startExecution(Category::maintenance, tasks, false));
    scheduler->advance(1.5);
    EXPECT_EQ(rowStates(), (std::vector<RowState>{RowState::succeeded, RowState::failed,
                                                  RowState::succeeded, RowState::cancelled}));
    EXPECT_EQ(viewModel->executionPresentation()->taskProgresses[1].reason, "Not on this Mac");
    const auto& summary = *viewModel->maintenanceCompletionSummary();
    EXPECT_EQ(summary.executedCount, 2);
    EXPECT_EQ(summary.failedCount, 1);
    EXPECT_EQ(summary.cancelledCount, 1);
    EXPECT_TRUE(summary.hasFailures());
    EXPECT_EQ(viewModel->latestExecutionReport()->results.size(), 3u);
}

TEST_F(PerformanceWithCoordinator, AnUnconfirmedRiskyTaskFailsWithItsReason) {
    const auto risky = makeTask({.kind = PerformanceTaskKind::reindexSpotlight,
                                 .decision = PerformanceSafetyDecision::requiresConfirmation(
                                     "Spotlight will rebuild its index")});
    ASSERT_TRUE(viewModel->startExecution(Category::maintenance, {risky}, false));
    scheduler->advance(1.5);
    EXPECT_EQ(rowStates(), std::vector<RowState>{RowState::failed});
    EXPECT_EQ(viewModel->executionPresentation()->taskProgresses[0].reason,
              "Spotlight will rebuild its index");
    EXPECT_EQ(helperRequests, 0);
}

}  // namespace
}  // namespace brivane::viewmodel_test
