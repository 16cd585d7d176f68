/*
 * Runs the folder-walking metadata query over a made-up system root and home folder and checks
 * which application bundles it reports and in what order. Each query is started, reports its end
 * through the main queue, has its updates disabled, is read by index and is then stopped; gather
 * holds that sequence for most of the tests. The last test leaves it on purpose, to see what
 * stopping early does to the completion.
 */
#include "platform/search/metadata_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/dispatch/main_queue.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using namespace std::chrono_literals;

// The defaults are wide enough not to cut a small fixture tree short, so a test that cares about a
// limit passes its own.
MetadataQueryRequest applicationsRequest(std::size_t limit = 100,
                                         std::chrono::milliseconds time = 5s) {
    MetadataQueryRequest request;
    request.predicate = {std::string(kMDItemContentType),
                         std::string(kApplicationBundleContentType)};
    request.resultLimit = limit;
    request.timeLimit = time;
    return request;
}

// Runs the query to its end on the main queue and returns the paths of its results.
std::vector<std::string> gather(MetadataQuery& query) {
    bool finished = false;
    // The callback writes to a local by reference, which holds because this function keeps running
    // the main queue until the callback has fired or 10 seconds have passed.
    EXPECT_TRUE(query.start([&] { finished = true; }));
    EXPECT_TRUE(runMainQueueUntil([&] { return finished; }, 10s));
    // Updates are held off before the loop so that the count and the indexes refer to one
    // unchanging list.
    query.disableUpdates();
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < query.resultCount(); ++i) {
        const PlistValue item = query.result(i);
        paths.push_back(item.stringForKey(kMDItemPath).value_or("?"));
    }
    query.stop();
    return paths;
}

TEST(MetadataQuery, WalkFindsApplicationBundlesNearestFirst) {
    testing::ScopedSystemRoot root;
    testing::ScopedHome home;
    testing::FixtureTree system(root.path());
    system.folder("Applications/Utilities/Deep.app/Contents/Helpers/Inner.app");
    system.folder("Applications/Top.app");
    // Two reasons for absence are laid out here: a bundle under a hidden folder and, above, one
    // nested inside another bundle. The link and the plain file below also end in .app but are not
    // reported, while the link's target is found at its own place.
    system.folder("opt/vendor/.hidden/Hidden.app");
    system.folder("opt/elsewhere/Link.app");
    system.symlink("Applications/Linked.app", root.path() + "/opt/elsewhere/Link.app");
    system.file("Applications/File.app");
    testing::FixtureTree user(home.path());
    user.folder("Applications/Mine.app");

    const auto query = makeWalkingMetadataQuery(applicationsRequest());
    std::vector<std::string> paths = gather(*query);
    ASSERT_EQ(paths.size(), 4u);
    const auto top = std::find(paths.begin(), paths.end(), root.path() + "/Applications/Top.app");
    const auto deep =
        std::find(paths.begin(), paths.end(), root.path() + "/Applications/Utilities/Deep.app");
    // Top.app lies one level down and Deep.app two, hence nearest first. If either were absent,
    // find would give end() and this could mislead, but the full comparison below catches that.
    EXPECT_LT(top, deep);
    // The scopes in order: the computer, then the home folder.
    EXPECT_EQ(paths.back(), home.path() + "/Applications/Mine.app");
    std::vector<std::string> expected{
        root.path() + "/Applications/Top.app", root.path() + "/Applications/Utilities/Deep.app",
        root.path() + "/opt/elsewhere/Link.app", home.path() + "/Applications/Mine.app"};
    // Sorting both lists leaves the order between the remaining folders open; the order that
    // matters was checked above.
    std::sort(paths.begin(), paths.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
    // Results can still be read after gather has stopped the query.
    const PlistValue first = query->result(0);
    EXPECT_EQ(first.stringForKey(kMDItemDisplayName), "Top");
    EXPECT_EQ(first.stringForKey(kMDItemContentType), kApplicationBundleContentType);
}

TEST(MetadataQuery, WalkStopsAtItsLimitsAndAnswersOnlyItsPredicate) {
    testing::ScopedSystemRoot root;
    testing::ScopedHome home;
    testing::FixtureTree system(root.path());
    for (const char* name : {"A.app", "B.app", "C.app"})
        system.folder(std::string("Applications/") + name);

    auto limited = makeWalkingMetadataQuery(applicationsRequest(2));
    EXPECT_EQ(gather(*limited).size(), 2u);
    // A time limit of zero ends the walk with no results, yet it still reports finishing, which
    // gather expects.
    auto timed = makeWalkingMetadataQuery(applicationsRequest(100, 0ms));
    EXPECT_TRUE(gather(*timed).empty());

    MetadataQueryRequest other = applicationsRequest();
    other.predicate.value = "com.apple.disk-image";
    EXPECT_TRUE(gather(*makeWalkingMetadataQuery(other)).empty());

    MetadataQueryRequest scoped = applicationsRequest();
    // The scope climbs back out of B.app to Applications, so all three bundles count, not just the
    // one named in the path.
    scoped.searchScopes = {root.path() + "/Applications/B.app/.."};
    EXPECT_EQ(gather(*makeWalkingMetadataQuery(scoped)).size(), 3u);
    EXPECT_EQ(other.predicate.format(), R"(kMDItemContentType == "com.apple.disk-image")");
}

TEST(MetadataQuery, AStoppedQueryNeverReportsFinishing) {
    testing::ScopedSystemRoot root;
    testing::FixtureTree(root.path()).folder("Applications/A.app");
    auto query = makeWalkingMetadataQuery(applicationsRequest());
    bool finished = false;
    ASSERT_TRUE(query->start([&] { finished = true; }));
    // A query that is already running refuses a second start.
    EXPECT_FALSE(query->start([] {}));
    query->stop();
    // The main queue has to run for a while here, or a completion still waiting in it would go
    // unnoticed. The full 300 ms pass when the test succeeds.
    runMainQueueUntil([&] { return finished; }, 300ms);
    EXPECT_FALSE(finished);
}

}  // namespace
}  // namespace brivane::platform
