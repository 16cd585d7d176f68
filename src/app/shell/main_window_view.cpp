/*
 * Turns the router's state and the modules' states into what the window shows, and turns user
 * actions back into router and module changes. The queries compute their answer on each call from
 * the router and the modules, so nothing here caches a page that could go stale. A sidebar choice
 * first puts the router on the dashboard, and a follow-up may then move it on to the module's own
 * page. The Smart Care page, its detail and the permission guide share one router state, told
 * apart by the open detail module and the scanner's phase. The one flag kept here limits the
 * helper validation launch to a single run.
 */
#include "app/shell/main_window_view.h"

#include <exception>

#include "app/core/launch_options.h"
#include "app/shell/animation_transaction.h"
#include "scan/permission_manager.h"

namespace brivane::shell {

// An open detail counts only in the scanning state: (scanning, true) gives smartCareDetail, while
// (clutter, true) still gives clutter. A detail module left set in the router therefore does not
// disturb the other pages.
ShellPage pageFor(AppState state, bool detailOpen) {
    switch (state) {
        case AppState::onboarding:
            return ShellPage::onboarding;
        case AppState::dashboard:
            return ShellPage::dashboard;
        case AppState::scanning:
            return detailOpen ? ShellPage::smartCareDetail : ShellPage::smartCare;
        case AppState::junkCleanup:
            return ShellPage::junkCleanup;
        case AppState::performanceOptimization:
            return ShellPage::performanceOptimization;
        case AppState::applications:
            return ShellPage::applications;
        case AppState::clutter:
            return ShellPage::clutter;
        case AppState::residualRadar:
            return ShellPage::residualRadar;
        case AppState::preferences:
            return ShellPage::preferences;
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return ShellPage::dashboard;
}

// The default covers the feature pages, the radar and preferences, so a page added to the enum
// fades unless it gets a case of its own.
ShellPageTransition pageTransition(ShellPage page) {
    switch (page) {
        case ShellPage::onboarding:
        case ShellPage::dashboard:
            return ShellPageTransition::none;
        case ShellPage::smartCareDetail:
            return ShellPageTransition::moveFromTrailingAndFade;
        case ShellPage::smartCare:
            return ShellPageTransition::scaleAndFade;
        default:
            return ShellPageTransition::fade;
    }
}

// The order matters: the dashboard is set before the callback runs, so a page chosen by the
// callback is the one that stays. Called the other way round, the dashboard would overwrite it.
void selectSidebarItem(AppRouter& router, AppSidebarItem item,
                       const std::function<void(AppSidebarItem)>& onSelectItem) {
    router.setSelectedSidebarItem(item);
    // An item without a theme leaves the router's current one in place.
    if (const auto itemTheme = theme(item)) {
        router.setCurrentTheme(*itemTheme);
    }
    router.setCurrentState(AppState::dashboard);
    if (onSelectItem) {
        onSelectItem(item);
    }
}

void openPreferences(AppRouter& router) {
    router.setSelectedSidebarItem(AppSidebarItem::preferences);
    router.setCurrentState(AppState::preferences);
}

MainWindowView::MainWindowView(AppRouter& router, ShellModules modules,
                               PermissionManager& permissions, std::vector<std::string> arguments,
                               ShellScheduler scheduler, Services services)
    : router_(router),
      modules_(std::move(modules)),
      permissions_(permissions),
      arguments_(std::move(arguments)),
      scheduler_(std::move(scheduler)),
      services_(std::move(services)) {}

// Reads through the scanner pointer unchecked, so the modules handed to the constructor must
// include a scanner.
bool MainWindowView::scannerIsIdle() const {
    return modules_.scanner->state() == SmartCarePhase::idle;
}

ShellPage MainWindowView::page() const {
    return pageFor(router_.currentState(), router_.detailModule() != nullptr);
}

bool MainWindowView::pageIsAtStart(ShellPage page) const {
    switch (page) {
        case ShellPage::smartCare:
            return scannerIsIdle();
        case ShellPage::junkCleanup:
        case ShellPage::performanceOptimization:
        case ShellPage::applications:
        case ShellPage::clutter:
            // A feature's page lets its results' screens go itself on a reset, and stays
            // where its landing's picture flies to.
        case ShellPage::onboarding:
        case ShellPage::dashboard:
        case ShellPage::smartCareDetail:
        case ShellPage::residualRadar:
        case ShellPage::preferences:
            break;
    }
    return false;
}

// Only these two pages can be covered. An open Smart Care detail hides the guide even while the
// scanner still waits for permission, and other modules' permission states are not consulted here.
bool MainWindowView::isPermissionModalVisible() const {
    switch (router_.currentState()) {
        case AppState::scanning:
            return router_.detailModule() == nullptr &&
                   modules_.scanner->state() == SmartCarePhase::permissionRequired;
        case AppState::junkCleanup:
            return modules_.junk->state() == ModuleState::permissionRequired;
        default:
            return false;
    }
}

bool MainWindowView::showsHeroButton() const {
    // Has to come first: on the Smart Care page without a detail the switch below answers true,
    // which would leave the button showing along with the guide.
    if (isPermissionModalVisible()) {
        return false;
    }
    switch (router_.currentState()) {
        case AppState::junkCleanup:
            return modules_.junk->showsHeroButton();
        case AppState::performanceOptimization:
            return modules_.performance->showsHeroButton();
        case AppState::applications:
            return modules_.applications->showsHeroButton();
        case AppState::clutter:
            return modules_.clutter->showsHeroButton();
        case AppState::residualRadar:
        case AppState::preferences:
            return false;
        case AppState::scanning:
            // The detail shares the scanning state with the Smart Care page but has no hero
            // button.
            return router_.detailModule() == nullptr;
        case AppState::dashboard:
        case AppState::onboarding:
            return true;
    }
    return true;
}

void MainWindowView::chooseSidebarItem(AppSidebarItem item) {
    // The selection and its follow-up go into one animation block, so the step to the dashboard
    // and the move on to a module's page belong to the same change.
    withAnimation(animations::sidebarSelection(), [&] {
        selectSidebarItem(router_, item,
                          [this](AppSidebarItem chosen) { handleSidebarSelection(chosen); });
    });
}

void MainWindowView::choosePreferences() {
    withAnimation(animations::sidebarSelection(), [&] { openPreferences(router_); });
}

namespace {

// Applications and clutter reopen on their page with a scan under way, results under
// review or a manager open; a cancelled or failed scan stays on the dashboard.
bool showsWorkOnItsPage(const FeatureModule& module) {
    switch (module.state()) {
        case ModuleState::review:
        case ModuleState::scanning:
        case ModuleState::preparing:
            return true;
        default:
            // In the remaining states an open manager category decides alone: a module in
            // permissionRequired goes to its page with one and stays on the dashboard without.
            return module.hasManagerCategory();
    }
}

}  // namespace

// Expects the router to be on the dashboard already, as selectSidebarItem leaves it. A branch that
// sets no state therefore means staying there, for example system junk without an active session.
void MainWindowView::handleSidebarSelection(AppSidebarItem item) {
    switch (item) {
        case AppSidebarItem::smartCare:
            router_.returnToSmartCare(scannerIsIdle());
            break;
        case AppSidebarItem::systemJunk:
            // Junk and performance answer for themselves through hasActiveSession, whereas
            // applications and clutter are judged by state and manager category.
            if (modules_.junk->hasActiveSession()) {
                router_.setCurrentState(AppState::junkCleanup);
            }
            break;
        case AppSidebarItem::performance:
            if (modules_.performance->hasActiveSession()) {
                router_.setCurrentState(AppState::performanceOptimization);
            }
            break;
        case AppSidebarItem::applications:
            if (showsWorkOnItsPage(*modules_.applications)) {
                router_.setCurrentState(AppState::applications);
            }
            break;
        case AppSidebarItem::clutter:
            if (showsWorkOnItsPage(*modules_.clutter)) {
                router_.setCurrentState(AppState::clutter);
            }
            break;
        case AppSidebarItem::residualRadar:
            router_.setCurrentState(AppState::residualRadar);
            break;
        case AppSidebarItem::preferences:
            break;
    }
}

void MainWindowView::openModuleDetails(const std::shared_ptr<AnyScannerModule>& module) {
    // The null test must stay first, because the module is dereferenced for the scanner's lookup.
    if (module == nullptr || !modules_.scanner->hasScanResult(*module)) {
        return;
    }
    withAnimation(animations::detailOpening(), [&] { openModuleDetail(module); });
}

// Sets the module without the scan result check that openModuleDetails makes. The detail page
// shows only while the router is in the scanning state, since pageFor ignores the module
// elsewhere.
void MainWindowView::openModuleDetail(const std::shared_ptr<AnyScannerModule>& module) {
    router_.setDetailModule(module);
}

// Both steps are needed for page() to give smartCare: no detail module, and the scanning state
// whatever the router held before.
void MainWindowView::closeSmartCareDetail() {
    router_.setDetailModule(nullptr);
    router_.setCurrentState(AppState::scanning);
}

void MainWindowView::dismissPermissionModal() {
    // Switches on the page rather than the router's state, so an open detail falls to the default
    // and the scanner's results are not reset from there.
    switch (page()) {
        case ShellPage::smartCare:
            // The reset comes before scannerIsIdle is read, so the router is told the phase after
            // the reset and not the permissionRequired one that raised the guide.
            modules_.scanner->reset();
            router_.returnToSmartCare(scannerIsIdle());
            break;
        case ShellPage::junkCleanup:
            modules_.junk->resetToIdle();
            break;
        default:
            break;
    }
}

// Refreshes the permission before reading it. If access is still lacking, nothing changes and the
// guide stays up; if it is there, the guide is dismissed as by its close action, and no scan is
// started from here.
void MainWindowView::recheckFullDiskAccess() {
    permissions_.checkFullDiskAccess();
    if (permissions_.hasFullDiskAccess()) {
        dismissPermissionModal();
    }
}

void MainWindowView::returnToDashboardWhenScannerIdles(SmartCarePhase state) {
    // Acts only when the user is looking at the Smart Care page itself. If the scanner goes idle
    // while preferences or a detail is open, the router is left alone.
    if (router_.currentState() != AppState::scanning || router_.detailModule() != nullptr ||
        state != SmartCarePhase::idle) {
        return;
    }
    withAnimation(animations::backSpring(), [&] { router_.returnToSmartCare(true); });
}

void MainWindowView::runPerformanceHelperValidationLaunch() {
    if (didRunPerformanceHelperValidationLaunch_ ||
        !hasLaunchOption(arguments_, kPerformanceHelperValidationOption)) {
        return;
    }
    // Set only once the switch has been found and before any work is queued, so a second
    // appearance of the window cannot post the diagnostic again.
    didRunPerformanceHelperValidationLaunch_ = true;
    // Sets the performance page directly instead of through selectSidebarItem, which would go by
    // way of the dashboard and the session check in handleSidebarSelection.
    withoutAnimation([&] {
        router_.setSelectedSidebarItem(AppSidebarItem::performance);
        router_.setCurrentTheme(ThemeColor::performance);
        router_.setCurrentState(AppState::performanceOptimization);
    });
    // The diagnostic belongs to the view model, not to this view: it runs even when the
    // window has gone by then.
    const std::shared_ptr<FeatureModule> performance = modules_.performance;
    const bool refresh = hasLaunchOption(arguments_, kPerformanceHelperRefreshOption);
    // The scheduler and the service are copied into locals so that the posted task captures no
    // `this` and can outlive the view.
    const ShellScheduler scheduler = scheduler_;
    const auto refreshHelper = services_.refreshPerformanceHelper;
    scheduler_.post([performance, refresh, scheduler, refreshHelper] {
        if (!refresh) {
            performance->runHelperDiagnostic();
            return;
        }
        scheduler.runDetached(
            [refreshHelper] {
                try {
                    // Services may be left at its default, which makes this function empty. The
                    // refresh is then skipped and the diagnostic still follows.
                    if (refreshHelper) {
                        refreshHelper();
                    }
                } catch (...) {
                    // What the helper's state is now, the diagnostic tells.
                }
            },
            [performance, scheduler] {
                // With a refresh the diagnostic runs only after the detached work has ended and a
                // further delay of 2.0 has passed; without one it runs directly in the posted
                // task.
                scheduler.after(2.0, [performance] { performance->runHelperDiagnostic(); });
            });
    });
}

// Changes only the scanner's flag; the router, and with it the page underneath, stays as it is.
void MainWindowView::closeCleaningLog() {
    withAnimation(animations::overlaySpring(),
                  [&] { modules_.scanner->setShowCleaningLog(false); });
}

}  // namespace brivane::shell
