// The one application window. Its content is the animated background, the sidebar, the
// top bar over the page area, and the floating hero button; the page area shows the page
// of the router's state, with the Full Disk Access guide over it when a scan needs that
// access. Above the content lie the running-application prompt, the cleaning log and the
// junk diagnostics panel. The rules live in shell::MainWindowView; each feature's screens
// plug in through a page factory and its view model through the shell's interface, and a
// feature not yet plugged in shows its landing page, saying it is not available yet.
// The application menu has About, "Check for Updates...", then "Residual Radar"
// (Ctrl+Shift+R), the way into the radar, which the sidebar does not list, and Quit.
// Each appearance runs the root view's start: the screenshot switch's chrome hiding, or
// the Trash watcher and the helper bootstrap.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/app_router.h"
#include "app/core/helper_bootstrap.h"
#include "app/core/self_updater.h"
#include "app/kit/overlay_host.h"
#include "app/shell/hero_action_controller.h"
#include "app/shell/main_window_view.h"
#include "app/shell/shell_modules.h"
#include "platform/core/signal.h"

class QMenu;

namespace brivane {
class PermissionManager;
}

namespace brivane::kit {
class OverlayHost;
class PageStack;
}  // namespace brivane::kit

namespace brivane::shell::ui {
class AmbientBackgroundView;
class DashboardPagerView;
class HeroActionButton;
class OnboardingView;
class HeroLinkRegistry;
class PermissionGuideOverlay;
class SidebarView;
class TopBarView;
}  // namespace brivane::shell::ui

namespace brivane::app {

inline constexpr int kDefaultWindowWidth = 1320;
inline constexpr int kDefaultWindowHeight = 820;
inline constexpr int kMinimumContentWidth = 1200;
inline constexpr int kMinimumContentHeight = 740;

// The screens of each feature, made once the first time their page shows. A factory left
// empty gives the feature's landing page with "not available yet". Pages leave their
// background unpainted (Qt::WA_TranslucentBackground): the window's shows through, also in
// the pictures of a page transition.
class MainWindow;

struct ShellPageFactories {
    // Given the window: its rules (shellView), its hero links and its overlay slots.
    using Page = std::function<QWidget*(MainWindow& window)>;
    // The Smart Care page; its module cards call window.shellView().openModuleDetails.
    Page smartCare;
    // A Smart Care module's findings, made each time a detail opens.
    std::function<QWidget*(MainWindow& window, const std::shared_ptr<AnyScannerModule>& module)>
        smartCareDetail;
    Page junkCleanup;
    Page performanceOptimization;
    Page applications;
    Page clutter;
    Page residualRadar;
    Page preferences;
    // The cleaning log's card, shown while the scanner's showCleaningLog holds.
    Page cleaningLog;
    // The clutter landing page's scan-scope chooser.
    Page clutterScopePicker;
    // A feature's scanning page registers its picture with heroLinks().setTarget under
    // the identity its landing illustration has (junkHeroIcon, ...), so the picture flies
    // from the dashboard onto the page.
};

// Every member has a default, so callers name only what they give.
struct MainWindowServices {
    // The process arguments; read from the process when empty.
    std::vector<std::string> arguments = {};
    // Shared by every window; made here when none is given.
    std::shared_ptr<AppRouter> router = {};
    Updater* updater = nullptr;
    std::function<void()> startTrashWatcher = {};
    std::shared_ptr<HelperBootstrap> helperBootstrap = {};
    // The Smart Care scanner and the feature view models, each made once per window.
    shell::ShellModuleFactories modules = {};
    ShellPageFactories pages = {};
    // The shared manager when null.
    PermissionManager* permissions = nullptr;
    // The helper's unregister-and-register of the validation launch's refresh switch.
    std::function<void()> refreshPerformanceHelper = {};
    // Adds the entries other features put in the application menu.
    std::function<void(QMenu& menu)> extendAppMenu = {};
    // "Quit Brivane" (Ctrl+Q): ends the application's event loop when empty.
    std::function<void()> quit = {};
    // Runs once the window is built: where the running-application prompt and the
    // diagnostics panel connect to the window's overlay slots.
    std::function<void(class MainWindow& window)> windowCreated = {};
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(MainWindowServices services = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppRouter& router() const { return *services_.router; }
    shell::MainWindowView& shellView() const { return *view_; }
    shell::HeroActionController& heroController() const { return *hero_; }
    kit::PageStack* pages() const { return pages_; }
    kit::OverlayHost* overlays() const { return overlays_; }
    // The window's content below the overlays: disabled while the prompt shows.
    QWidget* content() const;
    shell::ui::SidebarView* sidebar() const { return sidebar_; }
    shell::ui::TopBarView* topBar() const { return topBar_; }
    shell::ui::HeroActionButton* heroButton() const { return heroButton_; }
    shell::ui::OnboardingView* onboarding() const { return onboarding_; }
    shell::ui::PermissionGuideOverlay* permissionGuide() const { return guide_; }
    shell::ui::HeroLinkRegistry& heroLinks() const { return *heroLinks_; }
    // The page widget shown for a page, once made.
    QWidget* pageWidget(shell::ShellPage page) const;

    // The running-application prompt: a modal card over everything; the content takes no
    // input while it shows and keyboard focus stays in the card. Hiding hands the card back
    // without a parent, to its owner; so does hiding the diagnostics panel.
    void showRunningAppPrompt(QWidget* card);
    void hideRunningAppPrompt();
    bool isRunningAppPromptShown() const { return prompt_ != nullptr; }
    // The junk diagnostics panel, over the cleaning log; no backdrop (the panel draws its
    // own), and its keys' actions.
    void showDiagnosticsPanel(QWidget* panel, kit::CardActions actions = {});
    void hideDiagnosticsPanel();
    // Re-reads the rules and the view models and brings every layer in line.
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    class Content;

    void buildMenus();
    void buildContent();
    void onRootAppear();
    void syncPage();
    void syncGuide();
    void syncCleaningLog();
    QWidget* makePage(shell::ShellPage page);
    void releaseLeftPages(shell::ShellPage shown);

    MainWindowServices services_;
    PermissionManager* permissions_ = nullptr;
    std::unique_ptr<shell::MainWindowView> view_;
    std::unique_ptr<shell::HeroActionController> hero_;
    shell::ui::HeroLinkRegistry* heroLinks_ = nullptr;

    Content* content_ = nullptr;
    shell::ui::AmbientBackgroundView* background_ = nullptr;
    QWidget* row_ = nullptr;
    shell::ui::SidebarView* sidebar_ = nullptr;
    shell::ui::TopBarView* topBar_ = nullptr;
    QWidget* pageArea_ = nullptr;
    kit::PageStack* pages_ = nullptr;
    QWidget* guideLayer_ = nullptr;  // the guide's backdrop, above the pages
    shell::ui::PermissionGuideOverlay* guide_ = nullptr;
    shell::ui::HeroActionButton* heroButton_ = nullptr;
    shell::ui::OnboardingView* onboarding_ = nullptr;
    kit::OverlayHost* overlays_ = nullptr;
    std::map<shell::ShellPage, QWidget*> pageWidgets_;
    std::shared_ptr<AnyScannerModule> detailShown_;
    QPointer<QWidget> prompt_;
    QPointer<QWidget> cleaningLog_;
    QPointer<QWidget> diagnostics_;
    std::vector<platform::ScopedConnection> connections_;
};

}  // namespace brivane::app
