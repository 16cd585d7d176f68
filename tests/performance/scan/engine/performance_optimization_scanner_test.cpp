/*
 * Runs the scanner on a simulated machine and checks what it reports, in which order, and to whom.
 * Labels reach a test either through a plain closure or through a view model, where the work is
 * queued and takes effect once drain() runs it. Contexts and labels go into one shared log, so
 * their relative order can be compared directly. The later tests rely on the gap between posting
 * and draining: they raise the generation or destroy the view model in it.
 */
#include "performance/scan/engine/performance_optimization_scanner.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "performance/scan/performance_machine.h"

namespace brivane {
namespace {

using testing::PerformanceMachine;

// Stands in for the performance view model: posted work waits in a queue the test
// drains, as the main thread would.
class FakeViewModel final : public PerformanceScanReporting {
  public:
    // The queue is shared with the fixture, so work already posted can still be drained after the
    // view model is destroyed.
    explicit FakeViewModel(std::shared_ptr<std::deque<std::function<void()>>> queue)
        : queue_(std::move(queue)) {}

    // The lock covers this push alone. drain() reads the same queue without it, so drain only
    // after the scan call has returned.
    void post(std::function<void()> work) override {
        std::lock_guard guard(lock_);
        queue_->push_back(std::move(work));
    }
    std::uint64_t scanGeneration() const override { return generation; }
    void showScanProgress(const std::string& text) override { shown.push_back(text); }

    // Starts at 1, the generation the tests pass to their first scans. Raising it plays the part
    // of a newer scan.
    std::uint64_t generation = 1;
    std::vector<std::string> shown;

  private:
    std::mutex lock_;
    std::shared_ptr<std::deque<std::function<void()>>> queue_;
};

// A machine where every tool is there and every probe answers at once.

std::vector<PerformanceTaskKind> kinds(const std::vector<PerformanceTask>& tasks) {
    std::vector<PerformanceTaskKind> result;
    for (const PerformanceTask& task : tasks)
        result.push_back(task.kind());
    return result;
}

class OptimizationScanner : public ::testing::Test {
  protected:
    OptimizationScanner() {
        // Writes a mark into the log that also collects labels, which shows where each context is
        // made relative to them.
        scanner_.makeContext = [this] {
            log_.push_back("<context>");
            return PerformanceMachine::answeringContext();
        };
        scanner_.items = machine_.services();
    }

    void drain() {
        while (!queue_->empty()) {
            // The work leaves the queue before it runs, so a callback that posts more does not
            // disturb the entry in hand, and the loop picks up the addition.
            auto work = std::move(queue_->front());
            queue_->pop_front();
            work();
        }
    }

    PerformanceMachine machine_;
    PerformanceOptimizationScanner scanner_;
    std::vector<std::string> log_;
    std::shared_ptr<std::deque<std::function<void()>>> queue_ =
        std::make_shared<std::deque<std::function<void()>>>();
};

TEST_F(OptimizationScanner, MaintenanceScanLabelsContextsAndOrder) {
    const PerformanceOptimizationReport report =
        scanner_.scanMaintenanceTasks([this](const std::string& label) { log_.push_back(label); });
    // The four fixed labels before anything else; then a context of its own for each
    // capability, made just before it runs.
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "/usr/bin/mdutil", "/usr/sbin/periodic", "/usr/bin/tmutil",
                        "host_statistics64", "<context>", "repair-permissions-unsupported",
                        "<context>", "/usr/bin/dscacheutil", "/usr/bin/killall", "<context>",
                        "host_statistics64", "<context>", "/", "/usr/bin/tmutil", "<context>",
                        "/usr/bin/mdutil", "/", "<context>", "/usr/bin/atsutil"}));
    // Six tasks match the six context marks above. The number of labels per context varies: DNS
    // flushing names two tools, the memory release one.
    EXPECT_EQ(kinds(report.maintenanceTasks),
              (std::vector<PerformanceTaskKind>{
                  PerformanceTaskKind::repairDiskPermissions, PerformanceTaskKind::flushDNS,
                  PerformanceTaskKind::releaseRAM, PerformanceTaskKind::releasePurgeableSpace,
                  PerformanceTaskKind::reindexSpotlight, PerformanceTaskKind::clearFontCaches}));
    EXPECT_TRUE(report.quickActions.empty() && report.loginItems.empty() &&
                report.backgroundItems.empty());
    EXPECT_FALSE(report.loginItemsAutomationDenied);
}

TEST_F(OptimizationScanner, ReportingToTheViewModelShowsTheSameTextsAndTasks) {
    std::vector<std::string> closureLabels;
    // The closure run comes first and serves as the reference for the posted run, so no label text
    // is repeated here.
    const auto byClosure = scanner_.scanMaintenanceTasks(
        [&](const std::string& label) { closureLabels.push_back(label); });

    auto viewModel = std::make_shared<FakeViewModel>(queue_);
    const auto posted = scanner_.scanMaintenanceTasksReportingToViewModel(viewModel, 1);
    // Nothing is shown until the view model's own thread runs the posted work.
    EXPECT_TRUE(viewModel->shown.empty());
    drain();
    EXPECT_EQ(viewModel->shown, closureLabels);
    // A hard stop, because the loop below indexes both lists by the same position.
    ASSERT_EQ(posted.maintenanceTasks.size(), byClosure.maintenanceTasks.size());
    for (std::size_t i = 0; i < posted.maintenanceTasks.size(); ++i) {
        EXPECT_EQ(posted.maintenanceTasks[i].title(), byClosure.maintenanceTasks[i].title());
        EXPECT_EQ(posted.maintenanceTasks[i].subtitle(), byClosure.maintenanceTasks[i].subtitle());
        EXPECT_EQ(posted.maintenanceTasks[i].evidence(), byClosure.maintenanceTasks[i].evidence());
    }
}

TEST_F(OptimizationScanner, TextsOfAnOlderScanGenerationAreDropped) {
    PerformanceMachine::writePlist(PerformanceMachine::inHome("Library/LaunchAgents/org.a.plist"),
                                   PerformanceMachine::launchdPlist("org.a"));
    auto viewModel = std::make_shared<FakeViewModel>(queue_);

    // Both scans post while the view model is still at generation 1, so their texts are current
    // when queued. They can be dropped only by a comparison made when the work runs.
    scanner_.scanBackgroundItemsReportingToViewModel(viewModel, 1);
    scanner_.scanLoginItemsReportingToViewModel(viewModel, 1);
    viewModel->generation = 2;  // a newer scan began before the texts arrived
    const auto current = scanner_.scanBackgroundItemsReportingToViewModel(viewModel, 2);
    drain();
    EXPECT_EQ(current.backgroundItems.size(), 1u);
    // One set of four texts, from the generation 2 scan. Had the first background scan's texts
    // survived, the same paths would appear twice.
    EXPECT_EQ(viewModel->shown, (std::vector<std::string>{
                                    PerformanceMachine::inHome("Library/LaunchAgents"),
                                    PerformanceMachine::inHome("Library/LaunchAgents/org.a.plist"),
                                    PerformanceMachine::system("/Library/LaunchAgents"),
                                    PerformanceMachine::system("/Library/LaunchDaemons")}));
}

TEST_F(OptimizationScanner, AScanOutlivesItsViewModel) {
    auto viewModel = std::make_shared<FakeViewModel>(queue_);
    const std::weak_ptr<PerformanceScanReporting> weak = viewModel;
    // The scan receives a weak reference, so the test holds the one strong reference and decides
    // when the view model ends.
    const auto early = scanner_.scanMaintenanceTasksReportingToViewModel(weak, 1);
    viewModel.reset();  // gone before its queue ran
    // The queued work now runs without its view model and must cope with finding none.
    drain();
    EXPECT_EQ(early.maintenanceTasks.size(), 6u);
    // Gone before the scan: nothing is posted at all.
    EXPECT_EQ(scanner_.scanMaintenanceTasksReportingToViewModel(weak, 1).maintenanceTasks.size(),
              6u);
    // The drain above emptied the queue, so anything found here would come from the second scan.
    EXPECT_TRUE(queue_->empty());
}

}  // namespace
}  // namespace brivane
