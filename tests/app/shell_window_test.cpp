// The real window driven through doubles of the scanner and the feature view models, with
// a picture of each state saved among the test artifacts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>

#include "app/kit/focus_ring.h"
#include "app/kit/frame_clock.h"
#include "app/kit/overlay_host.h"
#include "app/kit/page_stack.h"
#include "app/main_window.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/manual_scheduler.h"
#include "app/shell/shell_test_doubles.h"
#include "app/shell/ui/ambient_background_view.h"
#include "app/shell/ui/dashboard_pager_view.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/hero_link_registry.h"
#include "app/shell/ui/onboarding_view.h"
#include "app/shell/ui/permission_guide.h"
#include "app/shell/ui/sidebar_view.h"
#include "app/shell/ui/top_bar_view.h"
#include "app_test_application.h"
#include "scan/execution_mode.h"
#include "support/temp_dir.h"
#include "support_qt/pixel_compare.h"
#include "support_qt/tab_round.h"

namespace brivane::app {
namespace {

using shell::ModuleState;
using shell::ShellPage;
using shell::SmartCarePhase;
using shell::testing::FakeAccess;
using shell::testing::FakeModules;
using shell::testing::GuardingGate;
using testing::application;

// Renders the widget into a PNG called name in the BRIVANE_TEST_ARTIFACTS folder. The folder is
// made first because save does not create one, and a folder that is already there is fine. A
// failed save is recorded with EXPECT, so the test still goes on to its remaining checks. Two
// calls with the same name leave only the later picture, so give each state its own.
void saveArtifact(QWidget& widget, const std::string& name) {
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(
        widget.grab().save(QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
}

// Lets queued work run and animations reach their end on the frozen clock.
void settle() {
    // Each round first delivers the queued events and then moves the clock by 1.0, so an animation
    // that is started by queued work in one round still gets its frames in the next. The four
    // rounds move the clock by 4.0 in all, so a test that wants to look at an animation part way
    // must not call this. The processEvents after the loop handles what the last step queued.
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        kit::FrameClock::shared().advance(1.0);
    }
    QApplication::processEvents();
    // processEvents leaves objects passed to deleteLater alive when it is called outside a running
    // event loop, so their deletion is asked for by name. Without this line a check that a closed
    // page is gone could still find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A page for a feature that has landed, so the tests see their pages being hosted.
QWidget* namedPage(const QString& name) {
    // The name serves both as the visible text and as the object name that the tests compare with
    // currentPage. The label has no parent here, so whoever calls this takes it over.
    auto* page = new QLabel(name);
    page->setObjectName(name);
    page->setAlignment(Qt::AlignCenter);
    return page;
}

// Holds everything a window borrows. The services carry a pointer to permissions, so a window must
// not outlive the fixture; the tests see to that by keeping it as a local of the test body, which
// is gone before the members are destroyed.
class ShellWindowTest : public ::testing::Test {
  protected:
    ShellWindowTest() : gate(std::make_shared<GuardingGate>()), permissions(access.check()) {
        // Qt needs its application object before the first widget is built, so this comes ahead of
        // anything a test body does.
        application();
        home.dir().mkdir("Library/Safari");
        // From here on time moves only when a test or settle calls advance, which makes the
        // pictures and the half-way checks repeatable.
        kit::FrameClock::shared().freeze(1000);
    }
    // The clock is shared by the whole process, so a frozen one would carry over into the next
    // tests.
    ~ShellWindowTest() override { kit::FrameClock::shared().unfreeze(); }

    // Builds a fresh set of services on each call, so a test may change its copy before passing it
    // to open. Only three pages are filled in: a test that needs the Smart Care screens, its
    // detail page, the cleaning log or a quit handler adds its own. Changes made after open has
    // moved the struct away do not reach the window.
    MainWindowServices services(std::vector<std::string> arguments = {"brivane"}) {
        MainWindowServices s;
        s.arguments = std::move(arguments);
        s.modules = fakes.factories();
        s.permissions = &permissions;
        s.pages.junkCleanup = [](MainWindow&) { return namedPage("junkScreens"); };
        s.pages.applications = [](MainWindow&) { return namedPage("applicationsScreens"); };
        s.pages.clutter = [](MainWindow&) { return namedPage("clutterScreens"); };
        return s;
    }

    // Settles after show, so each test starts from a window at rest, with its opening animations
    // over. The caller owns the window.
    std::unique_ptr<MainWindow> open(MainWindowServices s) {
        auto window = std::make_unique<MainWindow>(std::move(s));
        window->show();
        settle();
        return window;
    }

    brivane::testing::ScopedHome home;
    platform::ScopedPrivacyGate gate;
    // Must stay above permissions: members are initialised in the order they are declared, and
    // permissions is built from access.check().
    FakeAccess access;
    PermissionManager permissions;
    FakeModules fakes;
};

TEST_F(ShellWindowTest, OpensOnTheSmartCareDashboard) {
    auto window = open(services());
    EXPECT_EQ(window->size(), QSize(kDefaultWindowWidth, kDefaultWindowHeight));
    EXPECT_EQ(window->centralWidget()->minimumSize(),
              QSize(kMinimumContentWidth, kMinimumContentHeight));
    auto* pager =
        qobject_cast<shell::ui::DashboardPagerView*>(window->pageWidget(ShellPage::dashboard));
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(window->pages()->currentPage(), pager);
    EXPECT_EQ(pager->displayedSidebarItem(), AppSidebarItem::smartCare);
    EXPECT_TRUE(window->heroButton()->isVisible());
    EXPECT_EQ(window->heroButton()->text(), QStringLiteral("Scan"));
    EXPECT_EQ(window->topBar()->titleText(), QStringLiteral("Smart Care"));
    EXPECT_EQ(window->topBar()->dryRunBadge(), nullptr);
    EXPECT_TRUE(window->sidebar()->button(AppSidebarItem::smartCare)->isSelectedItem());
    // The hero sits at the bottom, 36 right of the centre line.
    const QRect hero = window->heroButton()->geometry();
    // QRect::bottom() is top + height - 1, so the added 1 turns it into the true lower edge, which
    // has to meet the end of the content.
    EXPECT_EQ(hero.bottom() + 1, window->content()->height());
    // For a rectangle of even width center() rounds down to the pixel left of the middle, hence
    // the added 1. With content 1000 wide the expected value is 536: a hero 200 wide at x 436 ends
    // at pixel 635, its centre comes out as 535, and 1 more makes 536.
    EXPECT_EQ(hero.center().x() + 1, window->content()->width() / 2 + 36);
    saveArtifact(*window->centralWidget(), "shell_dashboard");

    const QImage image = window->centralWidget()->grab().toImage();
    // Dark, with the Smart Care purple glowing through.
    const QColor corner = image.pixel(image.width() - 6, 6);
    // Lightness runs from 0 to 255, so the bound asks for darker than middle grey. It is read from
    // a single pixel, 6 in from the top right corner.
    EXPECT_LT(corner.lightness(), 120);
}

TEST_F(ShellWindowTest, InDryRunTheTopBarShowsTheBadge) {
    // Set before the window is opened and declared ahead of it, so the mode holds for the window's
    // whole life, its destruction included.
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    auto window = open(services({"brivane", "--brivane-dry-run"}));
    ASSERT_NE(window->topBar()->dryRunBadge(), nullptr);
    EXPECT_EQ(window->topBar()->dryRunBadge()->text(), QStringLiteral("DRY-RUN · 不会真删"));
    EXPECT_TRUE(window->topBar()->dryRunBadge()->isVisible());
    // The title stays on the page's centre line, over the hero button, badge or not.
    const QWidget* topBar = window->topBar();
    const QRect title = window->topBar()->titleLabel()->geometry();
    // The title's geometry is relative to the top bar and the page's rectangle to the page itself,
    // so both centres are mapped into the window before they are compared.
    const int titleCentre = topBar->mapTo(window.get(), title.center()).x();
    const int pageCentre =
        window->pages()->mapTo(window.get(), window->pages()->rect().center()).x();
    // One pixel is allowed because centres are whole numbers. A page 800 wide has its centre at
    // 399, while a title 101 wide placed at 350 has it at 400, and that still counts as centred.
    EXPECT_LE(std::abs(titleCentre - pageCentre), 1) << titleCentre << " " << pageCentre;
    // Centring on the page takes no account of the badge, so this checks apart that the title
    // starts to the right of it.
    EXPECT_GT(title.left(), window->topBar()->dryRunBadge()->geometry().right());
    saveArtifact(*window->centralWidget(), "shell_dashboard_dry_run");
}

TEST_F(ShellWindowTest, ClickingEachSidebarItemSwitchesThePage) {
    auto window = open(services());
    struct Case {
        AppSidebarItem item;
        const char* title;
        const char* name;
    };
    // Smart Care comes last on purpose: the window opens on it, so as the first case its click
    // would change nothing and prove nothing.
    const Case cases[] = {
        {AppSidebarItem::systemJunk, "Junk Cleanup", "shell_sidebar_junk"},
        {AppSidebarItem::performance, "Performance Optimization", "shell_sidebar_performance"},
        {AppSidebarItem::applications, "Applications", "shell_sidebar_applications"},
        {AppSidebarItem::clutter, "Clutter", "shell_sidebar_clutter"},
        {AppSidebarItem::smartCare, "Smart Care", "shell_sidebar_smart_care"},
    };
    auto* pager =
        qobject_cast<shell::ui::DashboardPagerView*>(window->pageWidget(ShellPage::dashboard));
    ASSERT_NE(pager, nullptr);
    for (const auto& c : cases) {
        QTest::mouseClick(window->sidebar()->button(c.item), Qt::LeftButton);
        settle();
        EXPECT_EQ(window->router().selectedSidebarItem(), c.item);
        // With the fake modules at rest a click only turns the dashboard's pager to another card
        // and the router's state stays the same. The junk click after the loop shows the other
        // outcome, once that module has a review to go back to.
        EXPECT_EQ(window->router().currentState(), AppState::dashboard);
        EXPECT_EQ(pager->displayedSidebarItem(), c.item);
        EXPECT_EQ(window->topBar()->titleText(), QString::fromUtf8(c.title));
        EXPECT_TRUE(window->sidebar()->button(c.item)->isSelectedItem());
        EXPECT_EQ(window->heroButton()->text(), c.item == AppSidebarItem::smartCare
                                                    ? QStringLiteral("Scan")
                                                    : QStringLiteral("Run"));
        saveArtifact(*window->centralWidget(), c.name);
    }
    // With a junk review under way, the junk item opens the junk screens.
    fakes.junk->set(ModuleState::review);
    QTest::mouseClick(window->sidebar()->button(AppSidebarItem::systemJunk), Qt::LeftButton);
    settle();
    EXPECT_EQ(window->router().currentState(), AppState::junkCleanup);
    EXPECT_EQ(window->pages()->currentPage()->objectName(), QStringLiteral("junkScreens"));
    // Review hides the hero on the junk page.
    EXPECT_FALSE(window->heroButton()->isVisible());

    // Preferences: its page (not there yet) and no hero; the theme stays junk's.
    QTest::mouseClick(window->sidebar()->button(AppSidebarItem::preferences), Qt::LeftButton);
    settle();
    EXPECT_EQ(window->router().currentState(), AppState::preferences);
    EXPECT_EQ(window->router().currentTheme(), ThemeColor::systemJunk);
    EXPECT_FALSE(window->heroButton()->isVisible());
    // services() gives no preferences page, so the window puts up its placeholder, which is
    // recognised by the object name of its label.
    EXPECT_NE(window->pages()->currentPage()->findChild<QLabel*>(QStringLiteral("notAvailableYet")),
              nullptr);
    saveArtifact(*window->centralWidget(), "shell_preferences");
}

TEST_F(ShellWindowTest, AFeatureNotYetThereSaysSoAndItsHeroIsDisabled) {
    MainWindowServices s = services();
    // Has to happen before open, which takes the services over and builds the window from them.
    s.modules.performance = nullptr;  // its stand-in
    auto window = open(std::move(s));
    QTest::mouseClick(window->sidebar()->button(AppSidebarItem::performance), Qt::LeftButton);
    settle();
    auto* pager =
        qobject_cast<shell::ui::DashboardPagerView*>(window->pageWidget(ShellPage::dashboard));
    ASSERT_NE(pager, nullptr);
    QWidget* page = pager->currentPage();
    ASSERT_NE(page, nullptr);
    auto* note = page->findChild<QLabel*>(QStringLiteral("notAvailableYet"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Not available yet"));
    EXPECT_FALSE(window->heroButton()->isEnabled());
    // The click is aimed at the middle of the drawn frame, since mouseClick without a point would
    // take the middle of the whole widget, which need not lie on the button. Here the hero is
    // disabled, so nothing may follow from the click.
    QTest::mouseClick(window->heroButton(), Qt::LeftButton, {},
                      window->heroButton()->frameRect().center().toPoint());
    settle();
    EXPECT_EQ(window->router().currentState(), AppState::dashboard);
    saveArtifact(*window->centralWidget(), "shell_feature_not_available");

    // A landed feature starts from its dashboard card and opens its page.
    QTest::mouseClick(window->sidebar()->button(AppSidebarItem::clutter), Qt::LeftButton);
    settle();
    EXPECT_TRUE(window->heroButton()->isEnabled());
    QTest::mouseClick(window->heroButton(), Qt::LeftButton, {},
                      window->heroButton()->frameRect().center().toPoint());
    settle();
    // One click has to do three things together: start the fake module, move the router to the
    // feature's state and turn the hero from Run into Stop.
    EXPECT_EQ(fakes.clutter->state(), ModuleState::preparing);
    EXPECT_EQ(window->router().currentState(), AppState::clutter);
    EXPECT_EQ(window->pages()->currentPage()->objectName(), QStringLiteral("clutterScreens"));
    EXPECT_EQ(window->heroButton()->text(), QStringLiteral("Stop"));
}

TEST_F(ShellWindowTest, TheGuideCoversTheSmartCarePageAndHidesTheHero) {
    auto window = open(services());
    // The router is put on the scanning page by hand and the fake scanner then reports the missing
    // permission. No scan is started, so what follows depends on these two values alone.
    window->router().setCurrentState(AppState::scanning);
    fakes.scanner->set(SmartCarePhase::permissionRequired);
    settle();
    ASSERT_NE(window->permissionGuide(), nullptr);
    EXPECT_TRUE(window->permissionGuide()->isVisible());
    EXPECT_FALSE(window->heroButton()->isVisible());
    EXPECT_TRUE(window->permissionGuide()->guide()->isPulsing());
    saveArtifact(*window->centralWidget(), "shell_permission_guide");

    // A click on the backdrop does nothing and reaches nothing below.
    QWidget* backdrop = window->permissionGuide()->parentWidget();
    ASSERT_NE(backdrop, nullptr);
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    // The guide is fetched anew after each step, because permissionGuide() returns null once it
    // has been closed; a pointer kept from before could be stale.
    ASSERT_NE(window->permissionGuide(), nullptr);
    EXPECT_EQ(fakes.scanner->state(), SmartCarePhase::permissionRequired);

    // A prompt over the guide keeps the keyboard in its card.
    auto* card = new QWidget();
    card->setFixedSize(300, 120);
    auto* first = new QPushButton(QStringLiteral("Quit"), card);
    auto* second = new QPushButton(QStringLiteral("Skip"), card);
    second->move(0, 50);
    window->showRunningAppPrompt(card);
    settle();
    first->setFocus();
    // Three Tabs for two buttons: focus has to go past the last button at least once, which is
    // where it would escape to the guide below if the card did not hold it. The ASSERT guards the
    // next round, which sends its key to the focused widget.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget()));
    }
    // Hide comes before delete, so the window has let go of the card by the time it is destroyed.
    window->hideRunningAppPrompt();
    delete card;

    // Recheck without access: it stays.
    QTest::mouseClick(window->permissionGuide()->guide()->recheckButton(), Qt::LeftButton);
    settle();
    ASSERT_NE(window->permissionGuide(), nullptr);
    // Close: the scanner resets and the window is back on the dashboard.
    QTest::mouseClick(window->permissionGuide()->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(window->permissionGuide(), nullptr);
    EXPECT_EQ(fakes.scanner->state(), SmartCarePhase::idle);
    EXPECT_EQ(window->router().currentState(), AppState::dashboard);
    EXPECT_TRUE(window->heroButton()->isVisible());

    // On the junk page a granted recheck resets junk and the guide goes.
    window->router().setCurrentState(AppState::junkCleanup);
    fakes.junk->set(ModuleState::permissionRequired);
    settle();
    ASSERT_NE(window->permissionGuide(), nullptr);
    *access.granted = true;
    // Permissions was built over the fake access, so the grant just made is what this recheck
    // finds. Closing the guide on the Smart Care page led back to the dashboard; here the router
    // stays on the junk page and only the module goes back to idle.
    QTest::mouseClick(window->permissionGuide()->guide()->recheckButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(window->permissionGuide(), nullptr);
    EXPECT_EQ(fakes.junk->state(), ModuleState::idle);
    EXPECT_EQ(window->router().currentState(), AppState::junkCleanup);
}

TEST_F(ShellWindowTest, OnboardingShowsOnlyTheBackgroundAndItsPage) {
    auto window = open(services());
    // The item and theme are moved off Smart Care before onboarding starts. If the start button
    // reset them instead of keeping them, the checks at the end would notice.
    window->router().setSelectedSidebarItem(AppSidebarItem::clutter);
    window->router().setCurrentTheme(ThemeColor::clutter);
    window->router().setCurrentState(AppState::onboarding);
    settle();
    EXPECT_TRUE(window->onboarding()->isVisible());
    EXPECT_FALSE(window->sidebar()->isVisible());
    EXPECT_FALSE(window->topBar()->isVisible());
    EXPECT_FALSE(window->heroButton()->isVisible());
    saveArtifact(*window->centralWidget(), "shell_onboarding");
    QTest::mouseClick(window->onboarding()->startButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(window->router().currentState(), AppState::dashboard);
    EXPECT_EQ(window->router().selectedSidebarItem(), AppSidebarItem::clutter);
    EXPECT_EQ(window->router().currentTheme(), ThemeColor::clutter);
    EXPECT_TRUE(window->sidebar()->isVisible());
}

TEST_F(ShellWindowTest, ThePromptDisablesTheContentAndKeepsFocusInItsCard) {
    auto window = open(services());
    auto* card = new QWidget();
    card->setFixedSize(420, 200);
    auto* field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("promptField"));
    auto* button = new QPushButton(QStringLiteral("Quit"), card);
    button->move(0, 60);
    window->showRunningAppPrompt(card);
    settle();
    EXPECT_TRUE(window->isRunningAppPromptShown());
    EXPECT_FALSE(window->content()->isEnabled());
    EXPECT_FALSE(window->sidebar()->isEnabled());
    // In Qt a widget under a disabled parent is disabled too, so an enabled card also shows that
    // it is not hosted inside the content that was just switched off.
    EXPECT_TRUE(card->isEnabled());
    field->setFocus();
    // Two Tabs for a field and one button: the first may reach the button, the second has to come
    // round inside the card rather than move on to the window behind.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget()));
    // A click on the sidebar reaches nothing.
    QTest::mouseClick(window->sidebar()->button(AppSidebarItem::clutter), Qt::LeftButton);
    settle();
    EXPECT_EQ(window->router().selectedSidebarItem(), AppSidebarItem::smartCare);
    window->hideRunningAppPrompt();
    // Checked without settling first: the content has to be usable again as soon as the prompt is
    // hidden, not after an animation.
    EXPECT_TRUE(window->content()->isEnabled());
    delete card;  // handed back to its owner
}

TEST_F(ShellWindowTest, TheConflictAlertAsksBeforeStoppingSmartCare) {
    auto window = open(services());
    fakes.scanner->set(SmartCarePhase::scanning);  // a finished one is asked about otherwise
    // The selection is changed through the router while the fake scanner is busy, so the hero now
    // stands for Applications and pressing it runs into the Smart Care scan.
    window->router().setSelectedSidebarItem(AppSidebarItem::applications);
    settle();
    QTest::mouseClick(window->heroButton(), Qt::LeftButton, {},
                      window->heroButton()->frameRect().center().toPoint());
    settle();
    QMessageBox* alert = window->heroButton()->conflictAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Another scan is already running."));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Stop the Smart Care scan and continue here?"));
    QAbstractButton* confirm = nullptr;
    // The button is looked up by its text, so the test does not depend on the order in which the
    // alert lays its buttons out.
    for (QAbstractButton* b : alert->buttons()) {
        if (b->text() == QStringLiteral("Stop Current Scan")) {
            confirm = b;
        }
    }
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    settle();
    // The order matters: the running scan is reset before the new one starts, so the two never
    // overlap. As the whole log is compared, a second start or a reset of some other module would
    // fail here too.
    EXPECT_EQ(*fakes.log, (std::vector<std::string>{"scanner.reset", "applications.startScan"}));
    EXPECT_EQ(window->router().currentState(), AppState::applications);
    EXPECT_FALSE(window->heroController().pendingScanConflict());
}

// Makes a handle that is good only as an identity. The shared pointer owns an int and presents its
// address as a module, so it can be stored, compared and counted, but must never be dereferenced.
// Two handles alive at the same time have different addresses, which is how the tests tell one
// module from another.
std::shared_ptr<AnyScannerModule> moduleHandle() {
    auto owner = std::make_shared<int>(0);
    return {owner, reinterpret_cast<AnyScannerModule*>(owner.get())};
}

TEST_F(ShellWindowTest, SmartCarePagesDetailsAndTheCleaningLogAreHosted) {
    MainWindowServices s = services();
    std::vector<const AnyScannerModule*> detailsMade;
    s.pages.smartCare = [](MainWindow&) { return namedPage("smartCareScreens"); };
    s.pages.smartCareDetail = [&](MainWindow&, const std::shared_ptr<AnyScannerModule>& module) {
        // Keeps the address alone, to be compared later with the handles. The vector is captured
        // by reference and declared before the window, so it outlives the factory that writes to
        // it.
        detailsMade.push_back(module.get());
        return namedPage("smartCareDetail");
    };
    s.pages.cleaningLog = [](MainWindow&) {
        auto* log = namedPage("cleaningLog");
        log->setFixedSize(400, 300);
        return log;
    };
    auto window = open(std::move(s));
    QTest::mouseClick(window->heroButton(), Qt::LeftButton, {},
                      window->heroButton()->frameRect().center().toPoint());
    settle();
    EXPECT_EQ(window->router().currentState(), AppState::scanning);
    EXPECT_EQ(window->pages()->currentPage()->objectName(), QStringLiteral("smartCareScreens"));
    EXPECT_EQ(window->heroButton()->text(), QStringLiteral("Stop"));

    fakes.scanner->set(SmartCarePhase::reviewing);
    const auto junk = moduleHandle();
    const auto clutter = moduleHandle();
    // The scanner's results must name both modules before either one's details are opened.
    fakes.scanner->modulesWithResults = {junk.get(), clutter.get()};
    window->shellView().openModuleDetails(junk);
    settle();
    EXPECT_EQ(window->pages()->currentPage()->objectName(), QStringLiteral("smartCareDetail"));
    EXPECT_FALSE(window->heroButton()->isVisible());
    // The second module is opened with no settling in between, while the first page may still be
    // on its way out. The list checked below shows that a page was made for each module, in order,
    // and that the first was not reused for the second.
    window->shellView().closeSmartCareDetail();
    window->shellView().openModuleDetails(clutter);
    settle();
    EXPECT_EQ(detailsMade, (std::vector<const AnyScannerModule*>{junk.get(), clutter.get()}));
    window->shellView().closeSmartCareDetail();
    settle();
    EXPECT_TRUE(window->heroButton()->isVisible());

    // The log: over the content while its flag holds; a click on its backdrop closes it.
    fakes.scanner->setShowCleaningLog(true);
    settle();
    QWidget* log = window->overlays()->topCard();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->objectName(), QStringLiteral("cleaningLog"));
    // The log is 400 by 300, smaller than the window, so the point (5, 5) of its parent falls on
    // the backdrop and not on the card.
    QTest::mouseClick(log->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_FALSE(fakes.scanner->showCleaningLog());
    EXPECT_EQ(window->overlays()->topCard(), nullptr);
}

// View Log's spring carries the log in, and the close spring carries it out, frame by
// frame; at rest nothing more is asked of the frame clock.
TEST_F(ShellWindowTest, TheCleaningLogSpringsInAndOutWithItsFlag) {
    MainWindowServices s = services();
    s.pages.smartCare = [](MainWindow&) { return namedPage("smartCareScreens"); };
    s.pages.cleaningLog = [](MainWindow&) {
        auto* log = namedPage("cleaningLog");
        log->setFixedSize(400, 300);
        return log;
    };
    auto window = open(std::move(s));
    auto& clock = kit::FrameClock::shared();
    // Counted with the window already open and settled, so the window's own subscribers are part
    // of the baseline and any excess later belongs to the overlay.
    const int idle = clock.activeSubscriberCount();
    kit::OverlayHost& overlays = *window->overlays();

    // The flag is set inside the closure so that the change is made under the spring, whose
    // progress the next checks follow.
    shell::withAnimation(Animation::springWith(0.45, 0.85),
                         [&] { fakes.scanner->setShowCleaningLog(true); });
    QWidget* log = overlays.topCard();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(overlays.isMoving());
    clock.advance(0.1);
    // Read after a single step of 0.1. The wide bounds only ask that the card is neither still out
    // nor already in; they do not pin down the curve.
    const double partWay = overlays.presence(log);
    EXPECT_GT(partWay, 0.05);
    EXPECT_LT(partWay, 0.95);
    saveArtifact(*window, "shell_cleaning_log_entering");
    settle();
    EXPECT_FALSE(overlays.isMoving());
    // An exact comparison: the spring has to finish on its target, not merely close to it.
    EXPECT_EQ(overlays.presence(log), 1);
    EXPECT_EQ(clock.activeSubscriberCount(), idle);

    window->shellView().closeCleaningLog();
    // The card stops being the top card as soon as it is closed, while the host stays visible to
    // carry its picture out. Code that asks for the top card therefore never gets one that is
    // leaving.
    EXPECT_EQ(overlays.topCard(), nullptr);
    EXPECT_TRUE(overlays.isMoving());
    EXPECT_TRUE(overlays.isVisible());
    settle();
    EXPECT_FALSE(overlays.isMoving());
    EXPECT_FALSE(overlays.isVisible());
    EXPECT_EQ(clock.activeSubscriberCount(), idle);
}

// A module's detail page that refreshes its findings once, the first time it shows.
class OneTimeRefreshPage final : public QLabel {
  public:
    explicit OneTimeRefreshPage(int& refreshes)
        : QLabel(QStringLiteral("detail")), refreshes_(refreshes) {
        setObjectName(QStringLiteral("smartCareDetail"));
    }

  protected:
    // Qt sends a show event each time a page is shown again, and the flag belongs to the instance.
    // The counter therefore grows once for each page object that was shown, not once for each
    // showing.
    void showEvent(QShowEvent* event) override {
        QLabel::showEvent(event);
        if (!refreshed_) {
            refreshed_ = true;
            ++refreshes_;
        }
    }

  private:
    // Refers to a counter in the test, so the count outlives the page.
    int& refreshes_;
    bool refreshed_ = false;
};

TEST_F(ShellWindowTest, AReopenedDetailIsANewPageThatRefreshesAgain) {
    MainWindowServices s = services();
    int made = 0;
    int refreshes = 0;
    s.pages.smartCare = [](MainWindow&) { return namedPage("smartCareScreens"); };
    s.pages.smartCareDetail = [&](MainWindow&, const std::shared_ptr<AnyScannerModule>&) {
        ++made;
        return new OneTimeRefreshPage(refreshes);
    };
    auto window = open(std::move(s));
    window->router().setCurrentState(AppState::scanning);
    fakes.scanner->set(SmartCarePhase::reviewing);
    const auto junk = moduleHandle();
    fakes.scanner->modulesWithResults = {junk.get()};
    settle();

    window->shellView().openModuleDetails(junk);
    settle();
    // A QPointer turns null when its widget is destroyed, so the check after closing can tell a
    // deleted page from one that is merely hidden.
    QPointer<QWidget> first = window->pages()->currentPage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectName(), QStringLiteral("smartCareDetail"));
    EXPECT_EQ(refreshes, 1);

    window->shellView().closeSmartCareDetail();
    settle();
    EXPECT_EQ(window->pages()->currentPage()->objectName(), QStringLiteral("smartCareScreens"));
    EXPECT_EQ(first, nullptr);  // the closed page is gone with its bridge
    EXPECT_EQ(window->pageWidget(ShellPage::smartCareDetail), nullptr);

    window->shellView().openModuleDetails(junk);
    settle();
    // If the first page had been kept and shown again, made and refreshes would both have stayed
    // at 1, as its flag was already set.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(window->pages()->currentPage()->objectName(), QStringLiteral("smartCareDetail"));
    EXPECT_EQ(refreshes, 2);
}

TEST_F(ShellWindowTest, AHiddenOrMinimisedWindowTakesNoFrames) {
    auto& clock = kit::FrameClock::shared();
    // Taken before the window exists, so returning to this number means the window holds no
    // subscription at all.
    const int idle = clock.activeSubscriberCount();
    auto window = open(services());
    const int shown = clock.activeSubscriberCount();
    EXPECT_GE(shown, idle + 1);  // the hero button at least; the still background takes none
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> away;
    };
    const Case cases[] = {
        {"hidden", [](MainWindow& w) { w.hide(); }},
        {"minimised", [](MainWindow& w) { w.showMinimized(); }},
    };
    for (const auto& c : cases) {
        c.away(*window);
        settle();
        EXPECT_EQ(clock.activeSubscriberCount(), idle) << c.name;
        window->showNormal();
        settle();
        // Equality catches both failures: a subscription that did not come back after showNormal,
        // and one that was taken twice. It also leaves the window shown for the next case.
        EXPECT_EQ(clock.activeSubscriberCount(), shown) << c.name;
    }
}

// Counts the paints that reach the widgets it watches, past every filter before it.
class PaintsReceived final : public QObject {
  public:
    // Watches each root and all its descendants as they are now. Widgets created later are not
    // counted, so it has to be built after the page has settled.
    explicit PaintsReceived(const std::vector<QWidget*>& roots) {
        for (QWidget* root : roots) {
            watch(root);
            for (QWidget* child : root->findChildren<QWidget*>()) {
                watch(child);
            }
        }
    }
    int count = 0;

  protected:
    // Returning false lets every event go on to its widget, so counting does not change what gets
    // painted.
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }

  private:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
};

// A step of the field (the glows placed anew, as a step of a theme's fade is) moves the
// field alone: the sidebar, the top bar and the page over it are laid down from their
// pictures, none of their widgets paints, and the window shows what painting every widget
// afresh would, on each dashboard page; so does a frame of the hero's aura after a step.
TEST_F(ShellWindowTest, AFieldStepPaintsNothingOverTheFieldYetShowsAFreshPaint) {
    auto window = open(services());
    auto& clock = kit::FrameClock::shared();
    auto* background = window->findChild<shell::ui::AmbientBackgroundView*>();
    ASSERT_NE(background, nullptr);
    // Read once and then raised by 5 for each placement, so no two placements use the same moment.
    // Starting from 1004, say, the first item places the glows at 1009, 1014 and 1019, and the
    // next item goes on from 1024.
    double moment = clock.now();
    for (const AppSidebarItem item :
         {AppSidebarItem::smartCare, AppSidebarItem::systemJunk, AppSidebarItem::performance,
          AppSidebarItem::applications, AppSidebarItem::clutter}) {
        QTest::mouseClick(window->sidebar()->button(item), Qt::LeftButton);
        settle();
        // An uncounted step first. The click has changed the page, and whatever its widgets still
        // have to paint for that is done here, before the counter starts.
        background->placeGlowsAt(moment += 5);
        QApplication::processEvents();
        const QImage before = brivane::testing::shownPicture(*window);
        {
            // The block ends the counter's life, and its filters with it, before paintedPicture
            // makes every widget paint.
            PaintsReceived paints({window->sidebar(), window->topBar(), window->pages()});
            background->placeGlowsAt(moment += 5);
            QApplication::processEvents();  // the step
            EXPECT_EQ(paints.count, 0) << static_cast<int>(item);
        }
        const QImage after = brivane::testing::shownPicture(*window);
        // Guards against an empty success: no paints would also be counted if the step had not
        // moved the field.
        EXPECT_GT(brivane::testing::differingPixels(before, after), 10000)
            << static_cast<int>(item);
        EXPECT_LE(brivane::testing::largestChannelDifference(
                      after, brivane::testing::paintedPicture(*window)),
                  2)
            << static_cast<int>(item);
        // After a step the hero's aura moves alone, over the same pictures (drawn again
        // first: painting the window afresh marks them all).
        background->placeGlowsAt(moment += 5);
        QApplication::processEvents();
        const QImage hero = brivane::testing::shownPicture(*window);
        {
            PaintsReceived paints({window->sidebar(), window->topBar(), window->pages()});
            // Moves the clock by exactly one aura interval, enough for the hero's next frame,
            // while the glows stay where they were placed.
            clock.advance(shell::ui::HeroActionButton::kAuraInterval);
            QApplication::processEvents();
            EXPECT_EQ(paints.count, 0) << static_cast<int>(item);
        }
        const QImage moved = brivane::testing::shownPicture(*window);
        // Any difference will do here, as the aura covers far less of the window than the field,
        // which had to change more than 10000 pixels.
        EXPECT_GT(brivane::testing::differingPixels(hero, moved), 0) << static_cast<int>(item);
        EXPECT_LE(brivane::testing::largestChannelDifference(
                      moved, brivane::testing::paintedPicture(*window)),
                  2)
            << static_cast<int>(item);
    }
}

TEST_F(ShellWindowTest, TheLandingPictureFliesOntoTheScanningPage) {
    MainWindowServices s = services();
    // Empty until the page factory runs, and empty again if the page is destroyed, so the test can
    // check that the page was built without holding a stale pointer.
    QPointer<QWidget> target;
    s.pages.junkCleanup = [&](MainWindow& window) {
        auto* page = new QWidget();
        page->setAttribute(Qt::WA_TranslucentBackground);
        page->setObjectName(QStringLiteral("junkScreens"));
        target = new QWidget(page);
        target->setGeometry(100, 80, 210, 180);
        // The target is registered while the page is being built, so it is already known when the
        // window puts the page up and looks for a place to land. At 210 by 180 it is half the
        // source's 420 by 360 each way, so the picture shrinks as it flies.
        window.heroLinks().setTarget(shell::HeroNamespace::junk, QStringLiteral("junkHeroIcon"),
                                     target);
        return page;
    };
    auto window = open(std::move(s));
    QTest::mouseClick(window->sidebar()->button(AppSidebarItem::systemJunk), Qt::LeftButton);
    settle();
    QWidget* source =
        window->heroLinks().source(shell::HeroNamespace::junk, QStringLiteral("junkHeroIcon"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->size(), QSize(420, 360));
    QTest::mouseClick(window->heroButton(), Qt::LeftButton, {},
                      window->heroButton()->frameRect().center().toPoint());
    // Only the events are processed here. settle would move the clock by 4.0 and the flight would
    // be over before it could be seen.
    QApplication::processEvents();
    EXPECT_EQ(window->router().currentState(), AppState::junkCleanup);
    ASSERT_NE(target, nullptr);
    EXPECT_NE(window->heroLinks().flight(), nullptr);
    kit::FrameClock::shared().advance(0.25);
    QApplication::processEvents();
    saveArtifact(*window->centralWidget(), "shell_hero_flight");
    settle();
    EXPECT_EQ(window->heroLinks().flight(), nullptr);  // landed
    EXPECT_EQ(window->pages()->currentPage()->objectName(), QStringLiteral("junkScreens"));
}

TEST_F(ShellWindowTest, TheValidationSwitchOpensThePerformancePage) {
    // The switch alone has to open the page; nothing is clicked and the router is not touched.
    auto window = open(services({"brivane", "--brivane-performance-helper-validation"}));
    settle();
    EXPECT_EQ(window->router().currentState(), AppState::performanceOptimization);
    EXPECT_EQ(window->topBar()->titleText(), QStringLiteral("Performance Optimization"));
}

TEST_F(ShellWindowTest, TheKeyboardReachesTheSidebarAndTheHeroAndShowsWhereItIs) {
    auto window = open(services());
    shell::ui::SidebarView* sidebar = window->sidebar();
    QWidget* hero = window->heroButton();

    // Every sidebar item and the hero are on the way round.
    const auto round =
        brivane::testing::tabRoundWidgets(sidebar->button(AppSidebarItem::smartCare));
    // (Residual Radar has no item of its own.)
    for (AppSidebarItem item :
         {AppSidebarItem::smartCare, AppSidebarItem::systemJunk, AppSidebarItem::performance,
          AppSidebarItem::applications, AppSidebarItem::clutter, AppSidebarItem::preferences}) {
        EXPECT_TRUE(round.contains(sidebar->button(item))) << static_cast<int>(item);
    }
    EXPECT_TRUE(round.contains(hero));

    // Focused by the keyboard, each paints differently from how it paints unfocused.
    for (QWidget* control :
         {static_cast<QWidget*>(sidebar->button(AppSidebarItem::systemJunk)), hero}) {
        // Takes the focus away from both controls, so the plain picture has no ring in it, even on
        // the second pass when the sidebar item still had the focus.
        window->setFocus(Qt::OtherFocusReason);
        settle();
        const QImage plain = control->grab().toImage();
        // The reason is part of the test: the ring belongs to focus that comes from the keyboard,
        // so a plain setFocus() would not stand for a Tab.
        control->setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_EQ(kit::focusRingWidget(), control);
        const QImage focused = control->grab().toImage();
        EXPECT_EQ(focused.size(), plain.size());
        EXPECT_GT(brivane::testing::differingPixels(plain, focused), 100);
        saveArtifact(*window->centralWidget(), control == hero ? "shell_keyboard_focus_hero"
                                                               : "shell_keyboard_focus_sidebar");
    }

    // Return and Space choose a sidebar item as a click does.
    auto* junk = sidebar->button(AppSidebarItem::systemJunk);
    junk->setFocus(Qt::TabFocusReason);
    QTest::keyClick(junk, Qt::Key_Return);
    settle();
    EXPECT_EQ(window->router().selectedSidebarItem(), AppSidebarItem::systemJunk);
    // Tab moves on to the item below without choosing it. The selection changes only with the
    // Space that follows.
    QTest::keyClick(junk, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sidebar->button(AppSidebarItem::performance));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(window->router().selectedSidebarItem(), AppSidebarItem::performance);
    // And the hero starts the page's scan on Return, as on a click.
    hero->setFocus(Qt::TabFocusReason);
    QTest::keyClick(hero, Qt::Key_Return);
    settle();
    // Performance was the last item chosen, so that is the scan Return starts. The log holds
    // nothing else, which shows that choosing the two sidebar items by key started no scan.
    EXPECT_EQ(*fakes.log, std::vector<std::string>{"performance.startScan"});
    // A click does not take the focus, nor leave the ring where the pointer went.
    QTest::mouseClick(sidebar->button(AppSidebarItem::clutter), Qt::LeftButton);
    settle();
    EXPECT_NE(QApplication::focusWidget(), sidebar->button(AppSidebarItem::clutter));
}

TEST_F(ShellWindowTest, CtrlQQuitsFromAnywhereInTheWindow) {
    int quits = 0;
    MainWindowServices s = services();
    // Takes the place of really quitting, so the test can count the requests and carry on.
    s.quit = [&] { ++quits; };
    auto window = open(std::move(s));
    QAction* quit = window->findChild<QAction*>(QStringLiteral("quit"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    auto* item = window->sidebar()->button(AppSidebarItem::clutter);
    // The focus is put on a sidebar item, deep inside the window, to show that the shortcut does
    // not depend on the window itself having it.
    item->setFocus(Qt::TabFocusReason);
    QTest::keyClick(item, Qt::Key_Q, Qt::ControlModifier);
    // Exactly one: the key must neither be swallowed by the focused item nor trigger the action
    // twice. No settling is needed, as the shortcut is handled while the key is being sent.
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace brivane::app
