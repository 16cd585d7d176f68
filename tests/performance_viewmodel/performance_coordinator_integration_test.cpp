// The view model over the real execution coordinator, with only the helper replaced:
// what the coordinator reports is what the screens show, and the cool-down reads the
// audit records the coordinator writes.
#include <gtest/gtest.h>

#include "performance/client/performance_privileged_client_error.h"
#include "performance/execution/performance_execution_coordinator.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "performance/viewmodel/performance_texts.h"
#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

using Category = PerformanceDetailCategory;
using RowState = PerformanceExecutionRowProgress::State;

// Runs the view model against a coordinator whose helper is a lambda. A test steers it through
// mode, onRequest and helperUnavailable; the lambdas read these through this at call time, so
// setting them after SetUp() still takes effect.
class PerformanceWithCoordinator : public ViewModelFixture {
  protected:
    // The coordinator is fully configured before runBatchesThrough() receives it, and that comes
    // before create() builds the view model. Draining finishes the start-up work, so a test begins
    // with an idle scheduler.
    void SetUp() override {
        PerformanceExecutionCoordinator coordinator{services.auditStore, services.backupStore,
                                                    [this](const PerformanceCommandRequest&) {
                                                        // Counted before onRequest runs, so the callback
                                                        // sees the number of the request it is in, and a
                                                        // request that throws is counted as well.
                                                        ++helperRequests;
                                                        if (onRequest)
                                                            onRequest();
                                                        // Reached only when onRequest did not throw; a
                                                        // default result counts as success.
                                                        return PerformanceCommandResult{};
                                                    }};
        coordinator.environment.executionMode = [this] { return mode; };
        // The coordinator's own waits take no time; only the scheduler paces a run.
        coordinator.environment.sleep = [](double) {};
        coordinator.helperUnavailableReason = [this] { return helperUnavailable; };
        runBatchesThrough(coordinator);
        create();
        scheduler->drain();
    }

    // Needs a run to have been started, since the presentation is dereferenced without a check.
    std::vector<RowState> rowStates() const {
        std::vector<RowState> states;
        for (const auto& row : viewModel->executionPresentation()->taskProgresses)
            states.push_back(row.state);
        return states;
    }

    // Background Items -> one agent in ~/Library/LaunchAgents -> Disable and Back Up,
    // run to its end; the agent's plist.
    std::string disableAnAgent() {
        // A real file, so that tests can check whether it is still in place after a refusal or a
        // dry run.
        const std::string plist = home.dir().write("Library/LaunchAgents/com.example.agent.plist",
                                                   "<plist><dict/></plist>");
        const auto agent = makeTask({.kind = PerformanceTaskKind::backgroundItem,
                                     .title = "com.example.agent",
                                     .targetPath = plist,
                                     .decision = PerformanceSafetyDecision::allowManual()});
        // The last argument confirms the action. EXPECT is used because ASSERT cannot appear in a
        // function that returns a value.
        EXPECT_TRUE(viewModel->startExecution(Category::backgroundItems, {agent}, true));
        scheduler->advance(2);
        return plist;
    }

    int helperRequests = 0;
    std::function<void()> onRequest;
    std::optional<std::string> helperUnavailable;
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
        // Only tasks that reach the helper are counted. "One" is request 1, "Blocked" sends none
        // and "Two" is request 2, so the stop lands during "Two". It is called from inside the
        // run, so it can only ask for an end; waiting for one would never return.
        if (helperRequests == 2)
            viewModel->stopExecution();
    };
    ASSERT_TRUE(viewModel->startExecution(Category::maintenance, tasks, false));
    scheduler->advance(1.5);
    // The request in progress at the stop still finishes and counts as succeeded; only the task
    // not yet begun is cancelled.
    EXPECT_EQ(rowStates(), (std::vector<RowState>{RowState::succeeded, RowState::failed,
                                                  RowState::succeeded, RowState::cancelled}));
    EXPECT_EQ(viewModel->executionPresentation()->taskProgresses[1].reason, "Not on this Mac");
    const auto& summary = *viewModel->maintenanceCompletionSummary();
    EXPECT_EQ(summary.executedCount, 2);
    EXPECT_EQ(summary.failedCount, 1);
    EXPECT_EQ(summary.cancelledCount, 1);
    EXPECT_TRUE(summary.hasFailures());
    // Three results for four rows: the cancelled task never ran, so it appears in the rows and the
    // summary but not in the report.
    EXPECT_EQ(viewModel->latestExecutionReport()->results.size(), 3u);
}

TEST_F(PerformanceWithCoordinator, AnUnconfirmedRiskyTaskFailsWithItsReason) {
    const auto risky = makeTask({.kind = PerformanceTaskKind::reindexSpotlight,
                                 .decision = PerformanceSafetyDecision::requiresConfirmation(
                                     "Spotlight will rebuild its index")});
    // The run itself starts even without confirmation; it is the task that fails, with the text of
    // its safety decision as the reason.
    ASSERT_TRUE(viewModel->startExecution(Category::maintenance, {risky}, false));
    scheduler->advance(1.5);
    EXPECT_EQ(rowStates(), std::vector<RowState>{RowState::failed});
    EXPECT_EQ(viewModel->executionPresentation()->taskProgresses[0].reason,
              "Spotlight will rebuild its index");
    // The refusal comes before the helper is asked, so nothing risky can have begun.
    EXPECT_EQ(helperRequests, 0);
}

// Background Items -> an agent -> Disable and Back Up, with the helper not registered:
// the screen says the agent was not disabled and why, the Disabled Items list does not
// claim it, and View Log shows the record that was written.
TEST_F(PerformanceWithCoordinator, ARefusedDisableSaysSoAndListsNothingAsDisabled) {
    const std::string refusal =
        "Privileged helper is not registered. service=com.brivane.performance.privileged-helper "
        "plist=com.brivane.performance.privileged-helper.plist capability=launchctlBootout";
    // The throw comes out of the helper call itself, so the run is already under way when it is
    // refused. The lambda refers to a local string and is good only within this test.
    onRequest = [&] { throw PerformancePrivilegedClientError::helperUnavailable(refusal); };
    const std::string plist = disableAnAgent();
    const auto& shown = *viewModel->executionPresentation();
    EXPECT_EQ(heroTitle(shown), "Not disabled");
    EXPECT_EQ(singleTaskHeadline(shown), "1 item was not disabled");
    // The screen says it in words; the record keeps the whole text.
    EXPECT_EQ(singleTaskExplainer(shown), "Privileged helper is not registered.");
    EXPECT_EQ(detailStatusLine(false, viewModel->latestExecutionReport()),
              "Privileged helper is not registered.");

    // A refused disable must leave the agent's file where it was.
    EXPECT_TRUE(std::filesystem::exists(plist));
    viewModel->openDisabledItemsSheet();
    EXPECT_TRUE(viewModel->disabledLaunchItems().empty());

    // The refusal's audit record is what View Log opens.
    ASSERT_TRUE(shown.report->results[0].auditRecordURL());
    const std::string record = *shown.report->results[0].auditRecordURL();
    EXPECT_TRUE(std::filesystem::exists(record));
    EXPECT_NE(testing::readFile(record).find("denied"), std::string::npos);
    // The service detail was cut from the screen's text, so finding it here shows that the record
    // holds more than the first sentence.
    EXPECT_NE(testing::readFile(record).find("service=com.brivane"), std::string::npos);
    viewModel->openPerformanceLog();
    // The log is opened through the scheduler, so nothing is in opened until it has been drained.
    scheduler->drain();
    EXPECT_EQ(opened, std::vector<std::string>{platform::FileURL(record).absoluteString()});
    EXPECT_FALSE(viewModel->inlineToast());
}

TEST_F(PerformanceWithCoordinator, ViewLogOpensWhatTheRunRecorded) {
    struct Case {
        const char* name;
        ExecutionMode mode;
        int tasks;
        bool logFile;  // the performance log exists
        // What is opened: "record", "folder", "log" or nothing (a toast).
        std::string opens;
    };
    // One result opens its own record, several open the folder that holds them. The first and last
    // rows also have a log file, which shows that records come before the log when both exist.
    const Case cases[] = {
        {"one record", ExecutionMode::live, 1, true, "record"},
        {"several records", ExecutionMode::live, 2, false, "folder"},
        // A dry run keeps its record, marked as one: View Log shows it.
        {"a dry run's record", ExecutionMode::dryRun, 1, false, "record"},
        {"a dry run's records", ExecutionMode::dryRun, 2, true, "folder"},
    };
    const std::string log = home.path() + "/Library/Logs/Brivane/performance.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mode = c.mode;
        // Set before the view model is rebuilt below, so that the new one starts with this case's
        // path and log file.
        services.performanceLogPath = log;
        if (c.logFile)
            home.dir().write("Library/Logs/Brivane/performance.log", "log\n");
        else
            std::filesystem::remove(log);
        // A new view model for each case keeps the previous case's report from deciding what View
        // Log opens.
        viewModel.reset();
        create();
        scheduler->drain();
        std::vector<PerformanceTask> tasks;
        for (int i = 0; i < c.tasks; ++i)
            tasks.push_back(makeTask({.kind = PerformanceTaskKind::flushDNS}));
        ASSERT_TRUE(viewModel->startExecution(Category::maintenance, tasks, true));
        scheduler->advance(2);
        // Drops what earlier cases opened, as the fixture keeps one list throughout; the check for
        // exactly one entry depends on it.
        opened.clear();
        viewModel->openPerformanceLog();
        scheduler->drain();
        const auto& results = viewModel->executionPresentation()->report->results;
        if (c.opens.empty()) {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(viewModel->inlineToast(), "No log file has been written yet.");
            continue;
        }
        ASSERT_EQ(opened.size(), 1u);
        if (c.opens == "record") {
            EXPECT_EQ(opened[0], platform::FileURL(*results[0].auditRecordURL()).absoluteString());
            // The mode is checked in the record itself, because a dry run and a live run open the
            // same kind of file.
            EXPECT_EQ(results[0].auditRecord()->mode,
                      c.mode == ExecutionMode::dryRun ? "dryRun" : "live");
        } else if (c.opens == "folder")
            EXPECT_EQ(opened[0], services.auditStore.rootURL().absoluteString());
        else
            EXPECT_EQ(opened[0], platform::FileURL(log).absoluteString());
    }
}

TEST_F(PerformanceWithCoordinator, ADryRunSaysWhatItWouldHaveDone) {
    mode = ExecutionMode::dryRun;
    const std::string plist = disableAnAgent();
    const auto& shown = *viewModel->executionPresentation();
    EXPECT_EQ(heroTitle(shown), "Dry run");
    EXPECT_EQ(singleTaskHeadline(shown), "Dry run: 1 item would be disabled. Nothing was changed.");
    // The wording alone would not prove that nothing happened; no helper request and the untouched
    // plist do.
    EXPECT_EQ(helperRequests, 0);
    EXPECT_TRUE(std::filesystem::exists(plist));
}

// With the helper unavailable the live run says "Not disabled"; its dry run says the
// same of what it would do, and why.
TEST_F(PerformanceWithCoordinator, ADryRunWithTheHelperUnavailableSaysItWouldNotDisable) {
    mode = ExecutionMode::dryRun;
    // A dry run sends the helper no request, so it cannot learn of the problem from a refusal as a
    // live run does. The coordinator gets the reason from helperUnavailableReason instead.
    helperUnavailable = "Privileged helper is not registered.";
    const std::string plist = disableAnAgent();
    const auto& shown = *viewModel->executionPresentation();
    EXPECT_EQ(heroTitle(shown), "Dry run");
    EXPECT_EQ(singleTaskHeadline(shown),
              "Dry run: 1 item would not be disabled: helper unavailable. Nothing was changed.");
    EXPECT_EQ(singleTaskExplainer(shown), "Privileged helper is not registered.");
    EXPECT_EQ(helperRequests, 0);
    EXPECT_TRUE(std::filesystem::exists(plist));
    // Its record is marked as a dry run, and View Log opens it.
    const auto& result = shown.report->results.at(0);
    ASSERT_TRUE(result.auditRecordURL());
    EXPECT_EQ(result.auditRecord()->mode, "dryRun");
    // The record keeps both facts apart: the mode says nothing was attempted, and the outcome says
    // a live run would have been refused.
    EXPECT_EQ(result.auditRecord()->outcome, "denied");
    viewModel->openPerformanceLog();
    scheduler->drain();
    EXPECT_EQ(opened, std::vector<std::string>{
                          platform::FileURL(*result.auditRecordURL()).absoluteString()});
}

// A backup whose record is damaged is not listed, but the list says it is there.
TEST_F(PerformanceWithCoordinator, TheDisabledItemsListCountsWhatItCannotRead) {
    writeBackup(home.path() + "/Library/LaunchAgents/a.plist", "<plist/>");
    const auto damaged = writeBackup(home.path() + "/Library/LaunchAgents/b.plist", "<plist/>");
    // Replaces the manifest with JSON that breaks off after a key. The stream is a temporary, so
    // it is flushed and closed at the end of the statement, before the list is read.
    std::ofstream(services.backupStore.rootURL().path() + "/" + damaged.id.string() +
                  "/manifest.json")
        << "{\"id\": ";
    viewModel->openDisabledItemsSheet();
    EXPECT_EQ(viewModel->disabledLaunchItems().size(), 1u);
    // Two backups give one listed item and one counted as unreadable, so the damaged one does not
    // hide the good one or vanish without notice.
    EXPECT_EQ(viewModel->unreadableDisabledLaunchItemCount(), 1u);
    // Listing must not clean up what it cannot read: the saved file may still be recovered by
    // hand.
    EXPECT_TRUE(std::filesystem::exists(damaged.backupPath));
}

}  // namespace
}  // namespace brivane::viewmodel_test
