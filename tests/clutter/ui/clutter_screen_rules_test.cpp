/*
 * Checks the functions that decide what the clutter screens show: which child a page holds, how
 * the review grid, badges and text lines are sized, which scope is marked, and how pictures move
 * over time. Each test calls them directly with tables or single values and compares what they
 * return, so no widget is built and no clock runs. The tests share no state; the scope menu test
 * alone needs surroundings, a home folder of its own.
 */
#include "clutter/ui/clutter_screen_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/temp_dir.h"

namespace brivane::clutter_ui {
namespace {

TEST(ClutterPageRules, TheScreenSwitch) {
    struct Case {
        ClutterScreen screen;
        bool category;
        bool presentation;
        PageChild child;
    };
    // A screen alone does not settle the child: detail also needs a category, and execution a
    // presentation. The last row sets the category on the execution screen, where it must not
    // count in place of the presentation.
    const std::vector<Case> cases = {
        {ClutterScreen::idle, false, false, PageChild::none},
        {ClutterScreen::scanning, false, false, PageChild::scanning},
        {ClutterScreen::review, false, false, PageChild::review},
        {ClutterScreen::detail, true, false, PageChild::manager},
        {ClutterScreen::detail, false, false, PageChild::none},
        {ClutterScreen::execution, false, true, PageChild::cleanup},
        {ClutterScreen::execution, true, false, PageChild::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pageChild(c.screen, c.category, c.presentation), c.child)
            << rawValue(c.screen) << c.category << c.presentation;
    }
    EXPECT_EQ(childEntrance(PageChild::scanning), ChildEntrance::none);
    EXPECT_EQ(childEntrance(PageChild::review), ChildEntrance::fromBottom);
    EXPECT_EQ(childEntrance(PageChild::manager), ChildEntrance::fromTrailing);
    EXPECT_EQ(childEntrance(PageChild::cleanup), ChildEntrance::fromTrailing);
}

TEST(ClutterPageRules, TheReviewGrid) {
    struct Case {
        double w, h, g, k, l, r, similar, bottom;
    };
    // A gap of 16 is taken out in both directions. In the first row 812 - 16 = 796 splits into
    // 276.08, which is 34% of the full 812, and the remaining 519.92; 430 - 16 = 414 splits 48 to
    // 52 into 198.72 and 215.28. The other rows sit at the limits: 2000 gives only 1080, 600 still
    // gives 760, and heights of 300 and 200 both give 340.
    const std::vector<Case> cases = {
        {900, 500, 812, 430, 276.08, 519.92, 198.72, 215.28},
        {2000, 300, 1080, 340, 367.2, 696.8, 155.52, 168.48},
        {600, 200, 760, 340, 258.4, 485.6, 155.52, 168.48},
    };
    for (const auto& c : cases) {
        const ReviewGrid grid = reviewGrid(c.w, c.h);
        EXPECT_DOUBLE_EQ(grid.gridWidth, c.g) << c.w;
        EXPECT_DOUBLE_EQ(grid.gridHeight, c.k) << c.h;
        // Compared with a tolerance because shares such as 0.34 have no exact binary value.
        EXPECT_NEAR(grid.leftWidth, c.l, 1e-9);
        EXPECT_NEAR(grid.rightWidth, c.r, 1e-9);
        EXPECT_NEAR(grid.similarHeight, c.similar, 1e-9);
        EXPECT_NEAR(grid.bottomHeight, c.bottom, 1e-9);
    }
}

TEST(ClutterPageRules, BadgeThumbnailSizes) {
    // Three pixels a point, cut down to a whole number and not below 160: 52 makes 156 and so 160,
    // 53.5 makes 160.5 and so 160, 60.9 makes 182.7 and so 182, not 183.
    const std::vector<std::pair<double, int>> cases = {
        {52, 160}, {54, 162}, {68, 204}, {78, 234}, {84, 252}, {53.5, 160}, {60.9, 182}};
    for (const auto& [size, pixels] : cases)
        EXPECT_EQ(badgeThumbnailPixels(size), pixels) << size;
}

TEST(ClutterPageRules, TheDuplicatesFanTakesThreeAtMost) {
    EXPECT_TRUE(duplicatesFan(0).empty());
    ASSERT_EQ(duplicatesFan(1).size(), 1u);
    EXPECT_EQ(duplicatesFan(1)[0].size, 84);
    const auto pair = duplicatesFan(2);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].rotationDegrees, -6);
    EXPECT_EQ(pair[1].rotationDegrees, 6);
    // Two 68-point badges, 18 points between them.
    EXPECT_EQ(pair[1].dx - pair[0].dx - 68, 18);
    // Three, four and nine items give the same three places; items past the third get no badge.
    for (std::size_t count : {3u, 4u, 9u}) {
        const auto fan = duplicatesFan(count);
        ASSERT_EQ(fan.size(), 3u);
        // List position is not item order: the first item comes last and has a higher layer than
        // the entry at the front. Code that pairs badges with items has to go through itemIndex.
        EXPECT_EQ(fan.back().itemIndex, 0);  // the first item on top
        EXPECT_EQ(fan.back().size, 78);
        EXPECT_EQ(fan[0].dx, -64);
        EXPECT_EQ(fan[1].dy, 14);
    }
    // The arrangement's shadows: the lone badge's, the pair's, and only the top one of three.
    struct Shadow {
        double opacity, radius, offsetY;
        bool operator==(const Shadow&) const = default;
    };
    const auto shadows = [](std::size_t count) {
        std::vector<Shadow> list;
        for (const FanBadge& badge : duplicatesFan(count))
            list.push_back({badge.shadowOpacity, badge.shadowRadius, badge.shadowOffsetY});
        return list;
    };
    EXPECT_EQ(shadows(1), (std::vector<Shadow>{{0.3, 18, 10}}));
    EXPECT_EQ(shadows(2), (std::vector<Shadow>{{0.26, 16, 9}, {0.26, 16, 9}}));
    EXPECT_EQ(shadows(3), (std::vector<Shadow>{{0, 0, 0}, {0, 0, 0}, {0.34, 20, 12}}));
    EXPECT_GT(duplicatesFan(3).back().layer, duplicatesFan(3).front().layer);
}

TEST(ClutterPageRules, TheScopeMenuMarksOnlyTheSelectedScope) {
    brivane::testing::ScopedHome home;
    // Returns every entry's symbol, not just the checked ones. A selected preset shows "checkmark"
    // instead of its own symbol, so one comparison covers both the mark and the symbols left
    // alone.
    const auto checked = [](const std::vector<ScopeMenuEntry>& entries) {
        std::vector<std::string> symbols;
        for (const auto& entry : entries)
            symbols.push_back(entry.symbol);
        return symbols;
    };
    auto entries = scopeMenuEntries(ClutterScanScope::home());
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].title, ClutterScanScope::home().displayName());
    EXPECT_EQ(checked(entries), (std::vector<std::string>{
                                    "checkmark", "arrow.down.circle.fill", "menubar.dock.rectangle",
                                    "doc.fill", "photo.fill", "film.fill", "music.note"}));
    entries = scopeMenuEntries(ClutterScanScope::downloads());
    EXPECT_EQ(entries[0].symbol, "house.fill");
    EXPECT_EQ(entries[1].symbol, "checkmark");
    EXPECT_TRUE(entries[1].isSelected);

    // A folder elsewhere named like a preset: no preset is checked, the label shows
    // that preset's symbol.
    const ClutterScanScope custom{platform::FileURL(home.path() + "/Work/Downloads"), true};
    entries = scopeMenuEntries(custom);
    for (const auto& entry : entries)
        EXPECT_FALSE(entry.isSelected) << entry.title;
    EXPECT_EQ(entries[1].symbol, "arrow.down.circle.fill");
    EXPECT_EQ(custom.symbolName(), "arrow.down.circle.fill");
    EXPECT_EQ(custom.displayName(), "Downloads");
    // The same root, but not recursive, is another scope.
    EXPECT_FALSE(scopeMenuEntries({ClutterScanScope::music().root, false})[6].isSelected);
}

TEST(ClutterPageRules, Motions) {
    using std::numbers::pi;
    // These four points fit 5 * sin(2t): up 5 at pi/4, back through 0 at pi/2, down 5 at 3pi/4.
    EXPECT_NEAR(scanningHeroOffset(0), 0, 1e-12);
    EXPECT_NEAR(scanningHeroOffset(pi / 4), 5, 1e-12);
    EXPECT_NEAR(scanningHeroOffset(3 * pi / 4), -5, 1e-12);
    EXPECT_NEAR(scanningHeroOffset(pi / 2), 0, 1e-12);

    // With false the pose is fixed, so the time passed in must make no difference.
    EXPECT_EQ(cleanupImagePose(false, 12.3), (ImagePose{1.18, -28, 0}));
    const ImagePose atRest = cleanupImagePose(true, 0);
    EXPECT_NEAR(atRest.scale, 0.78, 1e-12);
    EXPECT_NEAR(atRest.dy, 0, 1e-12);
    // The scale is at its highest here, 0.78 + 0.018, but dy follows a slower wave of 1.5t: 6 *
    // sin(0.942) is about 4.85, short of its own peak of 6.
    const ImagePose peak = cleanupImagePose(true, pi / 5);  // 2.5t = pi/2
    EXPECT_NEAR(peak.scale, 0.798, 1e-12);
    EXPECT_NEAR(peak.dy, 6 * std::sin(1.5 * pi / 5), 1e-12);
    EXPECT_EQ(peak.dx, 0);

    EXPECT_EQ(screenSpring().spring, (Spring{0.55, 0.85}));
    EXPECT_EQ(restartSpring().spring, (Spring{0.6, 0.86}));
    EXPECT_EQ(cleanupImageSpring().spring, (Spring{0.7, 0.72}));
    EXPECT_EQ(kPressedOpacity, 0.7);
}

TEST(ClutterPageRules, CategoryGlyphsAndKindSymbols) {
    EXPECT_EQ(categoryGlyph(ClutterManagerCategory::duplicates).symbol, "doc.on.doc.fill");
    EXPECT_EQ(categoryGlyph(ClutterManagerCategory::downloads).tintHex, "FFB347");
    EXPECT_EQ(kindSymbol(ClutterFileKind::download), "shippingbox");
    EXPECT_EQ(kindSymbol(ClutterFileKind::similarImage), "photo");
}

TEST(ClutterPageRules, TheSmallCardsTakeAThirdLineWhereTheyHaveRoom) {
    // Lines of 20 and 17 points, 10 apart: a title of three lines, a subtitle of three.
    const auto height = [](int titleExtra, int subtitleExtra) {
        return (2 + std::min(titleExtra, 1)) * 20.0 + 10 + (2 + std::min(subtitleExtra, 1)) * 17.0;
    };
    struct Case {
        double room;
        CardTextExtraLines extra;
    };
    // The title has first claim: at 120 either line would fit alone and the title gets it. At 103
    // the title's 104 is too tall, so the subtitle's 101 is taken. With 40, less than the plain
    // 84, the answer is still no extra lines.
    for (const Case& c :
         {Case{200, {1, 1}}, Case{121, {1, 1}}, Case{120, {1, 0}}, Case{104, {1, 0}},
          Case{103, {0, 1}}, Case{101, {0, 1}}, Case{100, {0, 0}}, Case{40, {0, 0}}}) {
        EXPECT_EQ(smallCardExtraLines(c.room, height), c.extra) << c.room;
    }
    // A subtitle of five lines takes as many of its three more as the card has room for,
    // rather than being cut with a free line below it.
    const auto longer = [](int titleExtra, int subtitleExtra) {
        // The title's extra line adds no height here, so only the subtitle counts: 84, 101, 118,
        // then 135 with all five lines.
        return 2 * 20.0 + 10 + (2 + std::min(subtitleExtra, 3)) * 17.0 + 0 * titleExtra;
    };
    // A title line that costs nothing is granted once the plain 84 fits, hence {1, 0} at 100. The
    // subtitle then fills what is left: 118 holds exactly two more lines. At 80 even the plain
    // text is too tall and both stay at 0.
    for (const Case& c : {Case{200, {1, 3}}, Case{118, {1, 2}}, Case{101, {1, 1}},
                          Case{100, {1, 0}}, Case{80, {0, 0}}}) {
        EXPECT_EQ(smallCardExtraLines(c.room, longer), c.extra) << c.room;
    }
}

}  // namespace
}  // namespace brivane::clutter_ui
