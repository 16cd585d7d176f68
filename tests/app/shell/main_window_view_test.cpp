/*
 * Drives the main window view with fake feature modules, a fake access check and a hand-stepped
 * scheduler, then reads the outcome from the router, from the view's answers and from a log of
 * module calls. Test steps put the fakes and the router into a starting state, call one view
 * action and check the page, sidebar item, theme or open detail that results. Animations are only
 * in force while a change is being made, so tests read them inside a change callback. Work the
 * view defers stays queued until a test runs the scheduler. The fixture is built anew for each
 * test, so state carries over only between the rows or steps of one test.
 */
#include "app/shell/main_window_view.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/shell/animation_transaction.h"
#include "app/shell/manual_scheduler.h"
#include "app/shell/shell_test_doubles.h"
#include "support/temp_dir.h"

namespace brivane::shell {
namespace {

using testing::FakeAccess;
using testing::FakeModules;
using testing::GuardingGate;
using testing::ManualScheduler;

// A module handle the router can hold; the shell never looks inside one.
std::shared_ptr<AnyScannerModule> moduleHandle() {
    // The handle shares ownership of a plain int but carries that int's address as a module
    // pointer. It serves only as an identity: two live handles compare unequal, and nothing may
    // dereference one.
    auto owner = std::make_shared<int>(0);
    return {owner, reinterpret_cast<AnyScannerModule*>(owner.get())};
}

// Members are built in declaration order, whatever the order of the initializer list. The access
// fake must come before the permission manager that takes its check, and the view comes last
// because it is built from the router, fakes, permissions and scheduler. Destruction runs the
// other way, so the view goes first.
class MainWindowViewTest : public ::testing::Test {
  protected:
    MainWindowViewTest()
        : gate(std::make_shared<GuardingGate>()),
          permissions(access.check()),
          view(router, fakes.modules(), permissions, {"brivane"}, scheduler.scheduler()) {
        // This runs in the constructor body, after the members are built, so the folder is not yet
        // there while the view is constructed.
        home.dir().mkdir("Library/Safari");
    }

    brivane::testing::ScopedHome home;
    platform::ScopedPrivacyGate gate;
    FakeAccess access;
    PermissionManager permissions;
    AppRouter router{std::vector<std::string>{"brivane"}};
    FakeModules fakes;
    ManualScheduler scheduler;
    MainWindowView view;
};

// One row of the sidebar table. With no module, the state and category fields are ignored and the
// fakes keep their defaults.
struct RoutingCase {
    AppSidebarItem item;
    std::optional<ModuleKind> module;
    ModuleState state;
    bool category;
    AppState expected;
};

// Which states count as work differs by module. Cancelled reopens the junk page but sends
// applications and clutter to the dashboard, and review reopens junk and applications but not
// performance. An open category is enough even when the module is idle, as the junk, performance
// and applications rows show.
TEST_F(MainWindowViewTest, ASidebarChoiceReopensAModuleOnlyWithWorkOnScreen) {
    const RoutingCase cases[] = {
        {AppSidebarItem::systemJunk, ModuleKind::junk, ModuleState::idle, false,
         AppState::dashboard},
        {AppSidebarItem::systemJunk, ModuleKind::junk, ModuleState::review, false,
         AppState::junkCleanup},
        {AppSidebarItem::systemJunk, ModuleKind::junk, ModuleState::idle, true,
         AppState::junkCleanup},
        {AppSidebarItem::systemJunk, ModuleKind::junk, ModuleState::cancelled, false,
         AppState::junkCleanup},
        {AppSidebarItem::systemJunk, ModuleKind::junk, ModuleState::permissionRequired, false,
         AppState::junkCleanup},
        {AppSidebarItem::systemJunk, ModuleKind::junk, ModuleState::failed, false,
         AppState::dashboard},
        {AppSidebarItem::performance, ModuleKind::performance, ModuleState::scanning, false,
         AppState::performanceOptimization},
        {AppSidebarItem::performance, ModuleKind::performance, ModuleState::idle, true,
         AppState::performanceOptimization},
        {AppSidebarItem::performance, ModuleKind::performance, ModuleState::review, false,
         AppState::dashboard},
        {AppSidebarItem::performance, ModuleKind::performance, ModuleState::idle, false,
         AppState::dashboard},
        {AppSidebarItem::applications, ModuleKind::applications, ModuleState::cancelled, false,
         AppState::dashboard},
        {AppSidebarItem::applications, ModuleKind::applications, ModuleState::failed, false,
         AppState::dashboard},
        {AppSidebarItem::applications, ModuleKind::applications, ModuleState::review, false,
         AppState::applications},
        {AppSidebarItem::applications, ModuleKind::applications, ModuleState::preparing, false,
         AppState::applications},
        {AppSidebarItem::applications, ModuleKind::applications, ModuleState::idle, true,
         AppState::applications},
        {AppSidebarItem::clutter, ModuleKind::clutter, ModuleState::cancelled, false,
         AppState::dashboard},
        {AppSidebarItem::clutter, ModuleKind::clutter, ModuleState::scanning, false,
         AppState::clutter},
        {AppSidebarItem::clutter, ModuleKind::clutter, ModuleState::idle, false,
         AppState::dashboard},
        {AppSidebarItem::residualRadar, std::nullopt, ModuleState::idle, false,
         AppState::residualRadar},
    };
    for (const auto& c : cases) {
        // Each row gets its own fakes, router and view, so a module state set for one row cannot
        // decide the next. The fakes and router are declared before the view built on them and so
        // outlive it.
        FakeModules fresh;
        AppRouter freshRouter{std::vector<std::string>{"brivane"}};
        MainWindowView fresher(freshRouter, fresh.modules(), permissions, {"brivane"},
                               scheduler.scheduler());
        if (c.module) {
            fresh.module(*c.module).set(c.state);
            fresh.module(*c.module).setCategory(c.category);
        }
        // The current animation is sampled inside the callback because it is gone once the choice
        // returns. A sample is an empty optional when a change happens outside an animation, which
        // would fail the comparison below.
        std::vector<std::optional<Animation>> animations;
        auto connection = freshRouter.changed.connect(
            [&](AppRouter::Property) { animations.push_back(currentAnimation()); });
        fresher.chooseSidebarItem(c.item);
        connection.disconnect();
        EXPECT_EQ(freshRouter.currentState(), c.expected) << static_cast<int>(c.item);
        EXPECT_EQ(freshRouter.selectedSidebarItem(), c.item);
        // The result of theme() is dereferenced here, so a new row needs an item that has a theme.
        EXPECT_EQ(freshRouter.currentTheme(), *theme(c.item));
        for (const auto& animation : animations) {
            EXPECT_EQ(animation, animations::sidebarSelection());
        }
        // The choice must end its animation before returning, or later unrelated router changes
        // would be animated too.
        EXPECT_FALSE(currentAnimation().has_value());
    }
}

// A page the window may let go once it is left: the Smart Care page once Start Over has
// left its results; a feature's page lets its results' screens go itself.
TEST_F(MainWindowViewTest, OnlyTheIdleSmartCarePageIsAtItsStart) {
    struct Case {
        ShellPage page;
        SmartCarePhase phase;
        bool expected;
    };
    // The first eight rows hold the page and vary the phase, and the other nine hold the phase at
    // idle and vary the page. Together they show that both conditions are needed.
    const Case cases[] = {
        {ShellPage::smartCare, SmartCarePhase::idle, true},
        {ShellPage::smartCare, SmartCarePhase::preparing, false},
        {ShellPage::smartCare, SmartCarePhase::scanning, false},
        {ShellPage::smartCare, SmartCarePhase::reviewing, false},
        {ShellPage::smartCare, SmartCarePhase::cleaning, false},
        {ShellPage::smartCare, SmartCarePhase::done, false},
        {ShellPage::smartCare, SmartCarePhase::error, false},
        {ShellPage::smartCare, SmartCarePhase::permissionRequired, false},
        {ShellPage::smartCareDetail, SmartCarePhase::idle, false},
        {ShellPage::dashboard, SmartCarePhase::idle, false},
        {ShellPage::onboarding, SmartCarePhase::idle, false},
        {ShellPage::junkCleanup, SmartCarePhase::idle, false},
        {ShellPage::performanceOptimization, SmartCarePhase::idle, false},
        {ShellPage::applications, SmartCarePhase::idle, false},
        {ShellPage::clutter, SmartCarePhase::idle, false},
        {ShellPage::residualRadar, SmartCarePhase::idle, false},
        {ShellPage::preferences, SmartCarePhase::idle, false},
    };
    for (const Case& c : cases) {
        // Only the scanner changes between rows. The page is passed as an argument, so the router
        // does not have to be moved to it.
        fakes.scanner->set(c.phase);
        EXPECT_EQ(view.pageIsAtStart(c.page), c.expected)
            << "page " << static_cast<int>(c.page) << " phase " << static_cast<int>(c.phase);
    }
}

// Unlike the feature pages, Smart Care also returns to a finished run: done leads to the scanning
// state just as reviewing and scanning do.
TEST_F(MainWindowViewTest, ChoosingSmartCareShowsTheRunUnlessTheScannerIsIdle) {
    const std::pair<SmartCarePhase, AppState> cases[] = {
        {SmartCarePhase::idle, AppState::dashboard},
        {SmartCarePhase::done, AppState::scanning},
        {SmartCarePhase::reviewing, AppState::scanning},
        {SmartCarePhase::scanning, AppState::scanning},
    };
    for (const auto& [phase, expected] : cases) {
        // Each round starts from another item, another theme and an open detail. The theme and
        // detail checks below can then pass only if the choice itself replaces the theme and
        // closes the detail.
        router.setSelectedSidebarItem(AppSidebarItem::clutter);
        router.setCurrentTheme(ThemeColor::clutter);
        router.setDetailModule(moduleHandle());
        fakes.scanner->set(phase);
        view.chooseSidebarItem(AppSidebarItem::smartCare);
        EXPECT_EQ(router.currentState(), expected);
        EXPECT_EQ(router.currentTheme(), ThemeColor::smartCare);
        EXPECT_EQ(router.detailModule(), nullptr);
    }
}

TEST_F(MainWindowViewTest, PreferencesKeepTheThemeAndItsHandlerChangesNothing) {
    view.chooseSidebarItem(AppSidebarItem::clutter);
    // The clutter choice just before left its theme in place, which makes a theme change by this
    // call visible.
    view.choosePreferences();
    EXPECT_EQ(router.currentState(), AppState::preferences);
    EXPECT_EQ(router.selectedSidebarItem(), AppSidebarItem::preferences);
    EXPECT_EQ(router.currentTheme(), ThemeColor::clutter);

    // The state is moved away from preferences by hand, so the handler would be caught if it
    // opened the page. Opening it belongs to choosePreferences alone.
    router.setCurrentState(AppState::junkCleanup);
    view.handleSidebarSelection(AppSidebarItem::preferences);
    EXPECT_EQ(router.currentState(), AppState::junkCleanup);

    // The same item again runs the whole action: back to the dashboard, then the handler.
    fakes.junk->set(ModuleState::review);
    // Selecting the item in advance means the choice below brings no change of selection. The
    // router is also still on the junk page from the step above, so the recorded states show it
    // leaving for the dashboard and coming back.
    router.setSelectedSidebarItem(AppSidebarItem::systemJunk);
    std::vector<AppState> states;
    auto connection = router.changed.connect([&](AppRouter::Property property) {
        // The signal reports other properties as well, so states are recorded only for changes of
        // the current state.
        if (property == AppRouter::Property::currentState) {
            states.push_back(router.currentState());
        }
    });
    view.chooseSidebarItem(AppSidebarItem::systemJunk);
    EXPECT_EQ(states, (std::vector<AppState>{AppState::dashboard, AppState::junkCleanup}));
}

// A request for a module without a result is ignored and leaves the page and its hero button as
// they were.
TEST_F(MainWindowViewTest, ADetailOpensOnlyForAModuleWithAScanResult) {
    // A detail belongs to the scanning state: only there does an open detail turn the Smart Care
    // page into the detail page.
    router.setCurrentState(AppState::scanning);
    fakes.scanner->set(SmartCarePhase::reviewing);
    const auto without = moduleHandle();
    view.openModuleDetails(without);
    EXPECT_EQ(router.detailModule(), nullptr);
    EXPECT_TRUE(view.showsHeroButton());

    const auto with = moduleHandle();
    // The fake lists results by raw address. Both handles stay alive to the end of the test, so
    // their addresses differ and the listed one stays valid.
    fakes.scanner->modulesWithResults.push_back(with.get());
    std::optional<Animation> animation;
    auto connection =
        router.changed.connect([&](AppRouter::Property) { animation = currentAnimation(); });
    view.openModuleDetails(with);
    EXPECT_EQ(router.detailModule(), with);
    // This is checked before the detail is closed, because the callback keeps only the latest
    // animation and closing may overwrite it.
    EXPECT_EQ(animation, animations::detailOpening());
    EXPECT_EQ(view.page(), ShellPage::smartCareDetail);
    EXPECT_FALSE(view.showsHeroButton());

    view.closeSmartCareDetail();
    EXPECT_EQ(router.detailModule(), nullptr);
    EXPECT_EQ(view.page(), ShellPage::smartCare);
    EXPECT_TRUE(view.showsHeroButton());
}

// The guide looks only at the module behind the visible page. With the scanner lacking permission
// but the junk module in review, the junk page shows no guide, and the reverse holds on the Smart
// Care page.
TEST_F(MainWindowViewTest, TheGuideCoversOnlyTheSmartCarePageWithoutADetailAndTheJunkPage) {
    struct Case {
        AppState page;
        bool detail;
        SmartCarePhase scanner;
        ModuleState junk;
        bool visible;
    };
    const Case cases[] = {
        {AppState::scanning, false, SmartCarePhase::permissionRequired, ModuleState::idle, true},
        {AppState::scanning, true, SmartCarePhase::permissionRequired, ModuleState::idle, false},
        {AppState::scanning, false, SmartCarePhase::scanning, ModuleState::permissionRequired,
         false},
        {AppState::junkCleanup, false, SmartCarePhase::idle, ModuleState::permissionRequired, true},
        {AppState::junkCleanup, false, SmartCarePhase::permissionRequired, ModuleState::review,
         false},
        {AppState::dashboard, false, SmartCarePhase::permissionRequired,
         ModuleState::permissionRequired, false},
    };
    for (const auto& c : cases) {
        router.setCurrentState(c.page);
        // The detail is cleared as well as set, since the router is shared by the rows and the
        // second row's handle would otherwise hide the guide in the later ones.
        router.setDetailModule(c.detail ? moduleHandle() : nullptr);
        fakes.scanner->set(c.scanner);
        fakes.junk->set(c.junk);
        EXPECT_EQ(view.isPermissionModalVisible(), c.visible);
        // The check runs one way only. A visible guide hides the hero button, but without a guide
        // the button depends on the page and its module.
        if (c.visible) {
            EXPECT_FALSE(view.showsHeroButton());
        }
    }
}

// The steps share one router and one call log. Exact comparison of the log shows both that the
// right module was reset and that no other logged call was made.
TEST_F(MainWindowViewTest, ClosingTheGuideResetsThePageModule) {
    // Smart Care page: the scanner goes idle and the window returns to the dashboard.
    router.setCurrentState(AppState::scanning);
    // A different item is selected first, so the check below proves that closing the guide moves
    // the selection back to Smart Care.
    router.setSelectedSidebarItem(AppSidebarItem::clutter);
    fakes.scanner->set(SmartCarePhase::permissionRequired);
    view.dismissPermissionModal();
    EXPECT_EQ(*fakes.log, (std::vector<std::string>{"scanner.reset"}));
    EXPECT_EQ(router.currentState(), AppState::dashboard);
    EXPECT_EQ(router.selectedSidebarItem(), AppSidebarItem::smartCare);
    EXPECT_FALSE(view.isPermissionModalVisible());

    // With a detail open: nothing.
    fakes.log->clear();
    router.setCurrentState(AppState::scanning);
    router.setDetailModule(moduleHandle());
    // The scanner was reset in the step before and must need permission again. Otherwise nothing
    // would happen here for want of a guide, and the open detail would not be tested.
    fakes.scanner->set(SmartCarePhase::permissionRequired);
    view.dismissPermissionModal();
    EXPECT_TRUE(fakes.log->empty());
    EXPECT_EQ(router.currentState(), AppState::scanning);

    // Junk page: the junk module resets and the page stays.
    router.setDetailModule(nullptr);
    router.setCurrentState(AppState::junkCleanup);
    // The scanner still needs permission from the step above. A log holding only the junk reset
    // therefore shows that the visible page picks the module, not whichever one needs access.
    fakes.junk->set(ModuleState::permissionRequired);
    view.dismissPermissionModal();
    EXPECT_EQ(*fakes.log, (std::vector<std::string>{"junk.resetToIdle"}));
    EXPECT_EQ(router.currentState(), AppState::junkCleanup);
    EXPECT_FALSE(view.isPermissionModalVisible());

    // Any other page: nothing.
    fakes.log->clear();
    router.setCurrentState(AppState::clutter);
    view.dismissPermissionModal();
    EXPECT_TRUE(fakes.log->empty());
}

TEST_F(MainWindowViewTest, ARecheckClosesTheGuideOnlyOnceAccessIsGranted) {
    router.setCurrentState(AppState::junkCleanup);
    fakes.junk->set(ModuleState::permissionRequired);
    // Access is still denied, so the recheck must leave the module untouched and the guide open.
    view.recheckFullDiskAccess();
    EXPECT_FALSE(permissions.hasFullDiskAccess());
    EXPECT_TRUE(fakes.log->empty());
    EXPECT_TRUE(view.isPermissionModalVisible());

    *access.granted = true;
    // The permission manager was built from this fake's check, so flipping the shared flag changes
    // what the recheck finds. It then resets the module through the same call as closing the guide
    // by hand.
    view.recheckFullDiskAccess();
    EXPECT_TRUE(permissions.hasFullDiskAccess());
    // No scan restarts: the module is idle and the user starts again.
    EXPECT_EQ(*fakes.log, (std::vector<std::string>{"junk.resetToIdle"}));
    EXPECT_EQ(fakes.junk->state(), ModuleState::idle);
    EXPECT_EQ(router.currentState(), AppState::junkCleanup);
}

// On a module page the button gives way to results or an open category. It stays during a scan and
// after a failed or cancelled one. This differs from the sidebar's reopening rule: performance in
// review hides the button, yet choosing it in the sidebar leads to the dashboard.
TEST_F(MainWindowViewTest, TheHeroButtonFollowsThePage) {
    struct Case {
        AppState page;
        std::optional<ModuleKind> module;
        ModuleState state;
        bool category;
        bool shows;
    };
    const Case cases[] = {
        {AppState::dashboard, std::nullopt, ModuleState::idle, false, true},
        {AppState::onboarding, std::nullopt, ModuleState::idle, false, true},
        {AppState::scanning, std::nullopt, ModuleState::idle, false, true},
        {AppState::residualRadar, std::nullopt, ModuleState::idle, false, false},
        {AppState::preferences, std::nullopt, ModuleState::idle, false, false},
        {AppState::junkCleanup, ModuleKind::junk, ModuleState::scanning, false, true},
        {AppState::junkCleanup, ModuleKind::junk, ModuleState::review, false, false},
        {AppState::junkCleanup, ModuleKind::junk, ModuleState::idle, true, false},
        {AppState::performanceOptimization, ModuleKind::performance, ModuleState::review, false,
         false},
        {AppState::performanceOptimization, ModuleKind::performance, ModuleState::failed, false,
         true},
        {AppState::applications, ModuleKind::applications, ModuleState::idle, true, false},
        {AppState::clutter, ModuleKind::clutter, ModuleState::cancelled, false, true},
        {AppState::clutter, ModuleKind::clutter, ModuleState::review, false, false},
    };
    for (const auto& c : cases) {
        // Modules and view are new for each row, so a category opened in one row is closed in the
        // next. The router is the fixture's own, and each row sets its state again.
        FakeModules fresh;
        MainWindowView fresher(router, fresh.modules(), permissions, {"brivane"},
                               scheduler.scheduler());
        router.setCurrentState(c.page);
        if (c.module) {
            fresh.module(*c.module).set(c.state);
            fresh.module(*c.module).setCategory(c.category);
        }
        EXPECT_EQ(fresher.showsHeroButton(), c.shows) << static_cast<int>(c.page);
    }
}

// Three conditions must hold together: the reported phase is idle, the router is in the scanning
// state and no detail is open. The first three steps each break one of them, and the last meets
// them all.
TEST_F(MainWindowViewTest, TheScannerGoingIdleReturnsOnlyTheSmartCarePageWithoutADetail) {
    router.setCurrentState(AppState::scanning);
    router.setSelectedSidebarItem(AppSidebarItem::smartCare);
    // The phase comes in as an argument, so the test leaves the fake scanner alone.
    view.returnToDashboardWhenScannerIdles(SmartCarePhase::done);
    EXPECT_EQ(router.currentState(), AppState::scanning);

    router.setDetailModule(moduleHandle());
    view.returnToDashboardWhenScannerIdles(SmartCarePhase::idle);
    EXPECT_EQ(router.currentState(), AppState::scanning);
    // An open detail is not merely kept from causing a return: it must also still be open
    // afterwards.
    EXPECT_NE(router.detailModule(), nullptr);

    router.setDetailModule(nullptr);
    router.setCurrentState(AppState::junkCleanup);
    view.returnToDashboardWhenScannerIdles(SmartCarePhase::idle);
    EXPECT_EQ(router.currentState(), AppState::junkCleanup);

    router.setCurrentState(AppState::scanning);
    std::optional<Animation> animation;
    auto connection =
        router.changed.connect([&](AppRouter::Property) { animation = currentAnimation(); });
    view.returnToDashboardWhenScannerIdles(SmartCarePhase::idle);
    EXPECT_EQ(router.currentState(), AppState::dashboard);
    EXPECT_EQ(animation, animations::backSpring());
}

// Running once is remembered by each window, not globally: the second window refuses a repeat,
// while the third, built later with the same option, runs again.
TEST_F(MainWindowViewTest, TheValidationLaunchOpensPerformanceOnceAndRunsTheDiagnostic) {
    // The refresh switch alone does nothing.
    {
        MainWindowView alone(router, fakes.modules(), permissions,
                             {"brivane", kPerformanceHelperRefreshOption}, scheduler.scheduler());
        alone.runPerformanceHelperValidationLaunch();
        EXPECT_EQ(router.currentState(), AppState::dashboard);
        EXPECT_TRUE(scheduler.empty());
    }
    // Validation alone: the page at once, the diagnostic on the next main turn.
    {
        MainWindowView validation(router, fakes.modules(), permissions,
                                  {"brivane", kPerformanceHelperValidationOption},
                                  scheduler.scheduler());
        validation.runPerformanceHelperValidationLaunch();
        EXPECT_EQ(router.currentState(), AppState::performanceOptimization);
        EXPECT_EQ(router.currentTheme(), ThemeColor::performance);
        EXPECT_EQ(router.selectedSidebarItem(), AppSidebarItem::performance);
        // The page has already changed but the log is still empty, which shows that the diagnostic
        // was queued rather than called directly.
        EXPECT_TRUE(fakes.log->empty());
        scheduler.runAll();
        EXPECT_EQ(*fakes.log, (std::vector<std::string>{"performance.runHelperDiagnostic"}));
        // The clock still reads 0, so without a refresh the diagnostic is queued with no delay.
        EXPECT_EQ(scheduler.clock, 0);
        // A second appearance of the same window does not run it again.
        router.setCurrentState(AppState::dashboard);
        // The router was put back on the dashboard first, so a repeat would show as a page change
        // or as a new job in the scheduler.
        validation.runPerformanceHelperValidationLaunch();
        EXPECT_EQ(router.currentState(), AppState::dashboard);
        EXPECT_TRUE(scheduler.empty());
    }
    // With the refresh: the refresh off the main thread, then 2 s, then the diagnostic,
    // also when the refresh fails and after the window has gone.
    fakes.log->clear();
    // The counter lives outside the block because the refresh callback captures it by reference
    // and runs after the window and its services are destroyed.
    int refreshes = 0;
    {
        MainWindowView::Services services;
        services.refreshPerformanceHelper = [&] {
            ++refreshes;
            // The callback counts before it throws, so the test can tell a refresh that failed
            // from one that did not run.
            throw std::runtime_error("registration failed");
        };
        MainWindowView both(
            router, fakes.modules(), permissions,
            {"brivane", kPerformanceHelperValidationOption, kPerformanceHelperRefreshOption},
            scheduler.scheduler(), services);
        // Nothing has been refreshed when the block ends and the window is destroyed. The queued
        // work must therefore own what it needs and not reach back into the window.
        both.runPerformanceHelperValidationLaunch();
    }
    scheduler.runOne();  // the main-thread task
    // This stops the test on failure, because the steps below make sense only if the refresh is
    // the next job and is detached from the main thread.
    ASSERT_EQ(scheduler.front().kind, ManualScheduler::Job::Kind::detached);
    scheduler.runOne();
    EXPECT_EQ(refreshes, 1);
    // The refresh has failed by now, but the diagnostic must still be waiting for its delay.
    EXPECT_TRUE(fakes.log->empty());
    scheduler.runAll();
    // The clock stood at 0 after the earlier launch, so 2.0 is the whole wait between the refresh
    // and the diagnostic.
    EXPECT_EQ(scheduler.clock, 2.0);
    EXPECT_EQ(*fakes.log, (std::vector<std::string>{"performance.runHelperDiagnostic"}));
}

TEST_F(MainWindowViewTest, TheCleaningLogClosesWithTheOverlaySpring) {
    fakes.scanner->setShowCleaningLog(true);
    std::optional<Animation> animation;
    // The connection is made after the log is opened, so only the change made by closing it is
    // recorded.
    auto connection = fakes.scanner->changed.connect([&] { animation = currentAnimation(); });
    view.closeCleaningLog();
    EXPECT_FALSE(fakes.scanner->showCleaningLog());
    EXPECT_EQ(animation, animations::overlaySpring());
}

// These are plain functions of their arguments and need no fixture. The detail flag matters for
// the scanning state but not for preferences, which keeps its page even when the flag is true.
TEST(ShellPages, EachStateHasItsPageAndTransition) {
    EXPECT_EQ(pageFor(AppState::scanning, false), ShellPage::smartCare);
    EXPECT_EQ(pageFor(AppState::scanning, true), ShellPage::smartCareDetail);
    EXPECT_EQ(pageFor(AppState::preferences, true), ShellPage::preferences);
    EXPECT_EQ(pageTransition(ShellPage::dashboard), ShellPageTransition::none);
    EXPECT_EQ(pageTransition(ShellPage::smartCare), ShellPageTransition::scaleAndFade);
    EXPECT_EQ(pageTransition(ShellPage::smartCareDetail),
              ShellPageTransition::moveFromTrailingAndFade);
    EXPECT_EQ(pageTransition(ShellPage::clutter), ShellPageTransition::fade);
}

// With no factories given, each slot still holds an object that reports its own kind, so callers
// can use it without a null check. Starting a scan on one is harmless: it stays idle and does not
// enter a state that would make its page look busy.
TEST(ShellModulesTest, MissingFactoriesGiveUnavailableStandIns) {
    const ShellModules modules = ShellModules::make({});
    EXPECT_FALSE(modules.scanner->isAvailable());
    for (ModuleKind kind : {ModuleKind::junk, ModuleKind::performance, ModuleKind::applications,
                            ModuleKind::clutter, ModuleKind::residualRadar}) {
        FeatureModule& module = modules.module(kind);
        EXPECT_EQ(module.kind(), kind);
        EXPECT_FALSE(module.isAvailable());
        module.startScan();
        EXPECT_EQ(module.state(), ModuleState::idle);
    }
}

}  // namespace
}  // namespace brivane::shell
