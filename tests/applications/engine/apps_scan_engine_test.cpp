/*
 * Tests the scan engine one step at a time, by replacing its stages with small functions that
 * return fixed values. The static steps, which filter resources, merge installers and map the
 * output to items, are called directly with models built by hand. The remaining tests run
 * scanApplications to see how cancellation, a limited discovery and the heartbeat act across
 * stages. Since the heartbeat reports from its own thread, tests that collect progress guard their
 * lists with a mutex.
 */
#include "applications/engine/apps_scan_engine.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/core/clock.h"
#include "scan/cancellation_error.h"
#include "scan/scan_cancellation_token.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Kind = AppResource::Kind;

const platform::WallTime kScanNow = platform::WallTime{} + std::chrono::seconds(1'767'225'600);

ApplicationModel engineApp(std::string id, std::string path) {
    ApplicationModel model;
    model.bundleID = std::move(id);
    // Reads the member because the parameter has already been moved from.
    model.displayName = model.bundleID;
    model.url = platform::FileURL(path, true);
    return model;
}

AppResource resource(const std::string& path, Kind kind, std::int64_t size) {
    return AppResource::make(platform::FileURL(path), kind, ApplicationGroupType::other, size,
                             AppResource::Source::fts(), {});
}

// Stages that touch nothing: fixed applications, no fetching, no installers.
AppsScanEngine::Stages quietStages(std::vector<ApplicationModel> apps) {
    // The list is captured by value, so the stages stay valid after the caller's vector is gone.
    // Tests override single stages on top of this. The size of 4242 is easy to recognise, so a
    // test can see whether the measuring stage supplied it.
    AppsScanEngine::Stages stages;
    stages.discover = [apps](const ScanProgress&) { return AppsDiscoveryOutcome{apps, {}, false}; };
    stages.fetchResources = [](const std::vector<ApplicationModel>& a, const ScanProgress&) {
        return a;
    };
    stages.findInstallers = [] { return std::vector<InstallerArtifact>{}; };
    stages.measureUnusedBundle = [](const std::string&) { return std::int64_t{4242}; };
    stages.heartbeatInterval = 10ms;
    return stages;
}

// Gives its fixed answer for paths that contain the marker and accepts the rest. The match is on a
// substring, so "soft" also hits "/h/soft-drop".
class ScanPredicateStub final : public ScanPredicate {
  public:
    ScanPredicateStub(std::string marker, PredicateResult answer)
        : marker_(std::move(marker)), answer_(answer) {}
    PredicateResult evaluate(const ScanItem& item) const override {
        return item.url.path().find(marker_) != std::string::npos ? answer_
                                                                  : PredicateResult::accept;
    }

  private:
    std::string marker_;
    PredicateResult answer_;
};

TEST(AppsScanEngineTest, UnusedMeansLastUsedMoreThan180WholeDaysAgo) {
    const platform::ClockOverride clock([] { return kScanNow; }, {});
    // Takes fractions of a day, so a case can lie between two whole days, and negative values for
    // a date in the future.
    const auto daysAgo = [](double days) {
        return kScanNow - std::chrono::duration_cast<platform::WallTime::duration>(
                          std::chrono::duration<double>(days * 86400));
    };
    struct Case {
        const char* name;
        std::function<void(ApplicationModel&)> shape;
        bool unused;
    };
    // Days are counted whole and have to exceed 180. 180 days and 23 hours still count as 180 and
    // are not unused, while 181 are. A date in the future or no date at all never makes an
    // application unused.
    const std::vector<Case> cases = {
        {"180 days", [&](auto& a) { a.lastUsedDate = daysAgo(180); }, false},
        {"180 days 23 h", [&](auto& a) { a.lastUsedDate = daysAgo(180 + 23.0 / 24); }, false},
        {"181 days", [&](auto& a) { a.lastUsedDate = daysAgo(181); }, true},
        {"future", [&](auto& a) { a.lastUsedDate = daysAgo(-400); }, false},
        {"no date", [&](auto&) {}, false},
        {"running",
         [&](auto& a) {
             // The last four cases use 400 days, far past the limit, so nothing but the flag or
             // the identifier can keep them out of the result.
             a.lastUsedDate = daysAgo(400);
             a.isRunning = true;
         },
         false},
        {"restricted",
         [&](auto& a) {
             a.lastUsedDate = daysAgo(400);
             a.isRestricted = true;
         },
         false},
        {"this product",
         [&](auto& a) {
             a.lastUsedDate = daysAgo(400);
             a.bundleID = "com.brivane.mac";
         },
         false},
        {"the other cleaner",
         [&](auto& a) {
             a.lastUsedDate = daysAgo(400);
             a.bundleID = "com.tarnwick.x";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationModel model = engineApp("com.example.a", "/Applications/A.app");
        c.shape(model);
        const AppsScanEngine engine(quietStages({}));
        const auto unused = engine.unusedApplications({model});
        // Fatal on a wrong count, because the first element is read next.
        ASSERT_EQ(unused.size(), c.unused ? 1u : 0u);
        if (c.unused) {
            EXPECT_EQ(unused[0].bundleSize, 4242);  // measured, the listed entry keeps 0
        }
    }
    // A size that is already known is kept: 7 stays 7 and is not replaced by the 4242 of the
    // measuring stage.
    ApplicationModel sized = engineApp("com.example.a", "/Applications/A.app");
    sized.lastUsedDate = daysAgo(400);
    sized.bundleSize = 7;
    EXPECT_EQ(AppsScanEngine(quietStages({})).unusedApplications({sized})[0].bundleSize, 7);
}

TEST(AppsScanEngineTest, OnlyARejectDropsAResource) {
    ApplicationModel model = engineApp("com.example.a", "/Applications/A.app");
    model.resources = {resource("/h/keep", Kind::cache, 1), resource("/h/soft", Kind::cache, 2),
                       resource("/h/drop", Kind::cache, 3),
                       resource("/h/soft-drop", Kind::cache, 4)};
    // The order matters for "/h/soft-drop": the first predicate answers with a soft reject, and
    // the chain must still go on to the second, whose reject drops the resource. Stopping at the
    // soft answer would keep it.
    const ScanPredicates chain = {
        std::make_shared<ScanPredicateStub>("soft", PredicateResult::softReject),
        std::make_shared<ScanPredicateStub>("drop", PredicateResult::reject)};
    const auto filtered = AppsScanEngine::filterResources({model}, chain);
    ASSERT_EQ(filtered.size(), 1u);
    std::vector<std::string> kept;
    for (const auto& r : filtered[0].resources)
        kept.push_back(r.url.path());
    EXPECT_EQ(kept, (std::vector<std::string>{"/h/keep", "/h/soft"}));
    EXPECT_EQ(filtered[0].bundleID, model.bundleID);
}

TEST(AppsScanEngineTest, InstallersAreListedOncePerPathLargestFirst) {
    const testing::TempDir dir;
    // A real file, because the creation date checked at the end is read from disk. Its upper case
    // extension shows that the kind comes out in lower case.
    const std::string download = dir.write("Downloads/Saved.DMG", "x");
    // The kind is fixed to "dmg" whatever the path, which is why Other.pkg is listed below as dmg:
    // an artifact keeps the kind it came with.
    const auto artifact = [](const std::string& path, std::int64_t size) {
        const platform::FileURL url(path);
        return InstallerArtifact{url, url, size, "dmg", std::nullopt};
    };
    ApplicationModel model = engineApp("com.example.a", "/Applications/A.app");
    // Only saved downloads join the installers, so the cache is left out in spite of its size.
    // Twice.dmg is known three times, with 9, 1 and 2'000'000 bytes, and must be listed once with
    // the largest. A name without an extension gets an empty kind.
    model.resources = {resource(download, Kind::savedDownload, 5'000'000),
                       resource("/h/Twice.dmg", Kind::savedDownload, 9),
                       resource("/h/cache", Kind::cache, 99'000'000),
                       resource("/h/noext", Kind::savedDownload, 1)};
    const auto merged = AppsScanEngine::mergeInstallers(
        {artifact("/h/Twice.dmg", 1), artifact("/h/Twice.dmg", 2'000'000),
         artifact("/h/Other.pkg", 3'000'000)},
        {model});
    std::vector<std::pair<std::string, std::int64_t>> listed;
    for (const auto& a : merged)
        listed.emplace_back(a.url.lastPathComponent() + ":" + a.kind, a.size);
    EXPECT_EQ(listed,
              (std::vector<std::pair<std::string, std::int64_t>>{{"Saved.DMG:dmg", 5'000'000},
                                                                 {"Other.pkg:dmg", 3'000'000},
                                                                 {"Twice.dmg:dmg", 2'000'000},
                                                                 {"noext:", 1}}));
    EXPECT_TRUE(merged[0].creationDate);   // read from the file
    EXPECT_FALSE(merged[3].creationDate);  // nothing there
}

TEST(AppsScanEngineTest, ItemsFollowTheirSource) {
    // An empty scan still has its summary lines, but no root node.
    EXPECT_EQ(AppsScanEngine::mapScanOutput({}).summaryLine1, "0 application entries");
    EXPECT_EQ(AppsScanEngine::mapScanOutput({}).summaryLine2, "0 B cleanable");
    EXPECT_TRUE(AppsScanEngine::mapScanOutput({}).rootNodes.empty());

    ApplicationsScanOutput output;
    ApplicationModel model = engineApp("com.example.a", "/Applications/A.app");
    model.displayName = "Alpha";
    model.resources = {resource("/h/Library/Caches/com.example.a", Kind::cache, 100)};
    output.applications = {model};
    // The same application again as an unused one. It must not add a second item for its cache,
    // just as the update set further down adds none.
    output.unusedApps = {model};
    OrphanLeftoverGroup group;
    group.id = group.displayName = "com.gone.tool";
    group.resourceURLs = {platform::FileURL("/h/a"), platform::FileURL("/h/b"),
                          platform::FileURL("/h/c")};
    // The group has one size for three paths, so each item gets 10 / 3 = 3 and the remainder of 1
    // is dropped.
    group.totalSize = 10;
    group.isPreselectable = true;
    // A copy, so it keeps the size of 10; with a single path, that one item gets all of it.
    OrphanLeftoverGroup held = group;
    held.id = held.displayName = "com.held.tool";
    held.resourceURLs = {platform::FileURL("/h/d")};
    held.isPreselectable = false;
    // A group without paths must give no item, and the division by the number of paths must not be
    // reached for it.
    OrphanLeftoverGroup empty = group;
    empty.resourceURLs.clear();
    output.orphanLeftovers = {group, held, empty};
    const platform::FileURL dmg("/h/Downloads/Setup.dmg");
    const platform::FileURL bare("/h/Downloads/Setup");
    output.installers = {{dmg, dmg, 2'000'000, "dmg", std::nullopt},
                         {bare, bare, 1'000'000, "", std::nullopt}};
    output.updates = {AvailableUpdate{}};

    const ScanEngineResult result = AppsScanEngine::mapScanOutput(output);
    // One resource, three and one leftovers, two installers. The items keep this order, and the
    // indexes below depend on it.
    ASSERT_EQ(result.items.size(), 1u + 3 + 1 + 2);
    const ScanItem& own = result.items[0];
    EXPECT_EQ(own.category, "Installed: Alpha");
    EXPECT_EQ(own.subCategory, localizedName(Kind::cache));
    EXPECT_EQ(own.semanticCategory, "applications.installed_app_resource");
    EXPECT_EQ(own.semanticValue, "Alpha");
    EXPECT_FALSE(own.isDefaultSelected);
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(result.items[i].size, 3);
        EXPECT_EQ(result.items[i].category, "Leftover: com.gone.tool");
        EXPECT_EQ(result.items[i].subCategory, "Leftover");
        EXPECT_TRUE(result.items[i].isDefaultSelected);
        EXPECT_EQ(result.items[i].semanticCategory, "applications.orphan_leftover");
    }
    EXPECT_FALSE(result.items[4].isDefaultSelected);  // a claimed name is not preselected
    EXPECT_EQ(result.items[5].category, "Unused DMG Files");
    EXPECT_EQ(result.items[5].subCategory, "DMG");
    EXPECT_EQ(result.items[5].semanticValue, "Setup.dmg");
    EXPECT_FALSE(result.items[5].isDefaultSelected);
    // An empty kind gives no subcategory at all, not an empty string.
    EXPECT_EQ(result.items[6].subCategory, std::nullopt);
    // The total is the sum of the item sizes, so the split group adds 9 and not 10, and the group
    // without paths adds nothing.
    EXPECT_EQ(result.totalSize, 100 + 9 + 10 + 3'000'000);
    EXPECT_EQ(result.summaryLine1, "7 application entries");
    for (const ScanItem& item : result.items) {
        EXPECT_EQ(item.group, "Applications");
        EXPECT_EQ(item.predicateResult, PredicateResult::accept);
        EXPECT_FALSE(item.requiresPrivilegedRemoval);
        EXPECT_FALSE(item.displayName);
    }
}

TEST(AppsScanEngineTest, DiscoveryCutShortPreselectsNothing) {
    testing::ScopedHome home;
    testing::FixtureTree tree(home.path());
    // Both folders belong to no application, so they differ just in what discovery says about
    // them.
    tree.file("Library/Caches/com.gone.tool/x").size(8192);
    tree.file("Library/Caches/com.held.tool/x").size(8192);
    // A limited discovery may have missed the owner of a folder. The groups are still listed then,
    // but none is preselected.
    for (const bool limited : {false, true}) {
        AppsScanEngine::Stages stages = quietStages({});
        stages.discover = [limited](const ScanProgress&) {
            // The claimed identifier is given in upper case while the folder is in lower case, so
            // the comparison has to ignore case. It holds com.held.tool back in both rounds.
            return AppsDiscoveryOutcome{{}, {"COM.HELD.TOOL"}, limited};
        };
        const auto output = AppsScanEngine(stages).scanApplications({});
        std::map<std::string, bool> preselected;
        for (const auto& group : output.orphanLeftovers)
            preselected[group.id] = group.isPreselectable;
        EXPECT_EQ(preselected, (std::map<std::string, bool>{{"com.gone.tool", !limited},
                                                            {"com.held.tool", false}}))
            << limited;
    }
}

TEST(AppsScanEngineTest, ACancelledCheckpointGivesNoResult) {
    testing::ScopedHome home;
    // Each round cancels inside another stage: 0 in discovery, 1 while fetching, 2 while sizing.
    for (const int stage : {0, 1, 2}) {
        SCOPED_TRACE(stage);
        // A new token for each round, so that a cancelled one does not carry over into the next.
        // It must be installed before the scan starts.
        const auto token = ScanCancellationToken::make();
        const ScopedScanCancellationToken installed(token);
        AppsScanEngine::Stages stages = quietStages({engineApp("com.example.a", home.path() + "/A.app")});
        bool fetched = false;
        bool sized = false;
        // The original function is copied first; a replacement that called stages.discover would
        // call itself.
        const auto discover = stages.discover;
        stages.discover = [&, discover](const ScanProgress& p) {
            // The stage cancels and still returns a normal result. The error must therefore come
            // from the engine's own check and not from the stage.
            if (stage == 0)
                token->cancel();
            return discover(p);
        };
        stages.fetchResources = [&](const std::vector<ApplicationModel>& a, const ScanProgress&) {
            fetched = true;
            if (stage == 1)
                token->cancel();
            return a;
        };
        stages.sizer.measure = [&](const std::string&, std::optional<platform::MonotonicTime>) {
            sized = true;
            if (stage == 2)
                token->cancel();
            return std::int64_t{1};
        };
        std::vector<std::string> progress;
        std::mutex lock;
        EXPECT_THROW(AppsScanEngine(stages).scanApplications([&](const std::string& t) {
            std::lock_guard guard(lock);
            progress.push_back(t);
        }),
                     CancellationError);
        // The flags show where the scan stopped: a cancel in discovery must prevent the fetch, and
        // a cancel in the fetch must prevent the sizing.
        EXPECT_EQ(fetched, stage >= 1);
        EXPECT_EQ(sized, stage >= 2);
        // The heartbeat has ended with the scan.
        std::size_t count = 0;
        {
            std::lock_guard guard(lock);
            count = progress.size();
        }
        // Gives another thread the chance to run. A heartbeat that outlived the scan could add a
        // line here and change the count.
        std::this_thread::yield();
        std::lock_guard guard(lock);
        EXPECT_EQ(progress.size(), count);
    }
}

// Throws from within the update stage, without any token being cancelled.
class CancellingUpdates final : public ApplicationsUpdateScanner {
  public:
    ApplicationsUpdateScan scan(const std::vector<ApplicationModel>&,
                                const ScanProgress&) override {
        throw CancellationError();
    }
};

// The error has to pass through the engine unchanged. Treating it as a failed update check, with
// an otherwise normal result, would hide the user's cancel.
TEST(AppsScanEngineTest, TheUpdateScansCancellationEndsTheScan) {
    testing::ScopedHome home;
    AppsScanEngine::Stages stages = quietStages({});
    stages.updates = std::make_shared<CancellingUpdates>();
    EXPECT_THROW(AppsScanEngine(stages).scanApplications({}), CancellationError);
}

TEST(AppsScanEngineTest, TheHeartbeatCyclesOneToFourDots) {
    testing::ScopedHome home;
    AppsScanEngine::Stages stages = quietStages({});
    std::mutex lock;
    std::vector<std::string> beats;
    std::condition_variable enough;
    stages.fetchResources = [&](const std::vector<ApplicationModel>& a, const ScanProgress&) {
        // Hold the resource phase until five beats were sent.
        std::unique_lock guard(lock);
        // The wait releases the mutex, which the progress callback needs to add beats; holding it
        // would block both sides. After ten seconds the scan goes on anyway, and the test fails on
        // the count below instead of hanging.
        enough.wait_for(guard, 10s, [&] {
            return std::count_if(beats.begin(), beats.end(), [](const std::string& b) {
                       return b.starts_with("Analyzing resources for each app ");
                   }) >= 5;
        });
        return a;
    };
    AppsScanEngine(stages).scanApplications([&](const std::string& text) {
        std::lock_guard guard(lock);
        // Only beats contain the middle dot. Beats of other phases are collected too, so the wait
        // above and the loop below select by prefix.
        if (text.find("\u00B7") != std::string::npos)
            beats.push_back(text);
        enough.notify_all();
    });
    // Without the prefix, just the dots of each beat remain.
    std::vector<std::string> resource;
    for (const auto& beat : beats) {
        if (beat.starts_with("Analyzing resources for each app "))
            resource.push_back(
                beat.substr(std::string("Analyzing resources for each app ").size()));
    }
    ASSERT_GE(resource.size(), 5u);
    // Consecutive beats add one dot, four wraps to one.
    for (std::size_t i = 1; i < resource.size(); ++i) {
        // The middle dot takes two bytes in UTF-8, so half the length is the number of dots: eight
        // bytes are four dots.
        const std::size_t before = resource[i - 1].size() / 2;
        const std::size_t now = resource[i].size() / 2;
        // One dot is followed by 1 % 4 + 1 = 2, and four by 4 % 4 + 1 = 1. Just neighbours are
        // compared, so the phase may begin with any number of dots.
        EXPECT_EQ(now, before % 4 + 1);
    }
}

}  // namespace
}  // namespace brivane
