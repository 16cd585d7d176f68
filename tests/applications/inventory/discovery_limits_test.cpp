// Whether discovery says it may have missed applications, and which bundles the metadata
// search named: what the orphan preselection relies on.
#include <gtest/gtest.h>

#include "applications/inventory/application_discovery_coordinator.h"
#include "applications/inventory/fake_metadata_query.h"
#include "support/app_bundle_fixture.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;

// Puts two bundles in the application directory and one in Downloads, which the walk does not
// cover. The scoped root and home are members, so they are in place before the constructor body
// writes into them.
class DiscoveryLimitsTest : public ::testing::Test {
  protected:
    DiscoveryLimitsTest() {
        one_ = testing::writeAppBundle(root_.path(), "Applications/One.app",
                                       testing::infoWithIdentifier("com.example.one"));
        two_ = testing::writeAppBundle(root_.path(), "Applications/Two.app",
                                       testing::infoWithIdentifier("com.example.two"));
        outside_ = testing::writeAppBundle(home_.path(), "Downloads/Outside.app",
                                           testing::infoWithIdentifier("com.example.outside"));
    }

    // Takes the coordinator by value, so that a test can set its limits first and the defaults
    // apply when {} is passed.
    ApplicationDiscoveryCoordinator::Result discover(ApplicationDiscoveryCoordinator coordinator) {
        ApplicationDiscoveryCoordinator::Result result;
        testing::runOffMainThread([&] { result = coordinator.discover(); });
        return result;
    }

    testing::ScopedSystemRoot root_;
    testing::ScopedHome home_;
    std::string one_, two_, outside_;
};

TEST_F(DiscoveryLimitsTest, AFullRunWithinItsLimitsSaysSoAndNamesEveryRecord) {
    const testing::ScopedFakeMetadataAnswer answer(
        {{testing::metadataItem(one_), testing::metadataItem(outside_)}});
    const auto result = discover({});
    EXPECT_FALSE(result.reachedLimits);
    // One.app comes from the search and the walk, Two.app from the walk alone. Outside.app is no
    // application here, yet its record URL is kept below, in the order of the answer.
    EXPECT_EQ(result.applications.size(), 2u);
    ASSERT_EQ(result.spotlightRecordURLs.size(), 2u);
    EXPECT_EQ(result.spotlightRecordURLs[1].path(), outside_);
}

TEST_F(DiscoveryLimitsTest, ACapOrATimeOutIsReported) {
    {
        // The search never finishes until the test lets it go.
        const auto held = std::make_shared<std::atomic<bool>>(true);
        // The flag is shared with the fake, so the search is still pending when the timeout
        // expires; it is cleared before the fake goes out of scope.
        const testing::ScopedFakeMetadataAnswer answer({{}, 0ms, false, held});
        ApplicationDiscoveryCoordinator coordinator;
        coordinator.spotlight.timeout = 0.1;
        EXPECT_TRUE(discover(coordinator).reachedLimits);
        *held = false;
    }
    {
        const testing::ScopedFakeMetadataAnswer answer(testing::FakeMetadataAnswer{});
        ApplicationDiscoveryCoordinator coordinator;
        // The walk has two bundles to find, so a cap of 1 cuts it short.
        coordinator.filesystem.maxResults = 1;
        EXPECT_TRUE(discover(coordinator).reachedLimits);
    }
    {
        const testing::ScopedFakeMetadataAnswer answer(
            {{testing::metadataItem(one_), testing::metadataItem(two_)}});
        ApplicationDiscoveryCoordinator coordinator;
        // Exactly as many results as the cap allows also counts as reaching it, because a full
        // list cannot be told from one that was cut off.
        coordinator.spotlight.maxResults = 2;
        EXPECT_TRUE(discover(coordinator).reachedLimits);
    }
}

}  // namespace
}  // namespace brivane
