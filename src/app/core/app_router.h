// The one navigation state of the application window: which page it shows, which theme
// the shell paints, which sidebar item is highlighted and which Smart Care module's
// detail is open. Screens read it and assign to it; each assignment is announced once.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/theme_color.h"
#include "platform/core/signal.h"

namespace brivane {

// The type-erased Smart Care module; the router only holds one.
class AnyScannerModule;

enum class AppState {
    onboarding,  // nothing in the system switches to it
    dashboard,
    scanning,
    junkCleanup,
    performanceOptimization,
    applications,
    clutter,
    residualRadar,
    preferences,
};

enum class AppSidebarItem {
    smartCare,
    systemJunk,
    performance,
    applications,
    clutter,
    residualRadar,
    preferences,
};

inline constexpr AppSidebarItem kAllSidebarItems[] = {
    AppSidebarItem::smartCare,    AppSidebarItem::systemJunk, AppSidebarItem::performance,
    AppSidebarItem::applications, AppSidebarItem::clutter,    AppSidebarItem::residualRadar,
    AppSidebarItem::preferences,
};

// The sidebar label, localized.
std::string navigationTitle(AppSidebarItem item);
inline std::string title(AppSidebarItem item) {
    return navigationTitle(item);
}
// The top bar's title for the item, localized.
std::string topBarTitle(AppSidebarItem item);
// The item's page theme; preferences has none and keeps the one in force.
std::optional<ThemeColor> theme(AppSidebarItem item);

class AppRouter {
  public:
    enum class Property { currentState, currentTheme, selectedSidebarItem, detailModule };

    // Reads the process arguments for the clutter screenshot switch.
    AppRouter();
    explicit AppRouter(const std::vector<std::string>& arguments);

    AppState currentState() const { return currentState_; }
    ThemeColor currentTheme() const { return currentTheme_; }
    AppSidebarItem selectedSidebarItem() const { return selectedSidebarItem_; }
    const std::shared_ptr<AnyScannerModule>& detailModule() const { return detailModule_; }

    void setCurrentState(AppState state);
    void setCurrentTheme(ThemeColor theme);
    void setSelectedSidebarItem(AppSidebarItem item);
    void setDetailModule(std::shared_ptr<AnyScannerModule> module);

    // Back to Smart Care: clears the detail, selects Smart Care and its theme, and shows
    // the dashboard when the scanner is idle, else the Smart Care run, so a run that has
    // started, finished or failed is shown again until the scanner is reset.
    void returnToSmartCare(bool scannerIsIdle);

    // Sent after each assignment, naming the property assigned.
    platform::Signal<Property> changed;

  private:
    AppState currentState_ = AppState::dashboard;
    ThemeColor currentTheme_ = ThemeColor::smartCare;
    AppSidebarItem selectedSidebarItem_ = AppSidebarItem::smartCare;
    std::shared_ptr<AnyScannerModule> detailModule_;
};

}  // namespace brivane
