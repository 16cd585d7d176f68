/*
 * Checks how the disk use of a resource is measured: what counts for a link, a file or a folder,
 * what a walk returns when it is stopped, and which resources in a list are measured at all. The
 * first three tests call the static measure function and compare its bytes, its stopped-early flag
 * and its number of entries. The last two go through sizeResources, which puts the bytes into
 * copies of the resources and marks those whose walk was cut short.
 */
#include "applications/engine/measuring_resource_size_provider.h"

#include <gtest/gtest.h>

#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Measurement = ResourceSizeMeasurement;

class ResourceSizeTest : public ::testing::Test {
  protected:
    // Must come before tree_, which is initialised from it.
    testing::TempDir dir_;
    testing::FixtureTree tree_{dir_};
};

TEST_F(ResourceSizeTest, WhatThePathIsDecidesHowItIsMeasured) {
    tree_.file("big/a").size(1 << 20);
    tree_.file("one/ten").contents("0123456789");
    tree_.symlink("link", tree_.path("big"));
    tree_.file("file").contents("0123456789");
    tree_.folder("empty");
    const std::int64_t tenAllocated = tree_.allocatedSize("one/ten");
    // Guards the table below: only if the two figures differ can it show that a lone file reports
    // its length, 10, while a folder reports the space its files take on disk.
    ASSERT_GT(tenAllocated, 10);
    struct Case {
        const char* path;
        Measurement expected;
    };
    // A link gives zero although its target holds a megabyte, and a missing path reads like an
    // empty folder, without an error.
    for (const Case& c : std::vector<Case>{
             {"link", {0, false, 0}},
             {"file", {10, false, 1}},
             {"one", {tenAllocated, false, 1}},
             {"empty", {0, false, 0}},
             {"missing", {0, false, 0}},
         }) {
        EXPECT_EQ(MeasuringResourceSizeProvider::measure(tree_.path(c.path)), c.expected) << c.path;
    }
    EXPECT_EQ(MeasuringResourceSizeProvider::measure(tree_.path("big")).bytes,
              tree_.allocatedSize("big/a"));
}

TEST_F(ResourceSizeTest, ADeadlineOrACancellationStopsTheWalkWithWhatItHas) {
    tree_.file("tree/a/b/c").size(4096);
    const std::string path = tree_.path("tree");
    // The deadline lies a millisecond in the past, so the walk ends before its first entry and
    // says so.
    EXPECT_EQ(MeasuringResourceSizeProvider::measure(path, platform::monotonicNow() - 1ms),
              (Measurement{0, true, 0}));
    int asked = 0;
    // An empty deadline sets no time limit; here the callback alone ends the walk, on its first
    // call.
    EXPECT_EQ(MeasuringResourceSizeProvider::measure(path, {}, [&] { return ++asked > 0; }),
              (Measurement{0, true, 0}));
    // Asked before each entry: stopped before the file, the two folders above it counted.
    asked = 0;
    // Calls 1 and 2 return false and let the folders a and b through; call 3 returns true before c
    // is counted. Folders add entries but no bytes.
    const auto partial =
        MeasuringResourceSizeProvider::measure(path, {}, [&] { return ++asked > 2; });
    EXPECT_TRUE(partial.stoppedEarly);
    EXPECT_EQ(partial.bytes, 0);
    EXPECT_EQ(partial.entries, 2);
    // With time to spare the walk counts a, b and c. The starting folder is not an entry, and only
    // c adds bytes.
    EXPECT_EQ(MeasuringResourceSizeProvider::measure(path, platform::monotonicNow() + 60s),
              (Measurement{4096, false, 3}));
}

TEST_F(ResourceSizeTest, LinksInsideAFolderAreCountedNeverFollowed) {
    tree_.file("outside/big").size(1 << 20);
    tree_.file("inside/own").size(4096);
    tree_.symlink("inside/link", tree_.path("outside"));
    // The link is the second entry but adds no bytes; following it would bring in the megabyte
    // outside.
    EXPECT_EQ(MeasuringResourceSizeProvider::measure(tree_.path("inside")),
              (Measurement{4096, false, 2}));
}

TEST_F(ResourceSizeTest, OnlyUnmeasuredResourcesAreMeasured) {
    tree_.file("cache/x").size(8192);
    const auto make = [&](const std::string& path, std::int64_t size) {
        return AppResource::make(platform::FileURL(path), AppResource::Kind::cache,
                                 ApplicationGroupType::other, size, AppResource::Source::fts(), {});
    };
    // Only the first has a positive size and must come back untouched. Both 0 and -3 count as
    // unmeasured, the trailing slash still leads to the same folder, and the path that does not
    // exist stays at 0.
    const std::vector<AppResource> resources = {
        make(tree_.path("cache"), 5), make(tree_.path("cache"), 0), make(tree_.path("cache/"), -3),
        make(tree_.path("gone"), 0)};
    const MeasuringResourceSizeProvider provider;
    const auto sized = provider.sizeResources(resources, {});
    ASSERT_EQ(sized.size(), 4u);
    EXPECT_EQ(sized[0], resources[0]);
    EXPECT_EQ(sized[1].size, 8192);
    // Sizing changes the size but must leave the identity alone.
    EXPECT_EQ(sized[1].id, resources[1].id);
    EXPECT_EQ(sized[2].size, 8192);
    EXPECT_EQ(sized[3].size, 0);
    EXPECT_EQ(provider.perResourceDeadline, 8.0);
}

// A resource whose measure ran out of time is marked measured in part; one measured to
// its end is not.
TEST_F(ResourceSizeTest, AResourceMeasuredInPartIsMarkedSo) {
    tree_.file("cache/x").size(8192);
    const AppResource resource =
        AppResource::make(platform::FileURL(tree_.path("cache")), AppResource::Kind::cache,
                          ApplicationGroupType::other, 0, AppResource::Source::fts(), {});
    const AppResource whole = MeasuringResourceSizeProvider().sizeResources({resource}, {}).at(0);
    EXPECT_EQ(whole.size, 8192);
    EXPECT_FALSE(whole.isSizePartial);
    // Its time gone before it starts.
    const AppResource partial =
        MeasuringResourceSizeProvider(-1.0).sizeResources({resource}, {}).at(0);
    // The size is 0 as for an empty folder; only the partial mark tells the two apart.
    EXPECT_EQ(partial.size, 0);
    EXPECT_TRUE(partial.isSizePartial);
}

}  // namespace
}  // namespace brivane
