/*
 * Checks where the router starts, how it returns to Smart Care, and which titles and themes belong
 * to each sidebar item. The router tests condense its four properties into a Snapshot, so one
 * comparison covers them together, and the return test also records the change notices in order.
 * The sidebar test needs no router and works from a table.
 */
#include "app/core/app_router.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brivane {
namespace {

// The router only holds the module and never looks inside, so a stand-in pointer serves.
std::shared_ptr<AnyScannerModule> someModule() {
    // The static integer supplies an address that stays valid for the whole run. The result shares
    // ownership with a pointer whose deleter does nothing, so releasing it never runs a module
    // destructor on the integer. It must not be dereferenced as a module.
    static int standIn = 0;
    return {std::shared_ptr<int>(&standIn, [](int*) {}),
            reinterpret_cast<AnyScannerModule*>(&standIn)};
}

struct Snapshot {
    AppState state;
    ThemeColor theme;
    AppSidebarItem item;
    bool hasDetail;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const AppRouter& router) {
    return {router.currentState(), router.currentTheme(), router.selectedSidebarItem(),
            router.detailModule() != nullptr};
}

TEST(AppRouter, StartsOnTheSmartCareDashboardOrTheClutterOneForTheScreenshot) {
    EXPECT_EQ(
        snapshot(AppRouter(std::vector<std::string>{"brivane"})),
        (Snapshot{AppState::dashboard, ThemeColor::smartCare, AppSidebarItem::smartCare, false}));
    EXPECT_EQ(snapshot(AppRouter({"brivane", "--brivane-website-screenshot-clutter"})),
              (Snapshot{AppState::dashboard, ThemeColor::clutter, AppSidebarItem::clutter, false}));
    // Only the whole argument counts.
    EXPECT_EQ(AppRouter({"brivane", "--brivane-website-screenshot-clutter=1"}).currentTheme(),
              ThemeColor::smartCare);
    EXPECT_EQ(AppRouter({"brivane", "--brivane-website-screenshot"}).currentTheme(),
              ThemeColor::smartCare);
}

TEST(AppRouter, ReturnsToSmartCareByTheScannerState) {
    for (bool idle : {true, false}) {
        AppRouter router(std::vector<std::string>{});
        // All four properties are first moved away from their targets; otherwise a return that
        // forgot one of them would still match the snapshot.
        router.setCurrentState(AppState::junkCleanup);
        router.setCurrentTheme(ThemeColor::systemJunk);
        router.setSelectedSidebarItem(AppSidebarItem::systemJunk);
        router.setDetailModule(someModule());
        std::vector<AppRouter::Property> changes;
        auto connection =
            router.changed.connect([&](AppRouter::Property p) { changes.push_back(p); });

        // The argument alone decides the state: true leads to the dashboard, false to the scanning
        // screen. Theme, sidebar item and detail end the same either way.
        router.returnToSmartCare(idle);

        EXPECT_EQ(snapshot(router),
                  (Snapshot{idle ? AppState::dashboard : AppState::scanning, ThemeColor::smartCare,
                            AppSidebarItem::smartCare, false}));
        // Comparing the whole list fixes the order, with the state last, and rejects a missing or
        // repeated notice.
        EXPECT_EQ(changes,
                  (std::vector<AppRouter::Property>{
                      AppRouter::Property::detailModule, AppRouter::Property::selectedSidebarItem,
                      AppRouter::Property::currentTheme, AppRouter::Property::currentState}));
        connection.disconnect();
    }
}

TEST(AppSidebarItem, LabelsTitlesAndThemes) {
    const struct {
        AppSidebarItem item;
        const char* label;
        const char* topBar;
        std::optional<ThemeColor> theme;
    } rows[] = {
        {AppSidebarItem::smartCare, "Smart Care", "Smart Care", ThemeColor::smartCare},
        {AppSidebarItem::systemJunk, "System Junk", "Junk Cleanup", ThemeColor::systemJunk},
        {AppSidebarItem::performance, "Performance", "Performance Optimization",
         ThemeColor::performance},
        {AppSidebarItem::applications, "Applications", "Applications", ThemeColor::applications},
        {AppSidebarItem::clutter, "Clutter", "Clutter", ThemeColor::clutter},
        {AppSidebarItem::residualRadar, "Residual Radar", "Residual Radar", ThemeColor::radar},
        {AppSidebarItem::preferences, "Preferences", "Preferences", std::nullopt},
    };
    // Ties the table to the full list of items, so a newly added item fails here until it gets a
    // row.
    ASSERT_EQ(std::size(rows), std::size(kAllSidebarItems));
    for (const auto& row : rows) {
        EXPECT_EQ(navigationTitle(row.item), row.label);
        EXPECT_EQ(title(row.item), row.label);
        EXPECT_EQ(topBarTitle(row.item), row.topBar);
        EXPECT_EQ(theme(row.item), row.theme);
    }
}

}  // namespace
}  // namespace brivane
