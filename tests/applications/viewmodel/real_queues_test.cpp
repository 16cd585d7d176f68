/*
 * Runs one scan, the measuring of bundle sizes and an uninstall on the default queues of the view
 * model, where the other tests step through queued work by hand. Because the work finishes at its
 * own pace, each stage runs the main queue until the expected state appears or ten seconds pass.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "view_model_harness.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using testing::makeApp;
using testing::ViewModelHarness;

// The product's queues: work on the pool, results hopping back through the main queue.
TEST(RealQueuesTest, ScanSizingAndUninstallComeBackToTheMainThread) {
    ViewModelHarness h;
    const auto defaults = ApplicationsViewModel::defaultServices();
    h.services.background = defaults.background;
    h.services.toMain = defaults.toMain;
    h.services.bundleSizerQueue = defaults.bundleSizerQueue;
    // Atomic because the scan writes it on a pool thread while the test reads it on the main
    // thread.
    std::atomic<bool> scannedOffMain{false};
    h.services.scanApplications = [&](const ScanProgress& progress) {
        scannedOffMain = !platform::isMainThread();
        progress("/Applications/A.app");
        ApplicationsScanOutput output;
        output.applications = {makeApp("A", "/Applications/A.app", 0), makeApp("B", "/Applications/B.app", 0)};
        return output;
    };
    h.services.measureBundle = [](const std::string&, platform::MonotonicTime) {
        return ResourceSizeMeasurement{1000, false, 1};
    };
    auto& vm = h.make();
    vm.startScan();
    // Time is still the harness's: this passes the wait before a scan starts.
    h.scheduler->advance(1s);
    ASSERT_TRUE(platform::runMainQueueUntil(
        [&] { return vm.state() == ApplicationsState::review(); }, 10s));
    EXPECT_TRUE(scannedOffMain);

    vm.openManager(ApplicationsManagerCategory::uninstall);
    // Both apps start with size 0, so 1000 on the second one can only come from measureBundle.
    ASSERT_TRUE(platform::runMainQueueUntil(
        [&] { return vm.report().applications[1].bundleSize == 1000; }, 10s));

    for (const auto& app : vm.report().applications)
        vm.toggleAppSelection(app);
    vm.uninstallSelected();
    ASSERT_TRUE(platform::runMainQueueUntil([&] { return vm.uninstallResult().has_value(); }, 10s));
    EXPECT_EQ(vm.uninstallResult()->apps.size(), 2u);
}

}  // namespace
}  // namespace brivane
