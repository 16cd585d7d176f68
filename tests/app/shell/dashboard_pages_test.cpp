/*
 * Pins the rules behind the dashboard pages, the pointer tilt, the access banner and the sidebar
 * by calling their functions directly, without building a window. Most tests run a table of inputs
 * and expected results through one function, then check a few single values that the table does
 * not cover.
 */
#include "app/shell/dashboard_pages.h"

#include <gtest/gtest.h>

#include "app/shell/shell_chrome.h"

namespace brivane::shell {
namespace {

using Item = AppSidebarItem;

// Only a smaller position for the new item slides backward; equal positions slide forward. That is
// why Smart Care and Residual Radar, both at 0, slide forward whichever of the two comes first.
TEST(DashboardPager, SlidesForwardUnlessTheNewItemComesEarlierInTheOrder) {
    struct Case {
        Item from;
        Item to;
        PagerDirection direction;
    };
    const Case cases[] = {
        {Item::smartCare, Item::systemJunk, PagerDirection::forward},
        {Item::systemJunk, Item::smartCare, PagerDirection::backward},
        {Item::clutter, Item::performance, PagerDirection::backward},
        {Item::smartCare, Item::smartCare, PagerDirection::forward},
        // Residual Radar is not in the order and counts as position 0, like Smart Care.
        {Item::residualRadar, Item::smartCare, PagerDirection::forward},
        {Item::smartCare, Item::residualRadar, PagerDirection::forward},
        {Item::clutter, Item::residualRadar, PagerDirection::backward},
        {Item::preferences, Item::clutter, PagerDirection::backward},
        {Item::clutter, Item::preferences, PagerDirection::forward},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pagerDirection(c.from, c.to), c.direction)
            << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to);
    }
    EXPECT_EQ(dashboardPagePosition(Item::residualRadar), 0);
    // Position 5 lies after Clutter, as the last two cases of the table need.
    EXPECT_EQ(dashboardPagePosition(Item::preferences), 5);
}

// Smart Care, Residual Radar and Preferences share one landing page, the only one here without a
// matched hero. Clutter is the only item whose text column is 360 wide instead of 260.
TEST(DashboardPages, EachItemHasItsLandingPage) {
    struct Case {
        Item item;
        const char* image;
        const char* title;
        const char* heroID;
        bool matched;
        std::size_t capabilities;
        double columnWidth;
    };
    const Case cases[] = {
        {Item::smartCare, "SmartCare_IntroAppearance", "Smart Care", "performanceHeroIcon", false,
         2, 260},
        {Item::residualRadar, "SmartCare_IntroAppearance", "Smart Care", "performanceHeroIcon",
         false, 2, 260},
        {Item::preferences, "SmartCare_IntroAppearance", "Smart Care", "performanceHeroIcon", false,
         2, 260},
        {Item::systemJunk, "Trash_Can", "Junk Cleanup", "junkHeroIcon", true, 3, 260},
        {Item::performance, "Settings_MaintenanceWindow", "Performance Optimization",
         "performanceHeroIcon", true, 3, 260},
        {Item::applications, "Apps_AppGrid", "Applications", "applicationsHeroIcon", true, 4, 260},
        {Item::clutter, "Clutter_FilesFolder", "Clutter", "clutterHeroIcon", true, 4, 360},
    };
    for (const auto& c : cases) {
        const FeatureDashboardContent content = dashboardContent(c.item);
        EXPECT_EQ(content.imageName, c.image);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.heroNamespaceID, c.heroID);
        EXPECT_EQ(content.usesMatchedHero, c.matched);
        EXPECT_EQ(content.capabilities.size(), c.capabilities);
        EXPECT_EQ(content.textColumnWidth(), c.columnWidth);
        EXPECT_EQ(content.accentColors.size(), 2u);
    }
    EXPECT_EQ(dashboardContent(Item::smartCare).accentColors.back(), accentMagentaColor());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(dashboardContent(Item::clutter).capabilities.back(),
              (DashboardCapability{"arrow.down.app.fill", "Downloads"}));
    EXPECT_EQ(dashboardContent(Item::systemJunk).subtitle,
              "Clean redundant system files for better performance and more free space.");
}

// A factor is twice the pointer's position divided by the side, minus 1, so it runs from -1 at the
// left or top edge to 1 at the right or bottom. For y = 10 on a height of 360 that is 20/360 - 1.
// A side of zero gives 0 instead of a division by zero.
TEST(Parallax, ThePointerTiltsAndSlidesThePictureAwayFromIt) {
    struct Case {
        double x, y, w, h;
        bool hovering;
        ParallaxFactors factors;
    };
    const Case cases[] = {
        {210, 180, 420, 360, true, {0, 0}},  // the centre: at rest
        {420, 180, 420, 360, true, {1, 0}},  // the right edge
        {210, 360, 420, 360, true, {0, 1}},  // the bottom edge
        {0, 0, 420, 360, true, {-1, -1}},
        {420, 360, 420, 360, false, {0, 0}},           // away: at rest, wherever it last was
        {10, 10, 0, 360, true, {0, -1 + 20.0 / 360}},  // no width: no tilt along it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parallaxFactors(c.x, c.y, c.w, c.h, c.hovering), c.factors);
    }
    // A factor of 1 turns the picture by 15 and shifts it by 10. The shift has the opposite sign
    // to the factor on both axes, while the turn is negated only for the vertical factor.
    const ParallaxPose right = parallaxPose({1, 0});
    EXPECT_EQ(right.rotationY, 15);
    EXPECT_EQ(right.offsetX, -10);
    const ParallaxPose bottom = parallaxPose({0, 1});
    EXPECT_EQ(bottom.rotationX, -15);
    EXPECT_EQ(bottom.offsetY, -10);
}

// The four rows are the whole truth table: the banner is hidden only when access is there and
// nothing forces it.
TEST(FullDiskAccessBanner, ShowsWhileAccessIsMissingOrWhenForced) {
    struct Case {
        bool access;
        bool forced;
        bool visible;
    };
    const Case cases[] = {
        {true, false, false}, {true, true, true}, {false, false, true}, {false, true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(fullDiskAccessBannerVisible(c.access, c.forced), c.visible);
    }
    // The switch counts only as a whole argument, so the form with a value after it does not force
    // the banner.
    EXPECT_TRUE(fullDiskAccessBannerForcedBy({"brivane", "--brivane-force-fda-banner"}));
    EXPECT_FALSE(fullDiskAccessBannerForcedBy({"brivane", "--brivane-force-fda-banner=1"}));
    EXPECT_FALSE(fullDiskAccessBannerForcedBy({"brivane"}));
}

TEST(ShellChrome, SidebarEntriesAndTheirAccents) {
    // The tables above use seven sidebar items, so at least two of them are not in this list.
    EXPECT_EQ(std::size(kSidebarListItems), 5u);
    EXPECT_EQ(sidebarSymbol(Item::performance), "bolt.fill");
    // Colours can be asked for by item or by theme. Preferences has none of its own and takes
    // those of Smart Care.
    EXPECT_EQ(sidebarAccentColors(Item::preferences), sidebarAccentColors(ThemeColor::smartCare));
    EXPECT_EQ(sidebarAccentColors(Item::residualRadar).primary, colorFromHex("5EEAD4"));
    EXPECT_EQ(sidebarAccentColors(ThemeColor::performance).secondary, colorFromHex("EF4A16"));
    const PermissionGuideTexts guide = permissionGuideTexts();
    EXPECT_EQ(guide.steps.size(), 3u);
    EXPECT_EQ(guide.recheck, "I Granted Access. Recheck");
    // The argument is the number to show, not an index counted from zero.
    EXPECT_EQ(permissionGuideStepNumber(2), "2");
}

// The width needed is 44 plus the widest text, rounded up to a whole number, and the column takes
// the larger of that and its designed width. A text of 240 needs 284 and widens a column of 260;
// one of 216 needs exactly 260 and changes nothing. Without texts the designed width stays.
TEST(DashboardPages, TheTextColumnWidensOnlyForACapabilityThatWouldNotFit) {
    struct Case {
        const char* name;
        double designed;
        std::vector<double> texts;
        double width;
    };
    const Case cases[] = {
        {"all fit", 260, {120, 180.5, 216}, 260},
        {"no capabilities", 360, {}, 360},
        // 30 for the tile and 14 between: a 221.3 text takes 44 + 222 = 266.
        {"one too wide", 260, {150, 221.3, 200}, 266},
        {"the widest decides", 260, {230, 240}, 284},
        {"exactly fits", 260, {216}, 260},
        {"beside an accessory", 360, {300, 320}, 364},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(dashboardTextColumnWidth(c.designed, c.texts), c.width) << c.name;
    }
}

}  // namespace
}  // namespace brivane::shell
