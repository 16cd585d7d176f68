/*
 * Checks the calculations behind drawing and pointing on the radar canvas: appearance, focus, link
 * and leaf styles, labels, hit testing, pan and zoom, and the end of motion. They are called with
 * fixed times and positions, so no window or running clock is needed. Most expected numbers are
 * written out, which makes these tests the record of the chosen sizes and opacities. The graph
 * from canvasGraph is shared by the focus, label and hit tests, which address its particles by
 * index.
 */
#include "radar/particle_canvas_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "platform/text/list_format.h"
#include "radar/radar_vocabulary.h"

namespace brivane {
namespace {

using Kind = AppResource::Kind;

// A small graph: app 0; categories 1 (cache) and 5 (log); resources 2, 3 under 1 and 6
// under 5; leaves 4 under 3 and 7 under 6.
std::vector<Particle> canvasGraph() {
    // Parents are given as indices into this same list, so the order of the add calls is part of
    // the graph: moving one would renumber the parents and the expectations below. Birth times
    // stay at their default; the hit test sets them where they matter.
    std::vector<Particle> graph;
    const auto add = [&](Particle::Kind kind, std::int64_t depth,
                         std::optional<std::int64_t> parent, double radius) {
        Particle p;
        p.id = platform::Uuid::random();
        p.kind = std::move(kind);
        p.depth = depth;
        p.parentIndex = parent;
        p.visualRadius = radius;
        graph.push_back(p);
    };
    add(Particle::AppPayload{"Tool", "com.example.tool", {}, 10}, 0, std::nullopt, 36);
    add(Particle::CategoryPayload{Kind::cache, 10, 2}, 1, 0, 14);
    add(Particle::ResourcePayload{{}, "a", Kind::cache, 5, false, 0, {}}, 2, 1, 4);
    add(Particle::ResourcePayload{{}, "b", Kind::cache, 5, false, 1, {}}, 2, 1, 10);
    add(Particle::FilePayload{{}, "f", Kind::cache, 5, false, true, {}}, 3, 3, 2);
    add(Particle::CategoryPayload{Kind::log, 3, 1}, 1, 0, 14);
    add(Particle::ResourcePayload{{}, "c", Kind::log, 3, false, 1, {}}, 2, 5, 5);
    add(Particle::FilePayload{{}, "g", Kind::log, 3, false, true, {}}, 3, 6, 5);
    return graph;
}

// Turns the focused ids into indices, because the ids are random in each run.
std::set<std::size_t> focusIndices(const std::vector<Particle>& graph,
                                   const std::optional<platform::Uuid>& selected) {
    const auto focus = computeFocusSet(graph, selected);
    std::set<std::size_t> indices;
    for (std::size_t i = 0; i < graph.size(); ++i) {
        if (focus.contains(graph[i].id))
            indices.insert(i);
    }
    // Catches a focus set holding an id that is not in the graph, which the loop above would pass
    // over.
    EXPECT_EQ(indices.size(), focus.size());
    return indices;
}

TEST(ParticleCanvasMath, AppearEasingAtFrozenAges) {
    EXPECT_EQ(appearProgress(0.9, 1.0), 0);  // unborn
    EXPECT_EQ(appearProgress(1.0, 1.0), 0);  // just born: nothing to draw yet
    // The appearance takes 0.28 s, so an age of 0.14 s is halfway. From 0.28 s on the progress
    // stays at exactly 1.
    EXPECT_NEAR(appearProgress(1.14, 1.0), 0.5, 1e-12);
    EXPECT_NEAR(nodeAppearScale(appearProgress(1.14, 1.0)), 0.775, 1e-12);
    EXPECT_EQ(appearProgress(1.28, 1.0), 1);
    EXPECT_EQ(appearProgress(9, 1.0), 1);
    // A leaf at half appearance is drawn at 0.8 of its size.
    EXPECT_NEAR(leafStyle(4, 0.5, false, false, false).radius, 0.8 * 4, 1e-12);
    EXPECT_NEAR(leafStyle(1, 1, false, false, false).radius, 2, 1e-12);  // at least 2
}

TEST(ParticleCanvasMath, FocusSetsOfResourceLeafAndUnknownID) {
    const auto graph = canvasGraph();
    EXPECT_EQ(focusIndices(graph, std::nullopt), (std::set<std::size_t>{}));
    EXPECT_EQ(focusIndices(graph, platform::Uuid::random()), (std::set<std::size_t>{}));
    // The resource, its category, the application and its leaf; not its sibling.
    EXPECT_EQ(focusIndices(graph, graph[3].id), (std::set<std::size_t>{0, 1, 3, 4}));
    // From leaf 7 the walk goes up through 6 and 5 to the application. The other category's branch
    // stays out.
    EXPECT_EQ(focusIndices(graph, graph[7].id), (std::set<std::size_t>{0, 5, 6, 7}));
    // A category: its resources but not their leaves.
    EXPECT_EQ(focusIndices(graph, graph[1].id), (std::set<std::size_t>{0, 1, 2, 3}));

    // A parent chain that loops ends the walk instead of hanging it.
    auto looped = graph;
    // Makes the application a child of resource 3. From leaf 4 the walk goes 3, 1, 0 and comes
    // back to 3, where it has to stop.
    looped[0].parentIndex = 3;
    EXPECT_EQ(focusIndices(looped, looped[4].id), (std::set<std::size_t>{0, 1, 3, 4}));
}

TEST(ParticleCanvasMath, LinkOpacityAndWidthBySourceDepth) {
    struct Case {
        std::int64_t source, target;
        double progress;
        bool dimmed;
        double opacity, width;
    };
    // Opacity follows the source depth: 0.78, 0.4, 0.2 and 0.16 for depths 0 to 3. It is
    // multiplied by the progress and, when dimmed, by 0.28, so the last case is 0.2 * 0.5 * 0.28 =
    // 0.028. Width also looks at the target: 1 to 3 is drawn at 0.55 where 1 to 2 gets 0.9, with
    // the same opacity.
    for (const Case& c :
         {Case{0, 1, 1, false, 0.78, 1.6}, Case{0, 1, 0.5, false, 0.39, 1.6},
          Case{1, 2, 1, false, 0.4, 0.9}, Case{1, 3, 1, false, 0.4, 0.55},
          Case{2, 3, 1, false, 0.2, 0.55}, Case{3, 4, 1, false, 0.16, 0.9},
          Case{0, 1, 1, true, 0.78 * 0.28, 1.6}, Case{2, 3, 0.5, true, 0.028, 0.55}}) {
        const LinkStyle style = linkStyle(c.source, c.target, c.progress, c.dimmed);
        EXPECT_NEAR(style.opacity, c.opacity, 1e-12) << c.source << "->" << c.target;
        EXPECT_EQ(style.width, c.width) << c.source << "->" << c.target;
    }
}

TEST(ParticleCanvasMath, LeafOpacitiesAndSelectionRing) {
    const LeafStyle rest = leafStyle(2, 1, false, false, false);
    EXPECT_NEAR(rest.coreOpacity, 0.85, 1e-12);
    EXPECT_NEAR(rest.glowOpacity, 0.28, 1e-12);
    EXPECT_NEAR(rest.glowRadius, 4.2, 1e-12);
    EXPECT_FALSE(rest.ring);
    const LeafStyle selected = leafStyle(2, 1, false, false, true);
    EXPECT_NEAR(selected.radius, 3.4, 1e-12);  // 1.7 times larger
    EXPECT_NEAR(selected.glowOpacity, 0.28 * 1.8, 1e-12);
    EXPECT_TRUE(selected.ring);
    const LeafStyle dimmed = leafStyle(2, 0.5, true, false, false);
    // Dimmed and half appeared, the leaf falls from 0.85 to 0.09 in its core and from 0.28 to 0.02
    // in its glow.
    EXPECT_NEAR(dimmed.coreOpacity, 0.09, 1e-12);
    EXPECT_NEAR(dimmed.glowOpacity, 0.02, 1e-12);
}

TEST(ParticleCanvasMath, LabelsAreCutPushedOutAndCentredOnCoincidingEnds) {
    EXPECT_EQ(cutLinkLabel("abcdefghijklmnop"), "abcdefghijklmnop");  // 16
    // The ellipsis counts towards the limit of 16: 17 letters are cut to 15 and the ellipsis. Node
    // captions work the same way with 22.
    EXPECT_EQ(cutLinkLabel("abcdefghijklmnopq"), "abcdefghijklmno\u2026");
    EXPECT_EQ(cutNodeCaption(std::string(22, 'x')), std::string(22, 'x'));
    EXPECT_EQ(cutNodeCaption(std::string(23, 'x')), std::string(21, 'x') + "\u2026");
    // Characters, not bytes.
    EXPECT_EQ(cutLinkLabel("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                           "\u00e9\u00e9\u00e9\u00e9\u00e9"),
              "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
              "\u00e9\u00e9\u00e9");

    const auto graph = canvasGraph();
    const auto resource = edgeLabel(graph[1], graph[2], {0, 0}, {10, 0}, 1);
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->text, "a");
    EXPECT_EQ(resource->fontSize, 9);
    EXPECT_NEAR(resource->opacity, 0.6, 1e-12);
    // The label sits beyond the child, on the line from parent to child. A resource label is
    // pushed out by 22, from 10 to 32; the category label below goes 30 further, from -40 to -70.
    EXPECT_EQ(resource->centre, (RadarVector{32, 0}));
    const auto category = edgeLabel(graph[0], graph[1], {0, 0}, {0, -40}, 0.5);
    ASSERT_TRUE(category);
    EXPECT_EQ(category->text, radarName(Kind::cache));
    EXPECT_NEAR(category->opacity, 0.425, 1e-12);
    EXPECT_EQ(category->centre, (RadarVector{0, -70}));
    // The ends are only about 0.36 apart, too close to give a steady direction, so the label is
    // centred on the child instead of being pushed out.
    const auto coinciding = edgeLabel(graph[1], graph[2], {5, 5}, {5.3, 5.2}, 1);
    ASSERT_TRUE(coinciding);
    EXPECT_EQ(coinciding->centre, (RadarVector{5.3, 5.2}));
    EXPECT_FALSE(edgeLabel(graph[3], graph[4], {0, 0}, {10, 0}, 1));  // into a leaf

    EXPECT_EQ(categoryCaption(Kind::cache, 1234), radarName(Kind::cache) + " \u00b7 1,234");
}

TEST(ParticleCanvasMath, NodeSizesAndScales) {
    const ResourceNodeSizes small = resourceNodeSizes(2);
    // Radius 9 gives a core of twice its size, 18. Doubling radius 2 would give only 4, and the
    // core is 10 instead, so small resources stay visible.
    EXPECT_EQ(small.core, 10);
    EXPECT_EQ(small.glow, 20);
    EXPECT_EQ(small.ring, 24);
    EXPECT_EQ(resourceNodeSizes(9).core, 18);
    struct Case {
        std::int64_t depth;
        double hovered, selected, scale;
    };
    // Hover and selection do not multiply: at depth 2 they give 1.8 and 1.6, and both together
    // 1.8, the larger. At depth 0 selection alone changes nothing.
    for (const Case& c :
         {Case{2, 0, 0, 1}, Case{2, 1, 0, 1.8}, Case{2, 0, 1, 1.6}, Case{2, 1, 1, 1.8},
          Case{1, 1, 1, 1.08}, Case{1, 0, 1, 1.04}, Case{0, 1, 0, 1.04}, Case{0, 0, 1, 1}}) {
        EXPECT_NEAR(nodeScale(c.depth, c.hovered, c.selected), c.scale, 1e-12) << c.depth;
    }
}

TEST(ParticleCanvasMath, HitRadiiAndTheDeepestWins) {
    auto graph = canvasGraph();
    // The circle that reacts to the pointer is wider than the drawn one at each depth, most of all
    // in proportion for small particles: a leaf of radius 2 is hit within 10.
    EXPECT_EQ(hitRadius(graph[0]), 54);
    EXPECT_EQ(hitRadius(graph[1]), 26);
    EXPECT_EQ(hitRadius(graph[2]), 16);  // visual radius 4
    EXPECT_EQ(hitRadius(graph[3]), 25);  // 10
    EXPECT_EQ(hitRadius(graph[4]), 10);  // 2
    EXPECT_EQ(hitRadius(graph[7]), 15);  // 5

    // Everything piled near the middle of a 200 × 100 canvas.
    std::vector<RadarVector> positions(graph.size(), RadarVector{0, 0});
    positions[3] = {4, 0};
    positions[4] = {6, 0};
    positions[7] = {9, 0};
    // The frame points to the graph and the positions, so the changes made to them further down
    // show through it. Its time is 10, and its centre maps layout position (0, 0) to (100, 50).
    CanvasFrame frame{&graph, &positions, 10, {100, 50}};
    // The pointer is at 5 on the x axis of the layout. Leaf 4 and resource 3 are both 1 away, and
    // depth decides; leaf 7 is also in reach but 4 away.
    EXPECT_EQ(hitTestParticle(frame, {105, 50}), graph[4].id);       // leaf over resource
    EXPECT_EQ(hitTestParticle(frame, {108.5, 50}), graph[7].id);     // the nearer leaf
    EXPECT_EQ(hitTestParticle(frame, {100, 50 + 54}), graph[0].id);  // on the circle hits
    // Just past 54 the application is out of reach, and with it everything else.
    EXPECT_EQ(hitTestParticle(frame, {100, 50 + 54.01}), std::nullopt);
    // An unborn leaf cannot be hit; the resource under it is.
    graph[4].bornAt = 11;
    // Both leaves have to be unborn at the frame's time of 10, or the other one would take the
    // hit. Resource 3 then wins over the resources at the centre, being 1 away and not 5.
    graph[7].bornAt = 11;
    EXPECT_EQ(hitTestParticle(frame, {105, 50}), graph[3].id);
    // Before the layout matches the graph nothing is hit.
    positions.pop_back();
    // Seven positions for eight particles: the sizes differ, so even the application right under
    // the pointer gives no hit.
    EXPECT_EQ(hitTestParticle(frame, {100, 50}), std::nullopt);
}

TEST(ParticleCanvasMath, PanZoomAndResetView) {
    CanvasTransform view;
    EXPECT_FALSE(view.resetViewShown());
    // The zoom in effect is the committed value times the one of the running gesture, held between
    // 0.4 and 3: 1 * 5 becomes 3.
    view.zoomLive = 5;
    EXPECT_EQ(view.zoom(), 3.0);
    EXPECT_EQ(zoomPercentText(view.zoom()), "300%");
    EXPECT_TRUE(view.resetViewShown());
    EXPECT_FALSE(view.resetViewPressable());  // nothing committed yet
    // Commits the gesture as its end would. The live factor has to go back to 1 afterwards, or it
    // would be applied a second time on top of the committed zoom.
    view.zoomFinal = clampZoom(view.zoomFinal * view.zoomLive);
    view.zoomLive = 1;
    EXPECT_EQ(view.zoomFinal, 3.0);
    EXPECT_TRUE(view.resetViewPressable());
    EXPECT_EQ(clampZoom(0.1), 0.4);
    EXPECT_EQ(zoomPercentText(0.4), "40%");
    EXPECT_EQ(zoomPercentText(1.5), "150%");

    // Both moves are exactly 5 long, straight and diagonal, and still count as a click. A drag has
    // to be longer.
    EXPECT_FALSE(isPanDrag(5, 0));
    EXPECT_FALSE(isPanDrag(3, 4));
    EXPECT_TRUE(isPanDrag(6, 0));

    // Zoomed to 2, a drag of 100 × 20 moves the content 100 × 20 screen points.
    CanvasTransform zoomed;
    zoomed.zoomFinal = 2;
    const RadarVector centre{500, 300};
    const RadarVector before = zoomed.toScreen({520, 310}, centre);
    // Pan is in screen points and is added after zooming. Added before it, this drag would move
    // the content by 200 and 40.
    zoomed.panFinal = {100, 20};
    const RadarVector after = zoomed.toScreen({520, 310}, centre);
    EXPECT_NEAR(after.x - before.x, 100, 1e-12);
    EXPECT_NEAR(after.y - before.y, 20, 1e-12);
    const RadarVector back = zoomed.toContent(after, centre);
    EXPECT_NEAR(back.x, 520, 1e-9);
    EXPECT_NEAR(back.y, 310, 1e-9);

    // A reset in the middle of a drag looks only at the committed values.
    zoomed.panLive = {30, 0};
    // Only the committed pan and zoom are cleared. The live 30 belongs to a drag still going on,
    // so the offset stays at 30 and the reset control stays shown.
    zoomed.resetPanAndZoom();
    EXPECT_FALSE(zoomed.isViewTransformed());
    EXPECT_TRUE(zoomed.resetViewShown());
    EXPECT_EQ(zoomed.panOffset(), (RadarVector{30, 0}));
}

TEST(ParticleCanvasMath, WheelDeltasPassUnscaled) {
    EXPECT_EQ(wheelPanDelta({-3, 5}, {0, 0}), (RadarVector{-3, 5}));
    // The second delta is used only when the first is zero, and is divided by 8: -24 becomes -3
    // and 40 becomes 5. In the next case it would give (-30, 50) and is ignored.
    EXPECT_EQ(wheelPanDelta({0, 0}, {-24, 40}), (RadarVector{-3, 5}));
    EXPECT_EQ(wheelPanDelta({-3, 5}, {-240, 400}), (RadarVector{-3, 5}));
}

TEST(ParticleCanvasMath, RingsAndSpinner) {
    // 1.3 t = π/2: ring 0 at its widest; half a period later at its narrowest.
    const double t = std::numbers::pi / 2 / 1.3;
    EXPECT_NEAR(pulseRingScale(0, t), 1.045, 1e-12);
    EXPECT_NEAR(pulseRingScale(0, t + std::numbers::pi / 1.3), 0.955, 1e-12);
    // The scale depends on ring and time alone, so the same arguments give the same value.
    EXPECT_EQ(pulseRingScale(2, 7.5), pulseRingScale(2, 7.5));
    EXPECT_EQ(pulseRingDiameter(2), 360);
    EXPECT_NEAR(pulseRingOpacity(1), 0.43, 1e-12);
    EXPECT_NEAR(spinnerDegrees(1), 90, 1e-12);
    // At 90 degrees a second, 4.5 s make 405 degrees, which wrap to 45.
    EXPECT_NEAR(spinnerDegrees(4.5), 45, 1e-9);  // a full turn every 4 s
}

TEST(ParticleCanvasMath, SettlesOnlyWhenEverythingIsShownAndStill) {
    MotionState state;
    state.bornAt = {0, 0.18};
    state.velocities = {{0, 0}, {0.01, 0}};
    // The category is born at 0.18 and needs 0.28 s to appear. At 0.4 its age is 0.22, so it is
    // not done; at 0.5 it is 0.32, and a speed of 0.01 counts as still. A speed of 0.5 does not,
    // however late it is.
    EXPECT_FALSE(isLayoutSettled(state, 0.4));  // the category still fades in
    EXPECT_TRUE(isLayoutSettled(state, 0.5));
    state.velocities[1] = {0.5, 0};
    EXPECT_FALSE(isLayoutSettled(state, 5));
}

TEST(RadarVocabularySymbols, EveryKindHasItsOwnSymbol) {
    std::set<std::string> symbols;
    // Counts through the enumeration up to other, so a kind placed after other would not be
    // checked.
    for (int k = 0; k <= static_cast<int>(Kind::other); ++k) {
        const std::string symbol = radarSymbolName(static_cast<Kind>(k));
        EXPECT_FALSE(symbol.empty());
        symbols.insert(symbol);
    }
    // The set drops duplicates, so 24 means that no two kinds share a symbol. A new kind changes
    // this number.
    EXPECT_EQ(symbols.size(), 24u);
    EXPECT_EQ(radarSymbolName(Kind::loginItem), "person.crop.circle.badge.checkmark");
    EXPECT_EQ(radarSymbolName(Kind::other), "questionmark.app");
}

TEST(RadarReviewSummaryLine, WithoutANameAndWithGrouping) {
    // Without a name the separator is still written, so the line begins with a space and the dot.
    EXPECT_TRUE(radarReviewSummary(std::nullopt, 3, 2, 0).starts_with(" \u00b7 Categories: 3"));
    const std::string line = radarReviewSummary("Tool", 3, 1234, 4096);
    EXPECT_TRUE(
        line.starts_with("Tool \u00b7 Categories: 3 \u00b7 Related resources: 1,234 \u00b7 Total "))
        << line;
    EXPECT_EQ(platform::localizedDecimal(1234567), "1,234,567");
    EXPECT_EQ(platform::localizedDecimal(999), "999");
    // The minus sign is not counted as a digit when the groups of three are formed.
    EXPECT_EQ(platform::localizedDecimal(-1000), "-1,000");
}

}  // namespace
}  // namespace brivane
