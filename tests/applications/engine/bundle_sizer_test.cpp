/*
 * Checks how a list of applications gets its bundle sizes: how many workers share the job, which
 * entries are measured at all, and how long each measurement may take. The first test calls the
 * static arithmetic directly; the others hand models to measureBundleSizes and compare the
 * returned copy with the input by position. Where the measure function is replaced, calls and
 * deadlines are observed without reading the disk; elsewhere real files in a temporary tree are
 * measured.
 */
#include "applications/engine/bundle_sizer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/clock.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

// A size of 0, the default, marks the model as not yet measured; a positive size stands for one
// already known, which the sizer has to keep.
ApplicationModel sizedApp(std::string id, std::string path, std::int64_t size = 0) {
    ApplicationModel model;
    model.bundleID = std::move(id);
    model.url = platform::FileURL(path, true);
    model.bundleSize = size;
    return model;
}

TEST(BundleSizerTest, WorkersFollowTheProcessorCount) {
    // The expected counts match half the processors, rounded down and held between 3 and 8: 5
    // gives 2 and is raised to 3, 15 gives 7, 64 gives 32 and is cut to 8.
    for (const auto& [processors, workers] : std::vector<std::pair<int, int>>{
             {1, 3}, {5, 3}, {6, 3}, {7, 3}, {12, 6}, {15, 7}, {16, 8}, {64, 8}}) {
        EXPECT_EQ(BundleSizer::workerCount(processors), workers) << processors;
    }
    // Ten items over three workers: 10 / 3 rounded up makes chunks of 4, and the last one takes
    // the 2 that remain.
    EXPECT_EQ(BundleSizer::chunkSizes(10, BundleSizer::workerCount(5)),
              (std::vector<std::size_t>{4, 4, 2}));
    // No chunk is ever empty: 12 processors give 6 workers, yet 4 items fill only 4 chunks.
    EXPECT_EQ(BundleSizer::chunkSizes(4, BundleSizer::workerCount(12)),
              (std::vector<std::size_t>{1, 1, 1, 1}));
    EXPECT_EQ(BundleSizer::chunkSizes(3, 8), (std::vector<std::size_t>{1, 1, 1}));
    EXPECT_TRUE(BundleSizer::chunkSizes(0, 3).empty());
}

TEST(BundleSizerTest, SizesBelongToTheCopyThatWasMeasured) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    tree.file("A/Tool.app/Contents/MacOS/tool").size(8192);
    tree.file("B/Tool.app/Contents/MacOS/tool").size(4096);
    tree.file("Host.app/Contents/Helpers/Nested.app/Contents/x").size(4096);
    tree.symlink("Linked.app", tree.path("A/Tool.app"));
    // The first two share an identifier but lie at different paths. Matching results by identifier
    // would give one of them the other's size.
    std::vector<ApplicationModel> apps = {
        sizedApp("com.example.tool", tree.path("A/Tool.app")),
        sizedApp("com.example.tool", tree.path("B/Tool.app")),
        sizedApp("com.example.tool", tree.path("C/Tool.app"), 77),  // sized already
        sizedApp("com.example.nested", tree.path("Host.app/Contents/Helpers/Nested.app")),
        sizedApp("com.example.linked", tree.path("Linked.app")),
        sizedApp("com.example.restricted", tree.path("A/Tool.app")),
    };
    // Its path is the first entry's, which measures 8192, so the 0 expected below can come only
    // from this flag.
    apps[5].isRestricted = true;
    // These give 3, 3 and 8 workers; the results must keep the input order whichever worker
    // finishes first.
    for (const int processors : {1, 5, 16}) {
        BundleSizer sizer;
        sizer.processorCount = processors;
        const auto sized = sizer.measureBundleSizes(apps);
        ASSERT_EQ(sized.size(), apps.size());
        EXPECT_EQ(sized[0].bundleSize, 8192);
        EXPECT_EQ(sized[1].bundleSize, 4096);
        EXPECT_EQ(sized[2].bundleSize, 77);
        EXPECT_EQ(sized[3].bundleSize, 0);  // nested in another bundle
        EXPECT_EQ(sized[4].bundleSize, 0);  // a link measures nothing
        EXPECT_EQ(sized[5].bundleSize, 0);
    }
}

TEST(BundleSizerTest, NothingToMeasureRunsNoMeasurement) {
    std::atomic<int> measured{0};
    BundleSizer sizer;
    sizer.measure = [&](const std::string&, std::optional<platform::MonotonicTime>) {
        ++measured;
        return std::int64_t{1};
    };
    // One model has its size already and the other lies inside X.app, so neither qualifies and the
    // list must come back equal to the input.
    std::vector<ApplicationModel> apps = {sizedApp("a.b.c", "/Applications/A.app", 5),
                                          sizedApp("a.b.d", "/Applications/X.app/Contents/B.app")};
    EXPECT_EQ(sizer.measureBundleSizes(apps), apps);
    EXPECT_EQ(measured.load(), 0);
}

TEST(BundleSizerTest, EachBundleGetsItsOwnDeadline) {
    std::vector<std::optional<platform::MonotonicTime>> deadlines;
    std::mutex lock;
    BundleSizer sizer;
    // By the table in the first test one processor still means three workers, so the recorded
    // deadlines need the lock.
    sizer.processorCount = 1;
    {
        // The clock stands still, so each deadline is exactly the allowance past the start.
        platform::ManualClock clock;
        // Declared after the clock it reads, so it goes first when the block ends; the expired
        // case below then runs on the real clock.
        const platform::ClockOverride useClock(nullptr, [&] { return clock.monotonic(); });
        sizer.measure = [&](const std::string&, std::optional<platform::MonotonicTime> deadline) {
            std::lock_guard guard(lock);
            deadlines.push_back(deadline);
            return std::int64_t{0};
        };
        const auto before = clock.monotonic();
        const std::vector<ApplicationModel> apps = {sizedApp("a.b.c", "/A.app"),
                                                    sizedApp("a.b.d", "/B.app")};
        // A measurement that found nothing leaves the size at 0.
        EXPECT_EQ(sizer.measureBundleSizes(apps), apps);
        ASSERT_EQ(deadlines.size(), 2u);
        for (const auto& deadline : deadlines) {
            ASSERT_TRUE(deadline);
            EXPECT_EQ(*deadline - before, std::chrono::seconds(8));
        }
    }
    // A deadline already past gives the walk's partial result: nothing counted.
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    tree.file("Slow.app/Contents/x").size(4096);
    BundleSizer expired;
    expired.perBundleDeadline = std::chrono::nanoseconds(0);
    EXPECT_EQ(expired.measureBundleSizes({sizedApp("a.b.e", tree.path("Slow.app"))})[0].bundleSize, 0);
}

}  // namespace
}  // namespace brivane
