/*
 * Follows a scan from its start through the wait, the engine run and the delivery of its result,
 * and checks what stopping, resetting, failing or starting again does at each point. The tests
 * move the clock with h.scheduler->advance, run the engine job with h.background.runOne and
 * deliver the result through h.main or h.drain, so they can pause between any two steps. The last
 * tests check how the update selection, the shown screen and the changed signal follow the model's
 * state.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "scan/cancellation_error.h"
#include "scan/scan_cancellation_token.h"
#include "view_model_harness.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using testing::makeApp;
using testing::makeUpdate;
using testing::ViewModelHarness;

// Names come from the last path component and each app is 10 bytes, so a test only has to tell
// outputs apart by path.
ApplicationsScanOutput outputWith(std::vector<std::string> appPaths,
                                  std::vector<std::string> updatePaths = {}) {
    ApplicationsScanOutput output;
    for (const auto& path : appPaths)
        output.applications.push_back(makeApp(platform::FileURL(path).lastPathComponent(), path, 10));
    for (const auto& path : updatePaths)
        output.updates.push_back(makeUpdate(path));
    return output;
}

class ScanLifecycleTest : public ::testing::Test {
  protected:
    // Each scan answers with the next output, pushing one path first.
    void scripted(std::vector<ApplicationsScanOutput> outputs) {
        // Both the outputs and the counter are shared pointers captured by value, because the
        // service is called long after this function has returned.
        auto queue = std::make_shared<std::vector<ApplicationsScanOutput>>(std::move(outputs));
        auto calls = scans_;
        h.services.scanApplications = [queue, calls](const ScanProgress& progress) {
            progress("/Applications/Scanned.app");
            const std::size_t index = (*calls)++;
            // The last output repeats once the script runs out: with two outputs, calls 0, 1 and 2
            // answer with outputs 0, 1 and 1. The script must hold at least one output, otherwise
            // at() throws.
            return queue->at(std::min(index, queue->size() - 1));
        };
    }

    ViewModelHarness h;
    // Counts the engine runs, so a test can show that a scan never reached the engine.
    std::shared_ptr<std::atomic<int>> scans_ = std::make_shared<std::atomic<int>>(0);
};

TEST_F(ScanLifecycleTest, AScanWaitsThenRunsOffTheMainThreadAndEndsInReview) {
    scripted({outputWith({"/Applications/A.app"}, {"/Applications/A.app"})});
    ExtensionItem extension;
    extension.url = platform::FileURL("/Library/PreferencePanes/P.prefPane");
    h.services.scanExtensions = [extension] { return std::vector<ExtensionItem>{extension}; };
    int dumps = 0;
    h.services.writeScanDump = [&dumps](const ApplicationsReport&) { ++dumps; };
    auto& vm = h.make();

    vm.startScan();
    EXPECT_EQ(vm.state(), ApplicationsState::preparing());
    EXPECT_EQ(vm.screen(), ApplicationsScreen::scanning);
    // Nothing is queued at 900 ms and one job is at 960 ms, so the wait before the engine starts
    // ends between these two points.
    h.scheduler->advance(900ms);
    EXPECT_TRUE(h.background.empty()) << "the engine starts only after the wait";
    h.scheduler->advance(60ms);
    ASSERT_EQ(h.background.size(), 1u);
    h.background.runOne();
    // The path timer samples the ring while the result waits for the main thread.
    h.scheduler->advance(40ms);
    EXPECT_EQ(vm.state(), ApplicationsState::scanning("/Applications/Scanned.app"));
    EXPECT_EQ(vm.currentDisplayPath(), "/Applications/Scanned.app");
    h.drain();

    EXPECT_EQ(vm.state(), ApplicationsState::review());
    EXPECT_EQ(vm.screen(), ApplicationsScreen::review);
    EXPECT_FALSE(vm.showsHeroButton());
    EXPECT_EQ(vm.currentDisplayPath(), "");
    EXPECT_FALSE(vm.isScanTimerRunning());
    ASSERT_EQ(vm.report().applications.size(), 1u);
    // The main window lists extensions as well.
    ASSERT_EQ(vm.report().extensions.size(), 1u);
    EXPECT_EQ(dumps, 1);
    // Every update selected, the first one shown.
    EXPECT_EQ(vm.selectedUpdateIDs(), (std::set<std::string>{"/Applications/A.app"}));
    EXPECT_EQ(vm.selectedUpdateID(), std::optional<std::string>("/Applications/A.app"));
}

TEST_F(ScanLifecycleTest, AResultOfAnOlderGenerationIsDropped) {
    scripted({outputWith({"/Applications/Old.app"}), outputWith({"/Applications/New.app"})});
    auto& vm = h.make();
    vm.startScan();
    h.scheduler->advance(1s);
    // The order matters here: the old result is already queued for the main thread when the second
    // scan starts, so stopping the engine could no longer hold it back. Only the check on arrival
    // can drop it, and the state stays at preparing for the new scan.
    h.background.runOne();  // the first scan's result waits for the main thread
    vm.startScan();
    h.main.runOne();  // arrives after the new scan started
    EXPECT_EQ(vm.state(), ApplicationsState::preparing());
    EXPECT_TRUE(vm.report().applications.empty());
    h.scheduler->advance(1s);
    h.drain();
    ASSERT_EQ(vm.report().applications.size(), 1u);
    EXPECT_EQ(vm.report().applications[0].url.path(), "/Applications/New.app");
}

TEST_F(ScanLifecycleTest, StopDuringTheWaitMeansTheEngineNeverRuns) {
    scripted({outputWith({"/Applications/A.app"})});
    auto& vm = h.make();
    vm.startScan();
    h.scheduler->advance(500ms);
    vm.stopScan();
    h.scheduler->advance(5s);
    h.drain();
    EXPECT_EQ(*scans_, 0);
    EXPECT_EQ(vm.state(), ApplicationsState::idle());
    // No timer may be left behind, neither the wait for the engine nor the one that samples the
    // path.
    EXPECT_EQ(h.scheduler->activeTimers(), 0);
}

TEST_F(ScanLifecycleTest, ResetToIdleStopsThePathTimerAndDropsTheRunningScan) {
    scripted({outputWith({"/Applications/A.app"})});
    auto& vm = h.make();
    vm.startScan();
    h.scheduler->advance(1s);
    // The engine has finished and its result waits for the main thread. After the reset, draining
    // still delivers that result, and it must change neither the state nor the report.
    h.background.runOne();
    EXPECT_TRUE(vm.isScanTimerRunning());
    vm.resetToIdle();
    EXPECT_FALSE(vm.isScanTimerRunning());
    EXPECT_EQ(h.scheduler->activeTimers(), 0);
    h.drain();
    h.scheduler->advance(1s);
    EXPECT_EQ(vm.state(), ApplicationsState::idle());
    EXPECT_EQ(vm.currentDisplayPath(), "");
    EXPECT_TRUE(vm.report().applications.empty());
}

TEST_F(ScanLifecycleTest, FailureAndCancellationEndTheScan) {
    struct Case {
        const char* what;
        std::function<ApplicationsScanOutput(const ScanProgress&)> scan;
        ApplicationsState end;
    };
    // A failure carries its message into the failed state, while a cancellation thrown by the
    // engine ends in review with an empty report.
    const Case cases[] = {
        {"failure", [](const ScanProgress&) -> ApplicationsScanOutput { throw Error("Disk gone"); },
         ApplicationsState::failed("Disk gone")},
        {"cancellation",
         [](const ScanProgress&) -> ApplicationsScanOutput { throw CancellationError(); },
         ApplicationsState::review()},
    };
    for (const Case& c : cases) {
        // A harness of its own for each case, so the second case does not start from the end state
        // of the first.
        ViewModelHarness local;
        local.services.scanApplications = c.scan;
        auto& vm = local.make();
        vm.startScan();
        local.scheduler->advance(1s);
        local.drain();
        EXPECT_EQ(vm.state(), c.end) << c.what;
        EXPECT_TRUE(vm.report().applications.empty()) << c.what;
        EXPECT_FALSE(vm.isScanTimerRunning()) << c.what;
        // The hero button is hidden in review and shown after a failure.
        EXPECT_TRUE(vm.showsHeroButton() == (c.end.kind != ApplicationsState::Case::review))
            << c.what;
    }
}

TEST_F(ScanLifecycleTest, ANewScanCancelsTheRunningEngineThroughItsToken) {
    bool sawCancelled = false;
    h.services.scanApplications = [&](const ScanProgress&) -> ApplicationsScanOutput {
        sawCancelled = isCurrentScanCancelled();
        return {};
    };
    auto& vm = h.make();
    vm.startScan();
    h.scheduler->advance(1s);
    // The job is already queued and is not taken back: it still runs during the drain, but under a
    // cancelled token. sawCancelled can only become true if that run took place.
    vm.stopScan();  // before the job got a thread
    h.drain();
    EXPECT_TRUE(sawCancelled);
    EXPECT_EQ(vm.state(), ApplicationsState::idle());
}

// In this mode startScan goes to the scanning state with an empty path and never calls the engine,
// however much time passes. Only stopScan leads back to idle.
TEST_F(ScanLifecycleTest, AnimationDebugStaysScanningWithoutAScan) {
    h.services.isAnimDebugEnabled = [] { return true; };
    scripted({outputWith({"/Applications/A.app"})});
    auto& vm = h.make();
    vm.startScan();
    h.scheduler->advance(10s);
    h.drain();
    EXPECT_EQ(vm.state(), ApplicationsState::scanning(""));
    EXPECT_EQ(*scans_, 0);
    vm.stopScan();
    EXPECT_EQ(vm.state(), ApplicationsState::idle());
}

TEST_F(ScanLifecycleTest, ReconcileKeepsOrResetsTheUpdateSelection) {
    auto& vm = h.make();
    // Only the update ids matter here, since the selection is reconciled by comparing the old ids
    // with the new ones.
    const auto reportWith = [](std::vector<std::string> paths) {
        ApplicationsReport report;
        for (const auto& path : paths)
            report.updates.push_back(makeUpdate(path));
        return report;
    };
    vm.setReport(reportWith({"/A.app", "/B.app"}));
    EXPECT_EQ(vm.selectedUpdateIDs(), (std::set<std::string>{"/A.app", "/B.app"}));
    EXPECT_EQ(vm.selectedUpdateID(), std::optional<std::string>("/A.app"));

    // Same ids after the user ticked everything off: stays empty.
    vm.setSelectedUpdateIDs({});
    vm.setSelectedUpdateID("/B.app");
    vm.setReport(reportWith({"/A.app", "/B.app"}));
    EXPECT_TRUE(vm.selectedUpdateIDs().empty());
    EXPECT_EQ(vm.selectedUpdateID(), std::optional<std::string>("/B.app"));

    // Ids changed and a selected one survives: only the survivor.
    vm.setSelectedUpdateIDs({"/B.app", "/Z.app"});
    // C is new but stays unselected, because B survives from the earlier selection. Z was never in
    // a report and disappears.
    vm.setReport(reportWith({"/B.app", "/C.app"}));
    EXPECT_EQ(vm.selectedUpdateIDs(), (std::set<std::string>{"/B.app"}));

    // Ids changed and nothing survives: everything.
    vm.setReport(reportWith({"/D.app", "/E.app"}));
    EXPECT_EQ(vm.selectedUpdateIDs(), (std::set<std::string>{"/D.app", "/E.app"}));
    // The shown update B is gone too, so the first update of the new report takes its place.
    EXPECT_EQ(vm.selectedUpdateID(), std::optional<std::string>("/D.app"));

    // No updates: both cleared.
    vm.setReport(reportWith({}));
    EXPECT_TRUE(vm.selectedUpdateIDs().empty());
    EXPECT_FALSE(vm.selectedUpdateID().has_value());
}

// A running or finished uninstall comes before the open manager, and the manager comes before the
// scan state. Dismissing the result with true also leaves the manager, so the screen returns to
// idle and not to detail.
TEST_F(ScanLifecycleTest, ScreenFollowsUninstallManagerAndState) {
    auto& vm = h.make();
    EXPECT_EQ(vm.screen(), ApplicationsScreen::idle);
    EXPECT_TRUE(vm.showsHeroButton());
    vm.openManager(ApplicationsManagerCategory::leftovers);
    EXPECT_EQ(vm.screen(), ApplicationsScreen::detail);
    EXPECT_FALSE(vm.showsHeroButton());
    ApplicationsReport report;
    report.applications = {makeApp("A", "/Applications/A.app", 5)};
    vm.setReport(report);
    vm.toggleAppSelection(report.applications[0]);
    vm.uninstallSelected();
    EXPECT_EQ(vm.screen(), ApplicationsScreen::uninstalling);
    h.drain();
    EXPECT_EQ(vm.screen(), ApplicationsScreen::uninstalling) << "the result is shown";
    vm.dismissUninstallResult(true);
    EXPECT_EQ(vm.screen(), ApplicationsScreen::idle);
}

TEST_F(ScanLifecycleTest, ChangedIsSentForEveryPublishedChange) {
    auto& vm = h.make();
    int changes = 0;
    auto connection = vm.changed.connect([&] { ++changes; });
    vm.setUninstallSearchText("x");
    vm.openManager(ApplicationsManagerCategory::updates);
    // A lower bound, because one call may send the signal more than once.
    EXPECT_GE(changes, 2);
    EXPECT_EQ(vm.uninstallList().checkConsistency(), "");
    // The slot refers to the local counter, and the harness in the fixture outlives this body, so
    // the connection is cut before the counter goes away.
    connection.disconnect();
}

}  // namespace
}  // namespace brivane
