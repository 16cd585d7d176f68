/*
 * Checks how an application's resource list becomes the radar's particle graph, and the wording
 * and advice tied to each resource kind. Two helpers build resources and an application by hand,
 * buildParticleSystem turns them into particles, links and icons, and expectWellFormed checks the
 * graph's shape before particles are read by index. Tests that need leaves write real files to a
 * temporary folder, because leaves come from the disk while resource sizes come from the hand-made
 * list.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "radar/particle.h"
#include "radar/particle_build.h"
#include "radar/radar_vocabulary.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Kind = AppResource::Kind;

AppResource resource(const std::string& path, Kind kind, std::int64_t size,
                     bool privileged = false) {
    AppResource r = AppResource::make(platform::FileURL(path), kind, ApplicationGroupType::other,
                                      size, AppResource::Source::fts(), std::nullopt);
    r.requiresPrivilege = privileged;
    return r;
}

ApplicationModel application(std::vector<AppResource> resources) {
    ApplicationModel app;
    app.bundleID = "com.example.tool";
    app.displayName = "Tool";
    app.url = platform::FileURL("/Applications/Tool.app");
    app.resources = std::move(resources);
    return app;
}

// Checks the tree rules: the app sits at index 0, each other particle has an earlier parent and
// lies one level below it, and link i - 1 joins particle i to that parent. An ASSERT here leaves
// just this helper, so callers check sizes themselves before they index.
void expectWellFormed(const ParticleBuild& build) {
    // Must come first: on an empty list size() - 1 would wrap to a huge unsigned number.
    ASSERT_FALSE(build.particles.empty());
    EXPECT_EQ(build.links.size(), build.particles.size() - 1);
    EXPECT_TRUE(build.particles[0].isApp());
    EXPECT_EQ(build.icons.size(), 1u);
    for (std::size_t i = 1; i < build.particles.size(); ++i) {
        const Particle& p = build.particles[i];
        ASSERT_TRUE(p.parentIndex);
        ASSERT_LT(*p.parentIndex, static_cast<std::int64_t>(i));
        EXPECT_EQ(build.particles[static_cast<std::size_t>(*p.parentIndex)].depth + 1, p.depth);
        EXPECT_EQ(build.links[i - 1],
                  (ParticleSystem::Link{*p.parentIndex, static_cast<std::int64_t>(i)}));
    }
}

TEST(RadarVocabulary, RecommendationTableAndTexts) {
    // Slots follow the enum values: 0 clean, 1 review, 2 keep. The loop walks the kinds by number,
    // so it relies on other being the last one; 12 + 11 + 1 makes 24 kinds.
    int counts[3] = {0, 0, 0};
    for (int k = 0; k <= static_cast<int>(Kind::other); ++k)
        ++counts[static_cast<int>(radarRecommendation(static_cast<Kind>(k)))];
    // The table itself gives 12 clean and 11 review kinds.
    EXPECT_EQ(counts[0], 12);
    EXPECT_EQ(counts[1], 11);
    EXPECT_EQ(counts[2], 1);
    EXPECT_EQ(radarRecommendation(Kind::binary), RadarRecommendation::keep);
    EXPECT_EQ(radarRecommendation(Kind::launchDaemon), RadarRecommendation::clean);
    EXPECT_EQ(radarName(Kind::savedDownload), "Installers");
    EXPECT_EQ(radarKindKeyStem(Kind::savedDownload), "saved_download");
    EXPECT_EQ(radarKindKeyStem(Kind::crashLog), "crash_log");
    EXPECT_EQ(radarKindKeyStem(Kind::prefPane), "pref_pane");
    EXPECT_EQ(radarName(Kind::cache), "Cache");
    EXPECT_EQ(radarName(Kind::binary), "App");
    EXPECT_EQ(radarExplanation(Kind::binary), "The app bundle itself.");
    EXPECT_EQ(radarExplanation(Kind::other), "Other category. Review it first.");
    EXPECT_EQ(label(RadarRecommendation::clean), "Recommended Cleanup");
    EXPECT_EQ(label(RadarRecommendation::review), "Needs Review");
}

// The binary resource makes no particle of its own: it is folded into the app particle, whose
// total takes its 5000 bytes, so no category and no link appear.
TEST(ParticleBuildTest, TheBundleAloneIsOneParticle) {
    const ParticleBuild build =
        buildParticleSystem(application({resource("/Applications/Tool.app", Kind::binary, 5000)}));
    ASSERT_EQ(build.particles.size(), 1u);
    EXPECT_TRUE(build.links.empty());
    EXPECT_EQ(std::get<Particle::AppPayload>(build.particles[0].kind).totalSize, 5000);
    EXPECT_EQ(build.particles[0].recommend, RadarRecommendation::keep);
    EXPECT_EQ(build.particles[0].visualRadius, 36);
}

TEST(ParticleBuildTest, BirthTimesFollowCategoryResourceAndLeafPositions) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    for (int i = 0; i < 4; ++i)
        tree.file("second/f" + std::to_string(i)).size(1000 * (i + 1));
    // Of the three paths just second exists on disk, so it alone gets leaves. big.log goes in
    // first yet comes out last: input order does not decide particle order.
    const ParticleBuild build = buildParticleSystem(application({
        resource(dir / "big.log", Kind::log, 900),
        resource(dir / "first", Kind::cache, 5000),
        resource(dir / "second", Kind::cache, 4000),
    }));
    expectWellFormed(build);
    // app, cache category, first, second + 4 leaves, log category, big.log
    ASSERT_EQ(build.particles.size(), 10u);
    EXPECT_DOUBLE_EQ(build.particles[1].bornAt, 0.18);
    EXPECT_TRUE(build.particles[1].isCategory());
    // Resources in a category are 0.045 apart: 0.40, then 0.445. Categories are 0.085 apart, so
    // the log category at 0.265 is born before the first cache resource although its index is
    // higher.
    EXPECT_DOUBLE_EQ(build.particles[2].bornAt, 0.40);
    EXPECT_NEAR(build.particles[3].bornAt, 0.445, 1e-12);
    const auto* second = build.particles[3].resource();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->enumeratedChildren, 4);
    // Its leaves, largest first; the third one is born at 0.649.
    EXPECT_EQ(build.particles[4].file()->displayName, "f3");
    EXPECT_NEAR(build.particles[6].bornAt, 0.649, 1e-12);
    EXPECT_NEAR(build.particles[8].bornAt, 0.265, 1e-12);
    EXPECT_EQ(std::get<Particle::CategoryPayload>(build.particles[8].kind).kind, Kind::log);
    EXPECT_EQ(build.particles[9].recommend, RadarRecommendation::clean);
}

// Radii grow with the logarithm of the size between a floor and a cap. For leaves each factor of
// 1024 adds 1.6724: 2, 3.6724, 5.3448, up to 7 at a billion bytes. Resources share 4.5232 up to
// 1024 bytes and stop at 18.
TEST(ParticleBuildTest, Radii) {
    struct Case {
        std::int64_t size;
        double resource;
        double leaf;
    };
    for (const Case& c :
         {Case{0, 4.5232, 2}, Case{1, 4.5232, 2}, Case{1024, 4.5232, 3.6724},
          Case{1 << 20, 11.2963, 5.3448}, Case{1'000'000'000, 18, 7}, Case{5'000'000'000, 18, 7}}) {
        EXPECT_NEAR(resourceRadius(c.size), c.resource, 1e-4) << c.size;
        EXPECT_NEAR(leafRadius(c.size), c.leaf, 1e-4) << c.size;
    }
}

TEST(ParticleBuildTest, ChildrenAreTheLargestVisibleEighteen) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    for (int i = 0; i < 30; ++i)
        tree.file("folder/c" + std::to_string(i)).size(100 + i);
    // Far larger than the others, so it would lead the list if dot files were not left out.
    tree.file("folder/.hidden").size(1'000'000);
    const auto children = largestChildren(platform::FileURL(dir / "folder"), 18);
    ASSERT_EQ(children.size(), 18u);
    EXPECT_EQ(children.front().lastPathComponent(), "c29");
    for (const auto& child : children)
        EXPECT_NE(child.lastPathComponent(), ".hidden");
    EXPECT_TRUE(largestChildren(platform::FileURL(dir / "missing"), 18).empty());
    EXPECT_TRUE(largestChildren(platform::FileURL(dir / "folder/c1"), 18).empty());
    EXPECT_EQ(childFileSize(platform::FileURL(dir / "folder/c3")), 103);
    EXPECT_EQ(childFileSize(platform::FileURL(dir / "missing")), 0);
}

TEST(ParticleBuildTest, TheLeafBudgetSpreadsOverTheLargestResources) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    std::vector<AppResource> resources;
    for (int r = 0; r < 60; ++r) {
        for (int c = 0; c < 20; ++c)
            tree.file("r" + std::to_string(r) + "/c" + std::to_string(c)).size(10);
        resources.push_back(resource(dir / ("r" + std::to_string(r)), Kind::cache, 10'000 - r));
    }
    const ParticleBuild build = buildParticleSystem(application(resources));
    expectWellFormed(build);
    std::vector<std::int64_t> leavesPerResource;
    std::int64_t leaves = 0;
    // Leaves directly follow their resource in the list, so a leaf is counted for the last
    // resource seen.
    for (const Particle& p : build.particles) {
        if (const auto* res = p.resource()) {
            // The count of children found stays at 18 of the 20 files, even where few or no leaves
            // are drawn for them.
            EXPECT_EQ(res->enumeratedChildren, 18);
            leavesPerResource.push_back(0);
        } else if (p.file()) {
            ++leavesPerResource.back();
            ++leaves;
        }
    }
    EXPECT_EQ(leaves, kRadarLeafBudget);
    ASSERT_EQ(leavesPerResource.size(), 60u);
    // 200 / 60 is 3 in whole numbers, and 4 more makes 7. Seven for each of the 60 resources would
    // need 420 leaves, far past the budget.
    EXPECT_EQ(leavesPerResource.front(), 7);  // 200 / 60 + 4
    EXPECT_EQ(leavesPerResource.back(), 0);   // the budget ran out before the last
}

TEST(ParticleModel, EqualityAndHashSeeEveryField) {
    Particle p;
    p.id = platform::Uuid::random();
    p.kind = Particle::CategoryPayload{Kind::cache, 10, 1};
    Particle q = p;
    EXPECT_EQ(p, q);
    EXPECT_EQ(std::hash<Particle>{}(p), std::hash<Particle>{}(q));
    q.recommend = RadarRecommendation::clean;
    EXPECT_NE(p, q);
    EXPECT_NE(std::hash<Particle>{}(p), std::hash<Particle>{}(q));
    EXPECT_TRUE(ParticleSystem::empty().particles.empty());
    EXPECT_TRUE(ParticleSystem::empty().links.empty());

    // /a and /b tie at 5 and must keep their input order, which needs a stable sort.
    std::vector<AppResource> equal = {resource("/a", Kind::cache, 5),
                                      resource("/b", Kind::cache, 5),
                                      resource("/c", Kind::cache, 9)};
    sortResourcesBySizeDescending(equal);
    EXPECT_EQ(equal[0].url.path(), "/c");
    EXPECT_EQ(equal[1].url.path(), "/a");
    EXPECT_EQ(equal[2].url.path(), "/b");
}

}  // namespace
}  // namespace brivane
