/*
 * Holds where the window is: the app state, the theme, the selected sidebar item and the open
 * detail module, along with the titles and theme that belong to a sidebar item. Each setter stores
 * its value first and then sends the matching property through `changed`, so a listener that reads
 * the router back finds the new value. The setters are independent: selecting an item does not
 * change the theme or the state, so a caller moving to another page sets each one it needs.
 */
#include "app/core/app_router.h"

#include "app/core/launch_options.h"
#include "platform/core/process_arguments.h"
#include "platform/text/localization.h"

namespace brivane {

std::string navigationTitle(AppSidebarItem item) {
    switch (item) {
        case AppSidebarItem::smartCare:
            return platform::L("app.navigation.smart_care", "Smart Care");
        case AppSidebarItem::systemJunk:
            return platform::L("app.navigation.system_junk", "System Junk");
        case AppSidebarItem::performance:
            return platform::L("app.navigation.performance", "Performance");
        case AppSidebarItem::applications:
            return platform::L("common.applications", "Applications");
        case AppSidebarItem::clutter:
            return platform::L("app.navigation.clutter", "Clutter");
        case AppSidebarItem::residualRadar:
            return platform::L("app.navigation.residual_radar", "Residual Radar");
        case AppSidebarItem::preferences:
            return platform::L("common.preferences", "Preferences");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new item lacks a title.
    return {};
}

// Only items whose top bar wording has its own key are listed; the rest fall back to the
// navigation title. System Junk becomes "Junk Cleanup" here, while Clutter stays "Clutter".
std::string topBarTitle(AppSidebarItem item) {
    switch (item) {
        case AppSidebarItem::smartCare:
            return platform::L("app.top_bar.smart_care", "Smart Care");
        case AppSidebarItem::systemJunk:
            return platform::L("app.top_bar.junk_cleanup", "Junk Cleanup");
        case AppSidebarItem::performance:
            return platform::L("app.top_bar.performance", "Performance Optimization");
        default:
            return navigationTitle(item);
    }
}

std::optional<ThemeColor> theme(AppSidebarItem item) {
    switch (item) {
        case AppSidebarItem::smartCare:
            return ThemeColor::smartCare;
        case AppSidebarItem::systemJunk:
            return ThemeColor::systemJunk;
        case AppSidebarItem::performance:
            return ThemeColor::performance;
        case AppSidebarItem::applications:
            return ThemeColor::applications;
        case AppSidebarItem::clutter:
            return ThemeColor::clutter;
        case AppSidebarItem::residualRadar:
            return ThemeColor::radar;
        case AppSidebarItem::preferences:
            // Preferences has no theme of its own, so callers must handle an empty result.
            return std::nullopt;
    }
    return std::nullopt;
}

AppRouter::AppRouter() : AppRouter(platform::processArguments()) {}

AppRouter::AppRouter(const std::vector<std::string>& arguments) {
    if (hasLaunchOption(arguments, kWebsiteScreenshotClutterOption)) {
        setCurrentTheme(ThemeColor::clutter);
        setSelectedSidebarItem(AppSidebarItem::clutter);
    }
}

// Sends even when the state is unchanged, as the other setters do.
void AppRouter::setCurrentState(AppState state) {
    currentState_ = state;
    changed.send(Property::currentState);
}

void AppRouter::setCurrentTheme(ThemeColor theme) {
    currentTheme_ = theme;
    changed.send(Property::currentTheme);
}

void AppRouter::setSelectedSidebarItem(AppSidebarItem item) {
    selectedSidebarItem_ = item;
    changed.send(Property::selectedSidebarItem);
}

// The router shares ownership of the module until another replaces it; null means no detail is
// open.
void AppRouter::setDetailModule(std::shared_ptr<AnyScannerModule> module) {
    detailModule_ = std::move(module);
    changed.send(Property::detailModule);
}

// The state goes last, so when its change is sent the detail is already cleared and the selection
// and theme are Smart Care's. A scanner that is not idle leads back to the scanning state instead
// of the dashboard.
void AppRouter::returnToSmartCare(bool scannerIsIdle) {
    setDetailModule(nullptr);
    setSelectedSidebarItem(AppSidebarItem::smartCare);
    setCurrentTheme(ThemeColor::smartCare);
    setCurrentState(scannerIsIdle ? AppState::dashboard : AppState::scanning);
}

}  // namespace brivane
