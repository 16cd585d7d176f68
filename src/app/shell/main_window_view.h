// The main window's rules, apart from its drawing: which page the router's state shows,
// when the Full Disk Access guide covers the page and what closing or re-checking it does,
// when the hero button shows, where a sidebar choice leads, opening a Smart Care module's
// detail, the return to the dashboard when the scanner goes idle, and the performance
// helper's validation launch. Main thread only; the widgets re-read it on every change.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/app_router.h"
#include "app/shell/shell_modules.h"
#include "app/shell/shell_scheduler.h"

namespace brivane {
class PermissionManager;
}

namespace brivane::shell {

inline constexpr const char* kPerformanceHelperValidationOption =
    "--brivane-performance-helper-validation";
inline constexpr const char* kPerformanceHelperRefreshOption =
    "--brivane-performance-helper-refresh";

// The page in the window's page area.
enum class ShellPage {
    onboarding,  // drawn instead of the whole sidebar layout
    dashboard,
    smartCare,
    smartCareDetail,
    junkCleanup,
    performanceOptimization,
    applications,
    clutter,
    residualRadar,
    preferences,
};

// How a page enters and leaves.
enum class ShellPageTransition { none, fade, moveFromTrailingAndFade, scaleAndFade };

ShellPage pageFor(AppState state, bool detailOpen);
ShellPageTransition pageTransition(ShellPage page);

// The sidebar's choice of an item: selects it, takes its theme (preferences keeps the one
// in force), shows the dashboard, then calls `onSelectItem` with it.
void selectSidebarItem(AppRouter& router, AppSidebarItem item,
                       const std::function<void(AppSidebarItem)>& onSelectItem);
// The sidebar's Preferences entry: selects it and shows the preferences page, keeping the
// theme.
void openPreferences(AppRouter& router);

class MainWindowView {
  public:
    struct Services {
        // Unregisters and re-registers the privileged helper; runs off the main thread and
        // may throw, which is ignored.
        std::function<void()> refreshPerformanceHelper;
    };

    MainWindowView(AppRouter& router, ShellModules modules, PermissionManager& permissions,
                   std::vector<std::string> arguments, ShellScheduler scheduler,
                   Services services = {});

    AppRouter& router() const { return router_; }
    const ShellModules& modules() const { return modules_; }

    ShellPage page() const;
    // Whether a page shows nothing but its start and holds all it drew for results left
    // behind: the Smart Care page once the scanner is idle (Start Over). A page made
    // afresh shows the same; the window lets such a page go once it is left, with its
    // cards' pictures, and makes it again when it shows.
    bool pageIsAtStart(ShellPage page) const;
    bool isPermissionModalVisible() const;
    bool showsHeroButton() const;

    // The sidebar's item action: inside the sidebar animation, selectSidebarItem with
    // handleSidebarSelection as its follow-up.
    void chooseSidebarItem(AppSidebarItem item);
    void choosePreferences();
    // Moves from the dashboard to the module's own page when it has work on screen.
    void handleSidebarSelection(AppSidebarItem item);

    // Opens the module's detail when it has a scan result; otherwise nothing.
    void openModuleDetails(const std::shared_ptr<AnyScannerModule>& module);
    void openModuleDetail(const std::shared_ptr<AnyScannerModule>& module);
    // The detail's back action: closes it and shows the Smart Care page again.
    void closeSmartCareDetail();

    // The guide's close and recheck actions.
    void dismissPermissionModal();
    void recheckFullDiskAccess();

    // Called with the scanner's new state after each change.
    void returnToDashboardWhenScannerIdles(SmartCarePhase state);

    // Each time the window's content appears; acts once, and only with the validation
    // switch.
    void runPerformanceHelperValidationLaunch();

    // Inside overlaySpring: the cleaning log's close.
    void closeCleaningLog();

  private:
    bool scannerIsIdle() const;

    AppRouter& router_;
    ShellModules modules_;
    PermissionManager& permissions_;
    std::vector<std::string> arguments_;
    ShellScheduler scheduler_;
    Services services_;
    bool didRunPerformanceHelperValidationLaunch_ = false;
};

}  // namespace brivane::shell
