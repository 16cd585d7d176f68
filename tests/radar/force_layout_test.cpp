/*
 * Checks the force simulation that places particles on the radar, first as plain functions and
 * then inside RadarMotionEngine. A test builds a particle list, derives its links, prebakes a
 * MotionState with a seeded generator and steps it at times it chooses itself, so each run is
 * repeatable. Exact comparisons are deliberate: equal seeds, thread counts and lane widths must
 * lead to equal states. The engine tests put the same graph behind a clock that moves only when
 * the test adds to it.
 */
#include "radar/force_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "radar/radar_motion_engine.h"

namespace brivane {
namespace {

// The kind is the same at every depth; the tests tell particles apart by depth, parent, birth time
// and radius. Ids are random, so nothing here may depend on their values.
Particle particle(std::int64_t depth, std::optional<std::int64_t> parent, double bornAt,
                  double radius) {
    Particle p;
    p.id = platform::Uuid::random();
    p.kind = Particle::CategoryPayload{};
    p.depth = depth;
    p.parentIndex = parent;
    p.bornAt = bornAt;
    p.visualRadius = radius;
    return p;
}

// Indices matter to the tests below: 0 is the application, 1 and 4 are categories under it, 2 is a
// resource under 1 and 3 is a leaf under 2. The last birth is the leaf's, at 0.56 s.
std::vector<Particle> smallGraph() {
    return {particle(0, std::nullopt, 0, 36), particle(1, 0, 0.18, 14), particle(2, 1, 0.40, 6),
            particle(3, 2, 0.56, 3), particle(1, 0, 0.265, 14)};
}

// Makes one link from parent to child for each particle after the first. Particle 0 is the root
// and is skipped; every other one must have a parent, because the optional is read without a
// check.
std::vector<ParticleSystem::Link> linksOf(const std::vector<Particle>& particles) {
    std::vector<ParticleSystem::Link> links;
    for (std::size_t i = 1; i < particles.size(); ++i)
        links.push_back({*particles[i].parentIndex, static_cast<std::int64_t>(i)});
    return links;
}

TEST(ForceLayout, PrebakeScalesRingsAndJittersAroundParents) {
    struct Case {
        double w, h, scale;
    };
    // The scale is the shorter side over 760, held between 0.6 and 1. 1000 by 640 gives 640 / 760,
    // about 0.842; 300 by 300 would give 0.39 and is raised to 0.6; 4000 by 3000 would give 3.9
    // and is cut to 1.
    for (const Case& c : {Case{1000, 640, 640.0 / 760}, Case{456, 900, 0.6}, Case{300, 300, 0.6},
                          Case{760, 2000, 1}, Case{4000, 3000, 1}}) {
        EXPECT_NEAR(radarLayoutScale(c.w, c.h), c.scale, 1e-12);
    }
    std::mt19937 random(7);
    const auto particles = smallGraph();
    const MotionState state = prebakeMotionState(particles, linksOf(particles), 1000, 640, random);
    // These are rings of 140, 250 and 360 for depths 1 to 3, times the scale of 640 / 760: 140 *
    // 0.8421 = 117.89.
    EXPECT_NEAR(state.targetRadius[1], 117.89, 0.01);
    EXPECT_NEAR(state.targetRadius[2], 210.53, 0.01);
    EXPECT_NEAR(state.targetRadius[3], 303.16, 0.01);
    EXPECT_EQ(state.positions[0], (RadarVector{0, 0}));
    EXPECT_EQ(state.fixedSet, (std::set<std::int64_t>{0}));
    EXPECT_EQ(state.alpha, 1.0);
    for (std::size_t i = 1; i < particles.size(); ++i) {
        const RadarVector& parent =
            state.positions[static_cast<std::size_t>(*particles[i].parentIndex)];
        // The jitter is measured from the parent's own jittered position, not from the centre, so
        // a leaf at depth 3 may lie up to 1.8 from the origin on an axis.
        EXPECT_LE(std::abs(state.positions[i].x - parent.x), 0.6);
        EXPECT_LE(std::abs(state.positions[i].y - parent.y), 0.6);
        EXPECT_DOUBLE_EQ(state.nodeRadius[i], particles[i].visualRadius + 1.6);
    }
    // One seed, one layout.
    std::mt19937 again(7);
    // Needs a fresh generator, as the first call has already drawn numbers from the other one.
    EXPECT_EQ(prebakeMotionState(particles, linksOf(particles), 1000, 640, again), state);
}

TEST(ForceLayout, AnEmptyStateStaysAsItIs) {
    MotionState state;
    state.alpha = 0.5;
    // With no particles the step must return before it cools alpha.
    stepSimulation(state, 3);
    EXPECT_EQ(state.alpha, 0.5);
    std::mt19937 random(1);
    const MotionState empty = prebakeMotionState({}, {}, 1000, 640, random);
    EXPECT_TRUE(empty.positions.empty());
    EXPECT_EQ(empty.alpha, 1.0);
}

TEST(ForceLayout, AtTimeZeroOnlyTheApplicationIsActive) {
    std::mt19937 random(3);
    const auto particles = smallGraph();
    MotionState state = prebakeMotionState(particles, linksOf(particles), 1000, 640, random);
    stepSimulation(state, 0);
    for (std::size_t i = 1; i < particles.size(); ++i) {
        // Exact zeros, although prebaking left a jitter of up to 0.6: the step puts nodes that are
        // not yet born right on the centre and gives them no velocity.
        EXPECT_EQ(state.positions[i], (RadarVector{0, 0})) << i;
        EXPECT_EQ(state.velocities[i], (RadarVector{0, 0})) << i;
    }
    // From 1 s on every particle is born and pulls or pushes, yet the application has to stay
    // pinned at the origin.
    for (int s = 0; s < 100; ++s)
        stepSimulation(state, 1.0 + s / 60.0);
    EXPECT_EQ(state.positions[0], (RadarVector{0, 0}));
    EXPECT_EQ(state.velocities[0], (RadarVector{0, 0}));
}

TEST(ForceLayout, ANewbornCategoryLandsAtTheApplicationsEdge) {
    const std::vector<Particle> particles = {particle(0, std::nullopt, 0, 36),
                                             particle(1, 0, 0.18, 14)};
    std::mt19937 random(5);
    MotionState state = prebakeMotionState(particles, linksOf(particles), 1000, 640, random);
    // Puts the category exactly on the application, so the two positions give no direction in
    // which to part them.
    state.positions[1] = {0, 0};
    stepSimulation(state, 0.18);
    const RadarVector p = state.positions[1];
    // The distance is the sum of both node radii, each 1.6 larger than the visual radius: 37.6 +
    // 15.6 = 53.2.
    EXPECT_NEAR(std::hypot(p.x, p.y), 53.2, 1e-9);
    // The angle is 12 times 0.18, or 2.16 radians. The remainder folds it into the range that
    // atan2 returns, which would matter for a later birth time.
    EXPECT_NEAR(std::atan2(p.y, p.x), std::remainder(12 * 0.18, 2 * M_PI), 1e-9);
}

TEST(ForceLayout, AStepMovesAtMostTwelvePoints) {
    const std::vector<Particle> particles = {particle(0, std::nullopt, 0, 36),
                                             particle(1, 0, 0, 1)};
    std::mt19937 random(5);
    MotionState state = prebakeMotionState(particles, linksOf(particles), 1000, 640, random);
    state.positions[1] = {500, 0};
    // Far outside its ring and already moving inwards at 100, the node would travel well beyond 12
    // in one step. The cap shortens the velocity and keeps its direction, so x goes from 500 to
    // 488.
    state.velocities[1] = {-100, 0};
    stepSimulation(state, 1);
    EXPECT_NEAR(state.positions[1].x, 488, 1e-9);
    EXPECT_NEAR(std::hypot(state.velocities[1].x, state.velocities[1].y), 12, 1e-9);
}

TEST(ForceLayout, AlphaAfterSixHundredStepsWithAFixedSeed) {
    std::mt19937 random(42);
    const auto particles = smallGraph();
    MotionState state = prebakeMotionState(particles, linksOf(particles), 1000, 640, random);
    // The twin is stepped in turn with the first state. Anything the simulation remembered between
    // calls outside MotionState would make the two drift apart.
    MotionState twin = state;
    for (int s = 0; s < 600; ++s) {
        stepSimulation(state, s / 60.0);
        stepSimulation(twin, s / 60.0);
    }
    // Prebaking starts alpha at 1, and this pins how far 600 steps cool it. A change to the
    // cooling shows here even if the layout still looks right.
    EXPECT_NEAR(state.alpha, 0.1012, 1e-4);
    EXPECT_EQ(state, twin);
    for (const RadarVector& p : state.positions) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

// An application, 12 categories, resources under them and leaves under the first resources.
std::vector<Particle> wideGraph(std::size_t count) {
    // For a count of 450, indices 1 to 12 are categories, 13 to 393 resources and 394 to 449
    // leaves. Leaves take parents 13 to 52, so the count must be large enough for those to be
    // resources, as it is for 450, 501 and 2000.
    std::vector<Particle> out = {particle(0, std::nullopt, 0, 36)};
    for (std::size_t i = 1; i < count; ++i) {
        const auto index = static_cast<std::int64_t>(i);
        const double born = 0.002 * static_cast<double>(i);
        if (i <= 12)
            out.push_back(particle(1, 0, born, 14));
        else if (i < count - count / 8)
            out.push_back(particle(2, 1 + index % 12, born, 4 + static_cast<double>(i % 9)));
        else
            out.push_back(particle(3, 13 + index % 40, born, 2));
    }
    return out;
}

// Only the charge acts: no links, no ring, no reach, nothing fixed, everyone born.
TEST(ForceLayout, TheChargeIsEveryPairsPushOverTheSquaredDistance) {
    constexpr std::size_t kNodes = 301;  // several tiles, the last one ragged
    std::mt19937 random(4);
    std::uniform_real_distribution<double> place(-400, 400);
    std::uniform_real_distribution<double> mass(0.25, 6);
    MotionState state;
    // The state is filled by hand instead of prebaked, so the vectors must all get one entry per
    // node. Zero strength, zero radius and no parent switch off the other forces.
    for (std::size_t i = 0; i < kNodes; ++i) {
        state.positions.push_back({place(random), place(random)});
        state.velocities.push_back({});
        state.targetRadius.push_back(0);
        state.radialStrength.push_back(0);
        state.nodeMass.push_back(mass(random));
        state.nodeRadius.push_back(0);
        state.parentIdx.push_back(std::nullopt);
        state.bornAt.push_back(0);
    }
    state.positions[7] = state.positions[8];  // a pair at no distance pushes nothing
    // A small alpha keeps the velocities under the cap, which would otherwise hide the sum being
    // checked. The ASSERT_LT below confirms it for each node.
    state.alpha = 0.002;
    // The expected sum needs the positions and the alpha from before the step, which overwrites
    // both.
    const MotionState before = state;
    stepSimulation(state, 1);
    for (std::size_t a = 0; a < kNodes; ++a) {
        RadarVector sum;
        for (std::size_t k = 0; k < kNodes; ++k) {
            const double ux = before.positions[k].x - before.positions[a].x;
            const double uy = before.positions[k].y - before.positions[a].y;
            // The floor of 0.5 keeps near pairs from dividing by almost nothing. For a node with
            // itself, or for the coinciding pair, ux and uy are 0, so the term vanishes without a
            // special case.
            const double d2 = std::max(0.5, ux * ux + uy * uy);
            // The minus sign makes it a push, since ux and uy point from a towards k. Two masses
            // of 1 at a distance of 10 give -36 / 100 * 0.002 = -0.00072.
            const double f = -36.0 * before.nodeMass[a] * before.nodeMass[k] / d2 * before.alpha;
            sum.x += f * ux / std::sqrt(d2);
            sum.y += f * uy / std::sqrt(d2);
        }
        // The step keeps 0.55 of the velocity, and none here reaches the 12 point cap.
        ASSERT_LT(std::hypot(sum.x, sum.y) * 0.55, 12) << a;
        EXPECT_NEAR(state.velocities[a].x, 0.55 * sum.x, 1e-12 * (1 + std::abs(sum.x))) << a;
        EXPECT_NEAR(state.velocities[a].y, 0.55 * sum.y, 1e-12 * (1 + std::abs(sum.y))) << a;
    }
}

TEST(ForceLayout, EveryWayOfSummingTheChargeGivesTheSameBits) {
    struct Case {
        const char* name;
        std::size_t particles;
        bool unevenMasses;  // masses whose products depend on the order
    };
    struct Way {
        ChargeThreads threads;
        ChargeLanes lanes;
    };
    // Each against the plain lanes on one thread.
    const Way ways[] = {{ChargeThreads::serial, ChargeLanes::sse2},
                        {ChargeThreads::serial, ChargeLanes::avx512},
                        {ChargeThreads::parallel, ChargeLanes::sse2},
                        {ChargeThreads::parallel, ChargeLanes::widest}};
    for (const Case& c : {Case{"some hundreds", 450, false}, Case{"two thousand", 2000, false},
                          Case{"uneven masses", 501, true}}) {
        std::mt19937 random(21);
        const auto particles = wideGraph(c.particles);
        MotionState start = prebakeMotionState(particles, linksOf(particles), 1320, 820, random);
        // Masses are replaced after prebaking and before any run, so all ways start from the same
        // uneven values. A sum taken in another order would round differently.
        if (c.unevenMasses) {
            std::uniform_real_distribution<double> mass(0.2, 7);
            for (double& m : start.nodeMass)
                m = mass(random);
        }
        // Births along the way change which nodes take part.
        const auto run = [&start](Way way) {
            MotionState state = start;
            // The steps go from 0 to about 2.97 s and births are 0.002 s apart. With 450 particles
            // all are born by 0.9 s; with 2000, those from index 1484 on are still waiting at the
            // end, so the number of active nodes keeps changing.
            for (int s = 0; s < 90; ++s)
                stepSimulation(state, s / 30.0, way.threads, way.lanes);
            return state;
        };
        const MotionState reference = run({ChargeThreads::serial, ChargeLanes::portable});
        EXPECT_NE(reference.positions[c.particles - 1], (RadarVector{0, 0})) << c.name;
        for (const Way& way : ways) {
            // Lanes that this processor lacks are skipped, so how many ways get compared depends
            // on the machine.
            if (chargeLanesAvailable(way.lanes)) {
                // Compares whole states for exact equality after 90 steps, since a difference in
                // the last bit of one step would feed into the next ones.
                EXPECT_EQ(run(way), reference)
                    << c.name << " lanes " << static_cast<int>(way.lanes);
            }
        }
    }
}

TEST(ForceLayout, RemapKeepsTheRemainingParticlesLayout) {
    std::mt19937 random(9);
    const auto particles = smallGraph();
    MotionState state = prebakeMotionState(particles, linksOf(particles), 1000, 640, random);
    for (int s = 0; s < 60; ++s)
        stepSimulation(state, 1 + s / 60.0);
    // Particles 2 and 3 (a resource and its leaf) go.
    const std::vector<std::int64_t> kept = {0, 1, 4};
    // Links use the new numbering, in which a particle's index is its place in kept: old particle
    // 4 becomes 2.
    const std::vector<ParticleSystem::Link> links = {{0, 1}, {0, 2}};
    const MotionState mapped = remapMotionState(state, kept, links);
    ASSERT_EQ(mapped.positions.size(), 3u);
    EXPECT_EQ(mapped.positions[2], state.positions[4]);
    EXPECT_EQ(mapped.parentIdx[2], std::optional<std::int64_t>(0));
    EXPECT_EQ(mapped.fixedSet, (std::set<std::int64_t>{0}));
    EXPECT_EQ(mapped.links.size(), 2u);
    // Index 9 does not exist among the five particles. The result is then an empty state, not one
    // with the valid part.
    EXPECT_TRUE(remapMotionState(state, {0, 9}, {}).positions.empty());
}

// ---- The engine on a clock the test moves.

struct EngineFixture : ::testing::Test {
    // Members are built in the order they are declared, and that order is needed: links reads
    // particles, and start reads both. The clock starts at 100 and not at 0, so elapsed time that
    // is not counted from the install would show.
    double now = 100.0;
    RadarMotionEngine engine{[this] { return now; }};
    std::vector<Particle> particles = smallGraph();
    std::vector<ParticleSystem::Link> links = linksOf(particles);
    MotionState start = [this] {
        std::mt19937 random(11);
        return prebakeMotionState(particles, links, 1000, 640, random);
    }();
};

TEST_F(EngineFixture, TicksStepAtMostOncePerSixtiethOfASecond) {
    EXPECT_FALSE(engine.isReady);
    engine.tick();
    EXPECT_EQ(engine.tickCount, 0);
    engine.install(particles, links, start);
    EXPECT_TRUE(engine.isReady);
    EXPECT_EQ(engine.positions, start.positions);
    // A whole second passes before one tick. It makes a single step at the elapsed time and does
    // not catch up on the sixty it could have made.
    now += 1.0;
    engine.tick();
    EXPECT_EQ(engine.tickCount, 1);
    EXPECT_DOUBLE_EQ(engine.elapsedSeconds, 1.0);
    const auto positions = engine.positions;
    // 10 ms is less than a sixtieth of a second, so the tick leaves positions and elapsed time
    // alone. With the next 16.7 ms the gap since the last step is 26.7 ms and a step is made.
    now += 0.010;
    engine.tick();
    EXPECT_EQ(engine.tickCount, 1);
    EXPECT_EQ(engine.positions, positions);
    EXPECT_DOUBLE_EQ(engine.elapsedSeconds, 1.0);
    now += 1.0 / 60.0;
    engine.tick();
    EXPECT_EQ(engine.tickCount, 2);
}

TEST_F(EngineFixture, TheSameGraphIsNotReinstalled) {
    engine.install(particles, links, start);
    const double epoch = engine.installEpoch;
    now += 5;
    engine.tick();
    auto other = particles;
    other[1].visualRadius = 99;  // same counts, other content: still the same graph
    engine.install(other, links, start);
    EXPECT_EQ(engine.installEpoch, epoch);
    EXPECT_EQ(engine.tickCount, 1);

    // An empty graph clears the engine, and ticks do nothing after it. Installing the earlier
    // graph again then counts as new, with its epoch at the current time of 106.
    engine.install({}, {}, MotionState{});
    EXPECT_FALSE(engine.isReady);
    EXPECT_TRUE(engine.positions.empty());
    const std::int64_t ticks = engine.tickCount;
    now += 1;
    engine.tick();
    EXPECT_EQ(engine.tickCount, ticks);
    engine.install(particles, links, start);
    EXPECT_EQ(engine.elapsedSeconds, 0);
    EXPECT_EQ(engine.installEpoch, now);
}

TEST_F(EngineFixture, RemapCarriesTheRunningLayoutOver) {
    engine.install(particles, links, start);
    // Half a second of ticks takes the run past 0.265 s, the birth of particle 4, so the position
    // kept below belongs to a node already in motion.
    for (int s = 1; s <= 30; ++s) {
        now += 1.0 / 60.0;
        engine.tick();
    }
    const RadarVector kept = engine.positions[4];
    const std::vector<Particle> remaining = {particles[0], particles[1], particles[4]};
    const std::vector<ParticleSystem::Link> remainingLinks = {{0, 1}, {0, 2}};
    engine.remap({0, 1, 4}, remaining, remainingLinks);
    ASSERT_EQ(engine.positions.size(), 3u);
    EXPECT_EQ(engine.positions[2], kept);
    const double epoch = engine.installEpoch;
    // The empty MotionState would wipe the layout if it were taken. Remapping must have recorded
    // the smaller graph as the current one, so this install is ignored and the three positions
    // survive the next tick.
    engine.install(remaining, remainingLinks, MotionState{});
    EXPECT_EQ(engine.installEpoch, epoch);  // not restarted
    now += 1.0 / 60.0;
    engine.tick();
    EXPECT_EQ(engine.positions.size(), 3u);
}

}  // namespace
}  // namespace brivane
