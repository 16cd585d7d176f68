#include "app/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include "app/core/launch_options.h"
#include "app/kit/alert.h"
#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/overlay_host.h"
#include "app/kit/page_stack.h"
#include "app/kit/painting.h"
#include "app/launch_focus_clearer.h"
#include "app/settings/check_for_updates_menu.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/dashboard_pages.h"
#include "app/shell/feature_module.h"
#include "app/shell/ui/ambient_background_view.h"
#include "app/shell/ui/dashboard_pager_view.h"
#include "app/shell/ui/feature_dashboard_content_view.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/hero_link_registry.h"
#include "app/shell/ui/onboarding_view.h"
#include "app/shell/ui/permission_guide.h"
#include "app/shell/ui/shell_widgets.h"
#include "app/shell/ui/sidebar_view.h"
#include "app/shell/ui/top_bar_view.h"
#include "app/window_chrome.h"
#include "platform/core/process_arguments.h"
#include "platform/process/freed_memory.h"
#include "platform/text/localization.h"
#include "scan/execution_mode.h"
#include "scan/permission_manager.h"

namespace brivane::app {

using shell::ShellPage;

namespace {

// Layers above the content, back to front.
constexpr int kPromptLayer = 10;
constexpr int kCleaningLogLayer = 20;
constexpr int kDiagnosticsLayer = 30;

// The page of a feature whose screens have not landed: its landing page, or for a page
// without one its title, saying it is not available yet.
QWidget* unavailablePage(std::optional<AppSidebarItem> landing, const std::string& title) {
    if (landing) {
        return new shell::ui::FeatureDashboardContentView(shell::dashboardContent(*landing),
                                                          nullptr, false);
    }
    auto* page = new QWidget();
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 64);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(shell::ui::makeLabel(kit::qtText(title), 36, FontWeight::medium,
                                           kit::toQColor(primaryTextColor()), page),
                      0, Qt::AlignHCenter);
    auto* note =
        shell::ui::makeLabel(kit::qtText(shell::notAvailableYetText()), 13, FontWeight::semibold,
                             kit::toQColor(tertiaryTextColor()), page);
    note->setObjectName(QStringLiteral("notAvailableYet"));
    column->addWidget(note, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// The guide's backdrop over the page area: it takes every click and wheel turn aimed at
// the page and does nothing with them. It holds no keyboard focus of its own, so it never
// competes with the prompt's card above the whole window.
class PageModalLayer final : public QWidget {
  public:
    PageModalLayer(QWidget* area, QWidget* card) : QWidget(area), area_(area) {
        setObjectName(QStringLiteral("permissionGuideBackdrop"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(card, 0, Qt::AlignCenter);
        area->installEventFilter(this);
        setGeometry(area->rect());
        show();
        raise();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == area_ && event->type() == QEvent::Resize) {
            setGeometry(area_->rect());
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0, 0, 0, 107));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

  private:
    QWidget* area_;
};

kit::PageTransition transitionFor(ShellPage page, const std::optional<Animation>& animation) {
    if (!animation) {
        return kit::PageTransition::none();
    }
    switch (page) {
        case ShellPage::dashboard:
            // The pager comes back rising from the bottom, as its forward slide does.
            return kit::PageTransition::moveAndFade(Qt::BottomEdge, Qt::TopEdge, *animation);
        case ShellPage::onboarding:
            return kit::PageTransition::none();
        default:
            break;
    }
    switch (shell::pageTransition(page)) {
        case shell::ShellPageTransition::moveFromTrailingAndFade:
            return kit::PageTransition::moveAndFade(Qt::RightEdge, Qt::RightEdge, *animation);
        case shell::ShellPageTransition::scaleAndFade:
            return kit::PageTransition::scaleAndFade(0.985, *animation);
        case shell::ShellPageTransition::fade:
            return kit::PageTransition::fade(*animation);
        case shell::ShellPageTransition::none:
            break;
    }
    return kit::PageTransition::none();
}

}  // namespace

// The content's own layout: the background and the sidebar row fill it, the onboarding
// page replaces the row, and the hero button floats at the bottom, 36 right of the centre
// line.
class MainWindow::Content final : public QWidget {
  public:
    explicit Content(MainWindow& window) : QWidget(nullptr), window_(window) {
        setObjectName(QStringLiteral("shellContent"));
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const QRect all = rect();
        for (QWidget* layer : {static_cast<QWidget*>(window_.background_), window_.row_,
                               static_cast<QWidget*>(window_.onboarding_)}) {
            if (layer != nullptr) {
                layer->setGeometry(all);
            }
        }
        if (auto* hero = window_.heroButton_) {
            const int centre = all.width() / 2 + 36;
            hero->move(centre - hero->width() / 2, all.height() - hero->height());
        }
    }

    bool focusNextPrevChild(bool next) override {
        // Qt moves the focus of the hero button that is disabled or hides on along the
        // window's chain, to the sidebar's first entry: it goes into the page instead.
        QWidget* hero = window_.heroButton_;
        if (hero != nullptr && window_.focusWidget() == hero &&
            (!hero->isVisible() || !hero->isEnabled())) {
            window_.pages_->receiveFocus(kit::focusRingWidget() == hero ? Qt::TabFocusReason
                                                                        : Qt::OtherFocusReason);
            return true;
        }
        return QWidget::focusNextPrevChild(next);
    }

  private:
    MainWindow& window_;
};

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
    if (services_.arguments.empty()) {
        services_.arguments = platform::processArguments();
    }
    if (!services_.router) {
        services_.router = std::make_shared<AppRouter>(services_.arguments);
    }
    permissions_ =
        services_.permissions != nullptr ? services_.permissions : &PermissionManager::shared();
    setWindowTitle(QStringLiteral("Brivane"));

    shell::ShellModules modules = shell::ShellModules::make(services_.modules);
    shell::MainWindowView::Services viewServices;
    viewServices.refreshPerformanceHelper = services_.refreshPerformanceHelper;
    view_ = std::make_unique<shell::MainWindowView>(
        *services_.router, modules, *permissions_, services_.arguments,
        shell::ShellScheduler::dispatch(), std::move(viewServices));
    hero_ = std::make_unique<shell::HeroActionController>(*services_.router, modules);
    heroLinks_ = new shell::ui::HeroLinkRegistry(this);

    buildContent();
    buildMenus();
    resize(kDefaultWindowWidth, kDefaultWindowHeight);

    AppRouter& router = *services_.router;
    connections_.emplace_back(router.changed.connect([this](AppRouter::Property) { refresh(); }));
    connections_.emplace_back(
        modules.scanner->stateChanged.connect([this](shell::SmartCarePhase state) {
            view_->returnToDashboardWhenScannerIdles(state);
            refresh();
        }));
    connections_.emplace_back(modules.scanner->changed.connect([this] { refresh(); }));
    for (auto* module : {modules.junk.get(), modules.performance.get(), modules.applications.get(),
                         modules.clutter.get(), modules.residualRadar.get()}) {
        connections_.emplace_back(module->changed.connect([this] { refresh(); }));
    }
    refresh();
    if (services_.windowCreated) {
        services_.windowCreated(*this);
    }
}

QWidget* MainWindow::content() const {
    return content_;
}

MainWindow::~MainWindow() {
    connections_.clear();
    // The widgets go first: they observe the router, the rules and the view models, which
    // are members and would be gone by the time the base class deletes its children.
    delete takeCentralWidget();
}

void MainWindow::buildContent() {
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("mainContent"));
    root->setMinimumSize(kMinimumContentWidth, kMinimumContentHeight);
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    content_ = new Content(*this);
    rootLayout->addWidget(content_);

    AppRouter& router = *services_.router;
    background_ = new shell::ui::AmbientBackgroundView(router, content_);

    row_ = new QWidget(content_);
    row_->setObjectName(QStringLiteral("mainRow"));
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new shell::ui::SidebarView(
        router, [this](AppSidebarItem item) { view_->chooseSidebarItem(item); },
        [this] { view_->choosePreferences(); }, row_);
    row->addWidget(sidebar_);
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    topBar_ = new shell::ui::TopBarView(router, isDryRun(), row_);
    column->addWidget(topBar_);
    pageArea_ = new QWidget(row_);
    pageArea_->setObjectName(QStringLiteral("pageArea"));
    auto* pageLayout = new QVBoxLayout(pageArea_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pages_ = new kit::PageStack(pageArea_);
    pageLayout->addWidget(pages_);
    column->addWidget(pageArea_, 1);
    row->addLayout(column, 1);

    onboarding_ = new shell::ui::OnboardingView(router, content_);
    onboarding_->hide();
    heroButton_ = new shell::ui::HeroActionButton(*hero_, content_);
    heroButton_->raise();

    overlays_ = new kit::OverlayHost(root);
    connect(overlays_, &kit::OverlayHost::backdropClicked, this, [this](QWidget* card) {
        if (card != nullptr && card == cleaningLog_) {
            view_->closeCleaningLog();
        }
    });
    new LaunchFocusClearer(root);
    setCentralWidget(root);

    // The first page, made at once so the window opens on it.
    syncPage();
}

QWidget* MainWindow::pageWidget(ShellPage page) const {
    const auto found = pageWidgets_.find(page);
    return found == pageWidgets_.end() ? nullptr : found->second;
}

QWidget* MainWindow::makePage(ShellPage page) {
    const ShellPageFactories& f = services_.pages;
    const shell::ShellModules& modules = view_->modules();
    const auto make = [&](const ShellPageFactories::Page& factory, bool available,
                          std::optional<AppSidebarItem> landing, AppSidebarItem item) -> QWidget* {
        if (factory && available) {
            if (QWidget* widget = factory(*this)) {
                return widget;
            }
        }
        return unavailablePage(landing, navigationTitle(item));
    };
    switch (page) {
        case ShellPage::onboarding:
        case ShellPage::dashboard: {
            shell::ui::DashboardPagerView::Options options;
            options.isAvailable = [this](AppSidebarItem item) {
                const shell::ShellModules& m = view_->modules();
                switch (item) {
                    case AppSidebarItem::systemJunk:
                        return m.junk->isAvailable();
                    case AppSidebarItem::performance:
                        return m.performance->isAvailable();
                    case AppSidebarItem::applications:
                        return m.applications->isAvailable();
                    case AppSidebarItem::clutter:
                        return m.clutter->isAvailable();
                    default:
                        return m.scanner->isAvailable();
                }
            };
            if (services_.pages.clutterScopePicker && modules.clutter->isAvailable()) {
                options.makeClutterScopePicker = [this] {
                    return services_.pages.clutterScopePicker(*this);
                };
            }
            options.heroLinks = heroLinks_;
            return new shell::ui::DashboardPagerView(*services_.router, std::move(options));
        }
        case ShellPage::smartCare:
            return make(f.smartCare, modules.scanner->isAvailable(), AppSidebarItem::smartCare,
                        AppSidebarItem::smartCare);
        case ShellPage::smartCareDetail:
            if (f.smartCareDetail && modules.scanner->isAvailable()) {
                if (QWidget* widget = f.smartCareDetail(*this, services_.router->detailModule())) {
                    return widget;
                }
            }
            return unavailablePage(AppSidebarItem::smartCare,
                                   navigationTitle(AppSidebarItem::smartCare));
        case ShellPage::junkCleanup:
            return make(f.junkCleanup, modules.junk->isAvailable(), AppSidebarItem::systemJunk,
                        AppSidebarItem::systemJunk);
        case ShellPage::performanceOptimization:
            return make(f.performanceOptimization, modules.performance->isAvailable(),
                        AppSidebarItem::performance, AppSidebarItem::performance);
        case ShellPage::applications:
            return make(f.applications, modules.applications->isAvailable(),
                        AppSidebarItem::applications, AppSidebarItem::applications);
        case ShellPage::clutter:
            return make(f.clutter, modules.clutter->isAvailable(), AppSidebarItem::clutter,
                        AppSidebarItem::clutter);
        case ShellPage::residualRadar:
            return make(f.residualRadar, modules.residualRadar->isAvailable(), std::nullopt,
                        AppSidebarItem::residualRadar);
        case ShellPage::preferences:
            // Preferences has no module of its own: its screen is there once it is given.
            return make(f.preferences, true, std::nullopt, AppSidebarItem::preferences);
    }
    return nullptr;
}

void MainWindow::syncPage() {
    ShellPage page = view_->page();
    if (page == ShellPage::onboarding) {
        page = ShellPage::dashboard;  // behind the onboarding page, which covers the row
    }
    QWidget* widget = nullptr;
    QPointer<QWidget> staleDetail;
    const auto& detailModule = services_.router->detailModule();
    const bool detailOpen = page == ShellPage::smartCareDetail;
    if (!detailOpen || detailShown_ != detailModule) {
        // A detail is made each time it opens, over a bridge of its own: a closed one
        // goes, and reopening the same module makes it anew.
        auto stale = pageWidgets_.find(ShellPage::smartCareDetail);
        if (stale != pageWidgets_.end()) {
            staleDetail = stale->second;
            pageWidgets_.erase(stale);
        }
        detailShown_ = detailOpen ? detailModule : nullptr;
    }
    auto found = pageWidgets_.find(page);
    if (found == pageWidgets_.end()) {
        widget = makePage(page);
        widget->setObjectName(widget->objectName().isEmpty()
                                  ? QStringLiteral("page%1").arg(static_cast<int>(page))
                                  : widget->objectName());
        pages_->addPage(widget);
        pageWidgets_[page] = widget;
    } else {
        widget = found->second;
    }
    QWidget* previous = pages_->currentPage();
    const auto animation = shell::currentAnimation();
    pages_->setCurrentPage(widget, transitionFor(page, animation));
    // Leaving the dashboard for a feature's page, the landing picture flies onto it.
    const bool toFeature = page == ShellPage::junkCleanup ||
                           page == ShellPage::performanceOptimization ||
                           page == ShellPage::applications || page == ShellPage::clutter;
    if (animation && toFeature && previous != widget && previous != nullptr &&
        previous == pageWidget(ShellPage::dashboard)) {
        const shell::FeatureDashboardContent content =
            shell::dashboardContent(services_.router->selectedSidebarItem());
        if (content.usesMatchedHero) {
            heroLinks_->fly(content.heroNamespace, kit::qtText(content.heroNamespaceID), content_,
                            *animation);
            heroButton_->raise();
        }
    }
    if (staleDetail != nullptr) {
        staleDetail->deleteLater();  // its picture, if a transition needs one, is taken
    }
    releaseLeftPages(page);
}

void MainWindow::releaseLeftPages(ShellPage shown) {
    // A page left at its start (Start Over) holds nothing the user can come back to, only
    // what it drew: its cards' pictures, the shadows and illustrations drawn for it. It
    // goes, and is made afresh, at its start, when it shows again.
    bool released = false;
    for (auto it = pageWidgets_.begin(); it != pageWidgets_.end();) {
        // Nor does the page the stack shows or moves to, whatever the router said last.
        if (it->first == shown || it->second == pages_->currentPage() ||
            !view_->pageIsAtStart(it->first)) {
            ++it;
            continue;
        }
        QWidget* left = it->second;
        it = pageWidgets_.erase(it);
        left->hide();
        left->deleteLater();  // its picture, if a transition needs one, is taken
        // Once it is gone, the heap's pages it freed go back to the system.
        connect(left, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, [] { platform::returnFreedMemory(); }); });
        released = true;
    }
    if (released) {
        // Blurred and drawn for the pages that went; what still shows draws its own again.
        kit::clearShadowCache();
        shell::ui::clearIllustrationCache();
    }
}

void MainWindow::syncGuide() {
    const bool visible = view_->isPermissionModalVisible();
    if (visible && guide_ == nullptr) {
        guide_ = new shell::ui::PermissionGuideOverlay(
            *permissions_, [this] { view_->dismissPermissionModal(); },
            [this] { view_->recheckFullDiskAccess(); });
        guideLayer_ = new PageModalLayer(pageArea_, guide_);
    } else if (!visible && guide_ != nullptr) {
        guide_ = nullptr;
        // Closed from its own button: it goes once that click is over.
        guideLayer_->hide();
        guideLayer_->deleteLater();
        guideLayer_ = nullptr;
    }
    if (guideLayer_ != nullptr) {
        guideLayer_->raise();  // above pages moving in or out
    }
}

void MainWindow::syncCleaningLog() {
    const bool shown = view_->modules().scanner->showCleaningLog();
    if (shown && cleaningLog_ == nullptr && services_.pages.cleaningLog) {
        cleaningLog_ = services_.pages.cleaningLog(*this);
        if (cleaningLog_ != nullptr) {
            // In and out by the animation the flag changed in (the View Log and close springs).
            overlays_->present(cleaningLog_, QColor(0, 0, 0, 115), kCleaningLogLayer,
                               kit::CardActions{[this] { view_->closeCleaningLog(); }, {}},
                               shell::currentAnimation());
        }
    } else if (!shown && cleaningLog_ != nullptr) {
        QWidget* log = cleaningLog_;
        cleaningLog_ = nullptr;
        overlays_->dismiss(log, shell::currentAnimation());
        log->deleteLater();
    }
}

void MainWindow::refresh() {
    if (view_ == nullptr || pages_ == nullptr) {
        return;
    }
    const bool onboarding = view_->page() == ShellPage::onboarding;
    onboarding_->setVisible(onboarding);
    row_->setVisible(!onboarding);
    if (onboarding) {
        onboarding_->raise();
    }
    syncPage();
    syncGuide();
    syncCleaningLog();
    const bool heroShown = !onboarding && view_->showsHeroButton();
    if (!heroShown && focusWidget() == heroButton_) {
        // The button goes as the page it started comes: the focus goes into that page.
        pages_->receiveFocus(kit::focusRingWidget() == heroButton_ ? Qt::TabFocusReason
                                                                   : Qt::OtherFocusReason);
    }
    heroButton_->setPresented(heroShown, shell::currentAnimation());
    heroButton_->raise();
    heroButton_->refresh();
}

void MainWindow::showRunningAppPrompt(QWidget* card) {
    if (card == nullptr) {
        return;
    }
    if (prompt_ != nullptr && prompt_ != card) {
        hideRunningAppPrompt();
    }
    prompt_ = card;
    content_->setEnabled(false);
    overlays_->present(card, QColor(0, 0, 0, 0), kPromptLayer);
}

void MainWindow::hideRunningAppPrompt() {
    if (prompt_ != nullptr) {
        overlays_->dismiss(prompt_);
    }
    prompt_ = nullptr;
    content_->setEnabled(true);
}

void MainWindow::showDiagnosticsPanel(QWidget* panel, kit::CardActions actions) {
    if (panel == nullptr) {
        return;
    }
    if (diagnostics_ != nullptr && diagnostics_ != panel) {
        hideDiagnosticsPanel();
    }
    diagnostics_ = panel;
    overlays_->present(panel, QColor(0, 0, 0, 0), kDiagnosticsLayer, std::move(actions));
}

void MainWindow::hideDiagnosticsPanel() {
    if (diagnostics_ != nullptr) {
        overlays_->dismiss(diagnostics_);
    }
    diagnostics_ = nullptr;
}

void MainWindow::buildMenus() {
    auto* menu = menuBar()->addMenu(QStringLiteral("Brivane"));
    menu->addAction(QStringLiteral("About Brivane"), this, [this] {
        kit::openAlert(this, {"Brivane", "A maintenance utility.", {{"OK"}}}, {});
    });
    settings::addCheckForUpdatesItem(menu, services_.updater);
    // Residual Radar stays out of the sidebar's list; this is the way in.
    auto* radar = menu->addAction(kit::qtText(navigationTitle(AppSidebarItem::residualRadar)));
    radar->setObjectName(QStringLiteral("residualRadar"));
    radar->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    connect(radar, &QAction::triggered, this, [this] {
        // Not past a prompt that holds the window, as the sidebar is not.
        if (content_->isEnabled() && view_->page() != ShellPage::onboarding) {
            view_->chooseSidebarItem(AppSidebarItem::residualRadar);
        }
    });
    if (services_.extendAppMenu) {
        services_.extendAppMenu(*menu);
    }
    menu->addSeparator();
    auto* quit = menu->addAction(kit::qtText(platform::L("app.menu.quit", "Quit Brivane")));
    quit->setObjectName(QStringLiteral("quit"));
    // Named outright: not every platform's key bindings have one for quitting.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Wherever the focus is, an open card or menu included, as every desktop application.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, [this] {
        if (services_.quit) {
            services_.quit();
        } else {
            QCoreApplication::quit();
        }
    });
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        onRootAppear();
        // The content's start-up step, on the next turn of the main thread.
        QTimer::singleShot(0, this, [this] { view_->runPerformanceHelperValidationLaunch(); });
    }
}

void MainWindow::onRootAppear() {
    if (hasLaunchOption(services_.arguments, kWebsiteScreenshotOption)) {
        hideWindowChromeSoon();
        return;
    }
    if (services_.startTrashWatcher) {
        services_.startTrashWatcher();
    }
    if (services_.helperBootstrap) {
        services_.helperBootstrap->start();
    }
}

}  // namespace brivane::app
