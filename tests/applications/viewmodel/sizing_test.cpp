/*
 * Pins down how sizes missing from a report are filled in later, where a size of 0 means not yet
 * measured. The bundle tests open the uninstall manager, which queues a background job that calls
 * a fake measureBundle and merges the results into the report by path. The resource tests expand
 * rows, which does the same for one application's resources, or run the product's measurement on
 * real files. Fakes go into h.services before h.make(), and the report is set before a manager
 * opens or a row expands. Queued work waits for drain() or runOne(), so the states in between can
 * be checked.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "support/fixture_tree.h"
#include "support/temp_dir.h"
#include "view_model_harness.h"

namespace brivane {
namespace {

using testing::makeApp;
using testing::ViewModelHarness;

TEST(ManagerSizingTest, WorkerCountsByProcessors) {
    // The expected counts are half the processors, rounded down and held between 3 and 8: 5 gives
    // 2 and is raised to 3, 15 gives 7, and 64 gives 32 and is cut to 8.
    const std::pair<int, int> cases[] = {{1, 3}, {4, 3}, {5, 3}, {6, 3}, {8, 4},
                                         {12, 6}, {15, 7}, {16, 8}, {64, 8}};
    for (const auto& [processors, workers] : cases)
        EXPECT_EQ(ApplicationsViewModel::bundleSizingWorkerCount(processors), workers) << processors;
}

// Replaces bundle measurement with a lookup in sizes and records the paths asked for, so a test
// sees what was measured as well as what came of it.
class BundleSizingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.services.measureBundle = [this](const std::string& path, platform::MonotonicTime) {
            // Measurements may arrive from several worker threads at once, and push_back on the
            // shared vector must not run concurrently.
            std::lock_guard guard(lock);
            measured.push_back(path);
            // The map is read at call time, so a test may fill sizes after make() as long as it
            // does so before the job runs. A path without an entry yields a default measurement,
            // which stands for nothing measured.
            const auto found = sizes.find(path);
            return found != sizes.end() ? found->second : ResourceSizeMeasurement{};
        };
    }
    ViewModelHarness h;
    std::mutex lock;
    std::vector<std::string> measured;
    std::map<std::string, ResourceSizeMeasurement> sizes;
};

TEST_F(BundleSizingTest, OnlyTheUninstallCategoryStartsItAndOnlyOnce) {
    auto& vm = h.make();
    ApplicationsReport report;
    // Size 0 makes this application a candidate; with a real size the queue would stay empty for
    // any category and the check below would prove nothing.
    report.applications = {makeApp("A", "/Applications/A.app", 0)};
    vm.setReport(report);
    for (auto category : {ApplicationsManagerCategory::updates, ApplicationsManagerCategory::leftovers,
                          ApplicationsManagerCategory::extensions})
        vm.openManager(category);
    EXPECT_TRUE(h.background.empty());
    EXPECT_FALSE(vm.managerSizesResolved());
    vm.openManager(ApplicationsManagerCategory::uninstall);
    // The flag is already true while the job is still queued, so it says that sizing has been
    // started for this report, not that sizes have arrived.
    EXPECT_TRUE(vm.managerSizesResolved());
    vm.closeManager();
    vm.openManager(ApplicationsManagerCategory::uninstall);
    // The first job was never run, so a count of one shows that reopening the manager queued no
    // second one.
    EXPECT_EQ(h.background.size(), 1u);
}

TEST_F(BundleSizingTest, NothingUnsizedMeasuresNothing) {
    auto& vm = h.make();
    ApplicationsReport report;
    report.applications = {makeApp("A", "/Applications/A.app", 10)};
    vm.setReport(report);
    vm.openManager(ApplicationsManagerCategory::uninstall);
    // With the one bundle already at size 10 there is no work to queue, yet the report still
    // counts as resolved.
    EXPECT_TRUE(vm.managerSizesResolved());
    EXPECT_TRUE(h.background.empty());
}

TEST_F(BundleSizingTest, SizesAreKeptPerPathAndACutSizeShowsAsALowerBound) {
    h.services.processorCount = [] { return 16; };
    auto& vm = h.make();
    ApplicationsReport report;
    auto first = makeApp("Atlas", "/Applications/Atlas.app", 0);
    // Two copies share an identifier but get 5 MB and 7 MB below, so a merge keyed by bundle
    // identifier would give one of them the wrong size.
    auto copy = makeApp("Atlas", "/Volumes/Ext/Atlas.app", 0);  // same bundle identifier
    auto system = makeApp("Sys", "/Applications/Sys.app", 0);
    system.isSystemApp = true;  // not manageable, still measured
    auto restricted = makeApp("R", "/Applications/R.app", 0);
    restricted.isRestricted = true;
    // The nested application lies inside Atlas.app and is left out of the measured paths, as is
    // the restricted one.
    auto nested = makeApp("N", "/Applications/Atlas.app/Contents/N.app", 0);
    auto zero = makeApp("Zero", "/Applications/Zero.app", 0);
    report.applications = {first, copy, system, restricted, nested, zero};
    vm.setReport(report);
    sizes["/Applications/Atlas.app"] = {5'000'000, false, 10};
    // The second field marks a measurement that was cut short: the bundle holds at least 7,000,000
    // bytes, which the texts below show with a greater-or-equal sign.
    sizes["/Volumes/Ext/Atlas.app"] = {7'000'000, true, 10};
    sizes["/Applications/Sys.app"] = {300, false, 1};

    vm.openManager(ApplicationsManagerCategory::uninstall);
    h.drain();
    // Sorted because the order in which workers take the paths is not part of what is promised.
    std::sort(measured.begin(), measured.end());
    EXPECT_EQ(measured, (std::vector<std::string>{"/Applications/Atlas.app", "/Applications/Sys.app",
                                                  "/Applications/Zero.app", "/Volumes/Ext/Atlas.app"}));
    const auto& apps = vm.report().applications;
    EXPECT_EQ(apps[0].bundleSize, 5'000'000);
    EXPECT_EQ(apps[1].bundleSize, 7'000'000);
    EXPECT_EQ(apps[2].bundleSize, 300);
    EXPECT_EQ(apps[5].bundleSize, 0) << "a zero measurement stays unsized";
    EXPECT_FALSE(vm.isBundleSizePartial(apps[0].url.path()));
    EXPECT_TRUE(vm.isBundleSizePartial(apps[1].url.path()));
    EXPECT_EQ(vm.bundleSizeText(apps[0]), "5 MB");
    EXPECT_EQ(vm.bundleSizeText(apps[1]), "\u2265 7 MB");
    // This copy has no resources, so its footprint is the bundle alone and must carry the
    // lower-bound sign along with the number.
    EXPECT_EQ(vm.footprintText(apps[1]), "\u2265 7 MB");

    // Not again for this report, even with something left unsized.
    measured.clear();
    vm.closeManager();
    vm.openManager(ApplicationsManagerCategory::uninstall);
    h.drain();
    EXPECT_TRUE(measured.empty());
}

TEST_F(BundleSizingTest, NothingMeasuredLeavesTheReportAlone) {
    auto& vm = h.make();
    ApplicationsReport report;
    report.applications = {makeApp("A", "/Applications/A.app", 0)};
    vm.setReport(report);
    int changes = 0;
    vm.openManager(ApplicationsManagerCategory::uninstall);
    // Runs the measuring step alone. The handler is connected after it, so a change announced by
    // opening the manager is not counted and what remains is the merge.
    h.background.runOne();
    auto connection = vm.changed.connect([&] { ++changes; });
    h.drain();
    EXPECT_EQ(changes, 0);
    // The handler captures a local by reference, while the view model lives on in the fixture
    // after this body ends.
    connection.disconnect();
}

TEST_F(BundleSizingTest, TheMergeAppliesToTheReportOfTheMoment) {
    auto& vm = h.make();
    ApplicationsReport report;
    report.applications = {makeApp("A", "/Applications/A.app", 0)};
    vm.setReport(report);
    sizes["/Applications/A.app"] = {42, false, 1};
    vm.openManager(ApplicationsManagerCategory::uninstall);
    // Measures A against the first report and stops before the merge, leaving room to swap the
    // report in between.
    h.background.runOne();
    // The local report still has A at 0, so the 42 can come from nowhere but the merge. Writing
    // back a report captured when the job began would lose B, which the size check catches.
    report.applications.push_back(makeApp("B", "/Applications/B.app", 9));
    vm.setReport(report);
    h.drain();
    ASSERT_EQ(vm.report().applications.size(), 2u);
    EXPECT_EQ(vm.report().applications[0].bundleSize, 42);
}

TEST(ResourceSizingTest, ExpandingMeasuresOnlyWhenEveryResourceIsUnsized) {
    ViewModelHarness h;
    std::vector<std::string> measured;
    h.services.measureResource = [&](const platform::FileURL& url) -> std::int64_t {
        measured.push_back(url.path());
        return url.path() == "/c/a" ? 4096 : 0;
    };
    auto& vm = h.make();
    ApplicationsReport report;
    // None has no resources and Some has one known size (5) beside a 0, so both resolve at once
    // without a job. Unsized has zeros throughout and is the one that needs measuring.
    report.applications = {makeApp("None", "/A/None.app", 1), makeApp("Some", "/A/Some.app", 1, {{"/c/x", 5}, {"/c/y", 0}}),
                           makeApp("Unsized", "/A/Unsized.app", 1, {{"/c/a", 0}, {"/c/b", 0}})};
    vm.setReport(report);

    vm.toggleRowExpansion("/A/None.app");
    vm.toggleRowExpansion("/A/Some.app");
    EXPECT_EQ(vm.resolvedResourcesFor(), (std::set<std::string>{"/A/None.app", "/A/Some.app"}));
    EXPECT_TRUE(h.background.empty());

    vm.toggleRowExpansion("/A/Unsized.app");
    EXPECT_EQ(vm.resolvingResourcesFor(), (std::set<std::string>{"/A/Unsized.app"}));
    // Collapsing the row does not cancel the job: the sizes still land in the report and the row
    // still ends up resolved.
    vm.toggleRowExpansion("/A/Unsized.app");  // collapsed while it runs
    EXPECT_EQ(vm.expandedRows().count("/A/Unsized.app"), 0u);
    h.drain();
    EXPECT_EQ(measured, (std::vector<std::string>{"/c/a", "/c/b"}));
    EXPECT_TRUE(vm.resolvingResourcesFor().empty());
    EXPECT_EQ(vm.resolvedResourcesFor().count("/A/Unsized.app"), 1u);
    EXPECT_EQ(vm.report().applications[2].resources[0].size, 4096);
    // A resource that measures 0 stays 0, but the row is resolved all the same, so expanding it
    // again does not start another round.
    EXPECT_EQ(vm.report().applications[2].resources[1].size, 0);
    vm.toggleRowExpansion("/A/Unsized.app");
    EXPECT_TRUE(h.background.empty()) << "a resolved row only expands";
    EXPECT_EQ(vm.expandedRows().count("/A/Unsized.app"), 1u);
}

TEST(ResourceSizingTest, TheProductMeasurementCountsFoldersAndSkipsLinks) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    tree.file("folder/a.bin").size(8192);
    tree.file("folder/Inner.app/big.bin").size(1 << 20);
    tree.file("file.bin").size(100);
    tree.symlink("link", "file.bin");
    const auto measure = ApplicationsViewModel::defaultServices().measureResource;
    const std::int64_t folder = measure(platform::FileURL(dir / "folder"));
    EXPECT_GE(folder, 8192);
    // Entering the package would bring the sum to at least 8,192 + 1,048,576 = 1,056,768, above
    // this bound. The checks are ranges because the size counted for a file may exceed its length.
    EXPECT_LT(folder, 1 << 20) << "a package inside the folder is not entered";
    EXPECT_GE(measure(platform::FileURL(dir / "file.bin")), 100);
    // The link counts as 0 although its target holds 100 bytes, and a missing path gives 0 rather
    // than an error.
    EXPECT_EQ(measure(platform::FileURL(dir / "link")), 0);
    EXPECT_EQ(measure(platform::FileURL(dir / "missing")), 0);
}

}  // namespace
}  // namespace brivane
