/*
 * Checks the shell's action button: its title, colours and enabled state, what a tap starts, stops
 * or reopens, and the question asked when another scan is in the way. A test sets the router and
 * the fake modules, taps, and reads the router's page and the fakes' call log. A tap either acts
 * at once or leaves a pending conflict, and confirming that one resets the other side before the
 * start. Several tests build new fakes and a new controller for each case but share the fixture's
 * router, so page and selection carry over unless a case sets them.
 */
#include "app/shell/hero_action_controller.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/shell/animation_transaction.h"
#include "app/shell/shell_test_doubles.h"
#include "support/contrast.h"

namespace brivane::shell {
namespace {

using testing::FakeModules;
using Log = std::vector<std::string>;

// The controller goes on reading the router and the fakes after its construction, so both are
// declared before it and destroyed after it. Tests that set no page or selection rely on the
// router starting on the dashboard with Smart Care selected.
class HeroActionControllerTest : public ::testing::Test {
  protected:
    AppRouter router{std::vector<std::string>{"brivane"}};
    FakeModules fakes;
    HeroActionController hero{router, fakes.modules()};
};

// The state column counts only where module is set; in the other rows the modules of the fakes are
// left untouched.
struct TitleCase {
    AppState page;
    AppSidebarItem selected;
    SmartCarePhase scanner;
    std::optional<ModuleKind> module;
    ModuleState state;
    const char* title;
    bool active;
};

// On the dashboard the title follows the selected item, and on the other pages it follows what
// that page is doing. A scan under way therefore reads View on the dashboard and Stop on the Smart
// Care page. The title alone does not tell whether the button is active: Stop is also shown for an
// idle, failed or waiting scanner, which is not active. Cleaning counts as active on the dashboard
// but not on the Smart Care page.
TEST_F(HeroActionControllerTest, TitleAndActivityFollowThePageAndTheScanners) {
    using P = SmartCarePhase;
    using S = ModuleState;
    const auto none = std::nullopt;
    const TitleCase cases[] = {
        {AppState::dashboard, AppSidebarItem::smartCare, P::idle, none, S::idle, "Scan", false},
        {AppState::dashboard, AppSidebarItem::smartCare, P::scanning, none, S::idle, "View", true},
        {AppState::dashboard, AppSidebarItem::smartCare, P::cleaning, none, S::idle, "View", true},
        {AppState::dashboard, AppSidebarItem::smartCare, P::reviewing, none, S::idle, "View",
         false},
        {AppState::dashboard, AppSidebarItem::smartCare, P::done, none, S::idle, "View", false},
        {AppState::dashboard, AppSidebarItem::systemJunk, P::scanning, none, S::idle, "Run", false},
        {AppState::onboarding, AppSidebarItem::smartCare, P::idle, none, S::idle, "Scan", false},
        {AppState::scanning, AppSidebarItem::smartCare, P::reviewing, none, S::idle, "Run", false},
        {AppState::scanning, AppSidebarItem::smartCare, P::done, none, S::idle, "Restart", false},
        {AppState::scanning, AppSidebarItem::smartCare, P::cleaning, none, S::idle,
         "Cleaning\u2026", false},
        {AppState::scanning, AppSidebarItem::smartCare, P::preparing, none, S::idle, "Stop", true},
        {AppState::scanning, AppSidebarItem::smartCare, P::scanning, none, S::idle, "Stop", true},
        {AppState::scanning, AppSidebarItem::smartCare, P::idle, none, S::idle, "Stop", false},
        {AppState::scanning, AppSidebarItem::smartCare, P::error, none, S::idle, "Stop", false},
        {AppState::scanning, AppSidebarItem::smartCare, P::permissionRequired, none, S::idle,
         "Stop", false},
        {AppState::junkCleanup, AppSidebarItem::systemJunk, P::idle, ModuleKind::junk, S::scanning,
         "Stop", true},
        {AppState::junkCleanup, AppSidebarItem::systemJunk, P::idle, ModuleKind::junk, S::review,
         "Run", false},
        {AppState::performanceOptimization, AppSidebarItem::performance, P::idle,
         ModuleKind::performance, S::preparing, "Stop", true},
        {AppState::applications, AppSidebarItem::applications, P::idle, ModuleKind::applications,
         S::failed, "Run", false},
        {AppState::clutter, AppSidebarItem::clutter, P::idle, ModuleKind::clutter, S::scanning,
         "Stop", true},
        {AppState::residualRadar, AppSidebarItem::residualRadar, P::scanning, none, S::idle, "Run",
         false},
        {AppState::preferences, AppSidebarItem::preferences, P::idle, none, S::idle, "Run", false},
    };
    for (const auto& c : cases) {
        FakeModules fresh;
        HeroActionController controller(router, fresh.modules());
        router.setCurrentState(c.page);
        router.setSelectedSidebarItem(c.selected);
        fresh.scanner->set(c.scanner);
        if (c.module) {
            fresh.module(*c.module).set(c.state);
        }
        EXPECT_EQ(controller.heroTitle(), c.title) << static_cast<int>(c.page);
        EXPECT_EQ(controller.heroIsActive(), c.active) << controller.heroTitle();
        // Cleaning disables the button on the dashboard too, although the title there still reads
        // View.
        const bool cleaning = c.scanner == P::cleaning;
        EXPECT_EQ(controller.isEnabled(), !cleaning);
        EXPECT_EQ(controller.opacity(), cleaning ? 0.55 : 1.0);
    }
}

// One controller serves all the themes, so the palette has to be looked up at each call and not
// kept from construction. Accent, aura and core are each sampled once per theme, which would show
// a row put together from two themes.
TEST_F(HeroActionControllerTest, ThePaletteIsTheCurrentThemesRow) {
    struct Case {
        ThemeColor theme;
        const char* primary;
        const char* firstAura;
        const char* coreEdge;
    };
    const Case cases[] = {
        {ThemeColor::smartCare, "E244E7", "F7B4FF", "F43CFF"},
        {ThemeColor::systemJunk, "4DFFA1", "D6FFE8", "66FFB2"},
        {ThemeColor::performance, "FF9A1A", "FFE18A", "FFB238"},
        {ThemeColor::archive, "00CCFF", "BFF6FF", "42D8FF"},
        {ThemeColor::applications, "5BB6FF", "D5F0FF", "73C8FF"},
        {ThemeColor::clutter, "9D5BFF", "F3C8FF", "D17BFF"},
        {ThemeColor::radar, "5EEAD4", "C9FFF7", "87FCE8"},
    };
    for (const auto& c : cases) {
        router.setCurrentTheme(c.theme);
        const HeroPalette palette = hero.palette();
        EXPECT_EQ(palette.accent.primary, colorFromHex(c.primary));
        // ASSERT, because the next line indexes the list.
        ASSERT_EQ(palette.auraColors.size(), 5u);
        EXPECT_EQ(palette.auraColors[0], colorFromHex(c.firstAura));
        EXPECT_EQ(palette.coreColors.edge, colorFromHex(c.coreEdge));
    }
    EXPECT_EQ(heroPalette(ThemeColor::smartCare).accent.dark, colorFromHex("4B007E"));
}

// The white title reads at a large title's 3:1 on every core, as far as its letters reach;
// a core that reads already is left as it is.
TEST_F(HeroActionControllerTest, TheTitleReadsOnEveryCore) {
    // Packs components from 0 to 1 into an opaque ARGB number, the form handed to contrastRatio.
    // Red 1, green 0.5 and blue 0 become 255, 128 and 0, which gives 0xFFFF8000. The shifts bind
    // tighter than the bitwise or, so no parentheses are needed around them.
    const auto rgb = [](const Color& c) {
        const auto level = [](double v) {
            return static_cast<std::uint32_t>(std::lround(v * 255));
        };
        return 0xFF000000u | level(c.red) << 16 | level(c.green) << 8 | level(c.blue);
    };
    struct Case {
        ThemeColor theme;
        // True where white does not reach 3:1 on the plain core, so that a shade above 0 is
        // expected.
        bool shaded;
    };
    for (const Case c : {Case{ThemeColor::smartCare, false}, Case{ThemeColor::systemJunk, true},
                         Case{ThemeColor::performance, true}, Case{ThemeColor::archive, false},
                         Case{ThemeColor::applications, false}, Case{ThemeColor::clutter, false},
                         Case{ThemeColor::radar, true}}) {
        SCOPED_TRACE(static_cast<int>(c.theme));
        const HeroCoreColors core = heroPalette(c.theme).coreColors;
        const double shade = heroTitleShade(core);
        EXPECT_EQ(shade > 0, c.shaded);
        // Bounds the darkening, so that a core cannot pass the contrast check just by turning
        // nearly black.
        EXPECT_LE(shade, 0.3);
        // Samples the centre, the halfway point and the end of the letters' reach. Beyond that
        // reach no letter is drawn, and no contrast is asked of the core.
        for (const double distance : {0.0, kHeroTitleReach / 2, kHeroTitleReach}) {
            EXPECT_GE(brivane::testing::contrastRatio(0xFFFFFFFFu,
                                                      rgb(heroCoreColorAt(core, distance, shade))),
                      3.0)
                << distance;
        }
    }
}

TEST_F(HeroActionControllerTest, FromTheDashboardAModuleStartsAndItsPageOpens) {
    router.setSelectedSidebarItem(AppSidebarItem::applications);
    std::optional<Animation> animation;
    // The animation is read inside the signal, at the moment the router announces a change,
    // because that is when a listener would pick it up. If there are several announcements, the
    // last one is kept.
    auto connection =
        router.changed.connect([&](AppRouter::Property) { animation = currentAnimation(); });
    hero.handleTap();
    EXPECT_EQ(*fakes.log, (Log{"applications.startScan"}));
    EXPECT_EQ(router.currentState(), AppState::applications);
    EXPECT_EQ(animation, animations::startSpring());
    EXPECT_FALSE(hero.pendingScanConflict());
}

// An open category counts as a session even though the module's scan state was never set. A tap
// then only opens the page, and the check for a conflict is passed over although Smart Care is
// scanning.
TEST_F(HeroActionControllerTest, AnActivePerformanceSessionIsReopenedNotRestarted) {
    router.setSelectedSidebarItem(AppSidebarItem::performance);
    fakes.performance->setCategory(true);
    fakes.scanner->set(SmartCarePhase::scanning);  // no conflict is asked either
    hero.handleTap();
    EXPECT_TRUE(fakes.log->empty());
    EXPECT_EQ(router.currentState(), AppState::performanceOptimization);
    EXPECT_FALSE(hero.pendingScanConflict());

    // On its own page with the session: a tap does nothing.
    fakes.scanner->set(SmartCarePhase::idle);
    hero.handleTap();
    EXPECT_TRUE(fakes.log->empty());
}

TEST_F(HeroActionControllerTest, AModuleStartWhileSmartCareIsBusyAsksAndActsAtConfirmTime) {
    router.setSelectedSidebarItem(AppSidebarItem::systemJunk);
    fakes.scanner->set(SmartCarePhase::reviewing);
    // Counts the changes of the pending question. Two taps set it, one cancel and one confirmation
    // clear it, which makes the 4 expected at the end.
    int announcements = 0;
    auto connection = hero.pendingScanConflictChanged.connect([&] { ++announcements; });
    hero.handleTap();
    ASSERT_TRUE(hero.pendingScanConflict());
    EXPECT_EQ(hero.pendingScanConflict()->kind, ScanConflictRequest::Kind::stopSmartCare);
    EXPECT_EQ(scanConflictMessage(hero.pendingScanConflict()->kind),
              "Stop the Smart Care scan and continue here?");
    // Asking has no effect of its own: until the user confirms, no module is called and the page
    // stays.
    EXPECT_TRUE(fakes.log->empty());
    EXPECT_EQ(router.currentState(), AppState::dashboard);

    // Cancel leaves both untouched.
    hero.cancelScanConflict();
    EXPECT_FALSE(hero.pendingScanConflict());
    EXPECT_TRUE(fakes.log->empty());
    EXPECT_EQ(fakes.scanner->state(), SmartCarePhase::reviewing);

    // Confirm: the reset, then the start and the page change.
    hero.handleTap();
    hero.confirmScanConflict();
    EXPECT_FALSE(hero.pendingScanConflict());
    // The order is part of the rule: Smart Care is reset first, so the module does not start while
    // the other session is still held.
    EXPECT_EQ(*fakes.log, (Log{"scanner.reset", "junk.startScan"}));
    EXPECT_EQ(router.currentState(), AppState::junkCleanup);
    EXPECT_EQ(announcements, 4);
}

TEST_F(HeroActionControllerTest, SmartCareAfterAModuleSessionResetsTheModulesBusyAtConfirmation) {
    fakes.junk->set(ModuleState::review);
    router.setDetailModule(nullptr);
    hero.handleTap();
    ASSERT_TRUE(hero.pendingScanConflict());
    EXPECT_EQ(hero.pendingScanConflict()->kind, ScanConflictRequest::Kind::stopOthers);
    EXPECT_EQ(scanConflictMessage(ScanConflictRequest::Kind::stopOthers),
              "Stop the other module\u2019s scan and continue with Smart Care?");

    // Between the tap and the confirmation the junk session ended and a clutter one began:
    // the reset follows the modules as they are now.
    fakes.junk->set(ModuleState::idle);
    fakes.clutter->set(ModuleState::review);
    hero.confirmScanConflict();
    // Junk raised the question but is idle by now, so it is not reset. Had the busy modules been
    // stored at the tap, the log would name junk here and leave the clutter session open.
    EXPECT_EQ(*fakes.log, (Log{"clutter.resetToIdle", "scanner.startScan"}));
    EXPECT_EQ(router.currentState(), AppState::scanning);
    EXPECT_EQ(router.detailModule(), nullptr);
}

TEST_F(HeroActionControllerTest, DismissingTheConfirmationEmptiesIt) {
    fakes.applications->set(ModuleState::review);
    hero.handleTap();
    ASSERT_TRUE(hero.pendingScanConflict());
    // Reporting the question as shown changes nothing. Only false empties it, and like a cancel it
    // calls no module.
    hero.setScanConflictPresented(true);
    EXPECT_TRUE(hero.pendingScanConflict());
    hero.setScanConflictPresented(false);
    EXPECT_FALSE(hero.pendingScanConflict());
    EXPECT_TRUE(fakes.log->empty());
}

TEST_F(HeroActionControllerTest, OnTheDashboardABusySmartCareIsShownAgainAndNothingStarts) {
    for (SmartCarePhase phase : {SmartCarePhase::reviewing, SmartCarePhase::done}) {
        // The tap moves the router to the Smart Care page, so each round goes back first.
        // Otherwise the second tap, with the phase done, would be handled by that page and ask for
        // a reset.
        router.setCurrentState(AppState::dashboard);
        router.setSelectedSidebarItem(AppSidebarItem::smartCare);
        fakes.scanner->set(phase);
        hero.handleTap();
        EXPECT_TRUE(fakes.log->empty());
        EXPECT_EQ(router.currentState(), AppState::scanning);
    }
    // An idle Smart Care with no module busy starts at once.
    router.setCurrentState(AppState::dashboard);
    fakes.scanner->set(SmartCarePhase::idle);
    hero.handleTap();
    EXPECT_EQ(*fakes.log, (Log{"scanner.startScan"}));
    EXPECT_EQ(router.currentState(), AppState::scanning);
}

TEST_F(HeroActionControllerTest, OnTheSmartCarePageATapRunsStopsOrAsksToRestart) {
    router.setCurrentState(AppState::scanning);
    // Stop is what remains on this page when no other action fits: a scan under way, an error and
    // an idle scanner all lead to requestStop. Only reviewing and done have calls of their own.
    const std::pair<SmartCarePhase, const char*> cases[] = {
        {SmartCarePhase::reviewing, "scanner.runSelectedActions"},
        {SmartCarePhase::done, "scanner.requestReset"},
        {SmartCarePhase::scanning, "scanner.requestStop"},
        {SmartCarePhase::error, "scanner.requestStop"},
        {SmartCarePhase::idle, "scanner.requestStop"},
    };
    for (const auto& [phase, call] : cases) {
        // Starting each round with an empty log lets the exact comparison show that one tap makes
        // one call and no second one.
        fakes.log->clear();
        fakes.scanner->set(phase);
        hero.handleTap();
        EXPECT_EQ(*fakes.log, (Log{call}));
    }
    // While cleaning the button is disabled and a tap does nothing.
    fakes.log->clear();
    fakes.scanner->set(SmartCarePhase::cleaning);
    hero.handleTap();
    EXPECT_TRUE(fakes.log->empty());
}

// Each module gets three taps: one that stops a scan, one that starts a scan, and one that has to
// ask because Smart Care still holds results.
TEST_F(HeroActionControllerTest, StoppingOnAModulePageReturnsToTheDashboardExceptForJunk) {
    struct Case {
        AppState page;
        ModuleKind module;
        // The page expected after the stop only; the start further down is expected to stay on the
        // module's own page in all four cases.
        AppState after;
    };
    const Case cases[] = {
        {AppState::junkCleanup, ModuleKind::junk, AppState::junkCleanup},
        {AppState::performanceOptimization, ModuleKind::performance, AppState::dashboard},
        {AppState::applications, ModuleKind::applications, AppState::dashboard},
        {AppState::clutter, ModuleKind::clutter, AppState::dashboard},
    };
    for (const auto& c : cases) {
        FakeModules fresh;
        HeroActionController controller(router, fresh.modules());
        router.setCurrentState(c.page);
        fresh.module(c.module).set(ModuleState::scanning);
        controller.handleTap();
        EXPECT_EQ(*fresh.log, (Log{std::string(testing::kindName(c.module)) + ".stopScan"}));
        EXPECT_EQ(router.currentState(), c.after);

        // Idle on its page: starts without changing the page.
        fresh.log->clear();
        // In three of the four cases the stop has moved the router to the dashboard, so the page
        // is set again before the next tap.
        router.setCurrentState(c.page);
        // A failed module with no open category is not busy, so the tap starts it again instead of
        // stopping it.
        fresh.module(c.module).set(ModuleState::failed);
        controller.handleTap();
        EXPECT_EQ(*fresh.log, (Log{std::string(testing::kindName(c.module)) + ".startScan"}));
        EXPECT_EQ(router.currentState(), c.page);

        // Smart Care busy: asks first.
        fresh.log->clear();
        // Set again, so that this tap does not depend on what the start above did to the module's
        // state.
        fresh.module(c.module).set(ModuleState::failed);
        // A finished Smart Care counts as busy too, because starting the module would clear its
        // results.
        fresh.scanner->set(SmartCarePhase::done);
        controller.handleTap();
        ASSERT_TRUE(controller.pendingScanConflict());
        controller.confirmScanConflict();
        EXPECT_EQ(*fresh.log,
                  (Log{"scanner.reset", std::string(testing::kindName(c.module)) + ".startScan"}));
    }
}

// The title still names an action on these pages, Scan on onboarding and Run on the other two, yet
// a tap changes neither the page nor the log.
TEST_F(HeroActionControllerTest, OnboardingRadarAndPreferencesTapsDoNothing) {
    for (AppState page : {AppState::onboarding, AppState::residualRadar, AppState::preferences}) {
        router.setCurrentState(page);
        router.setSelectedSidebarItem(AppSidebarItem::residualRadar);
        hero.handleTap();
        EXPECT_EQ(router.currentState(), page);
    }
    EXPECT_TRUE(fakes.log->empty());
}

TEST_F(HeroActionControllerTest, AFeatureThatIsNotThereDisablesTheButton) {
    ShellModules modules = fakes.modules();
    // Only the junk entry is replaced and the other modules stay the fakes, so the same controller
    // can be disabled for one item and enabled for another. Availability follows the selection.
    modules.junk = std::make_shared<UnavailableFeatureModule>(ModuleKind::junk);
    HeroActionController controller(router, modules);
    router.setSelectedSidebarItem(AppSidebarItem::systemJunk);
    EXPECT_FALSE(controller.isActionAvailable());
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_EQ(controller.opacity(), 0.55);
    // The tap is sent although the button is disabled: handleTap has to check availability itself,
    // or the page of a missing feature would open.
    controller.handleTap();
    EXPECT_EQ(router.currentState(), AppState::dashboard);
    router.setSelectedSidebarItem(AppSidebarItem::clutter);
    EXPECT_TRUE(controller.isEnabled());

    // Built from an empty set, so Smart Care's scanner is missing as well. The tap must neither
    // fail nor leave the dashboard.
    HeroActionController withoutScanner(router, ShellModules::make({}));
    router.setSelectedSidebarItem(AppSidebarItem::smartCare);
    EXPECT_FALSE(withoutScanner.isEnabled());
    withoutScanner.handleTap();
    EXPECT_EQ(router.currentState(), AppState::dashboard);
}

struct FinishedSmartCareCase {
    SmartCarePhase scanner;
    AppState page;  // dashboard: the junk landing card is selected
    // Chooses the expected question: results to clear for reviewing and done, a scan to stop for
    // preparing and scanning.
    bool finished;
};

TEST_F(HeroActionControllerTest, AfterAFinishedSmartCareTheQuestionSaysItsResultsAreCleared) {
    using P = SmartCarePhase;
    // The texts stand in the order heading, message, label that cancels, label that confirms.
    const ScanConflictTexts running{"Another scan is already running.",
                                    "Stop the Smart Care scan and continue here?", "Cancel",
                                    "Stop Current Scan"};
    const ScanConflictTexts finished{
        "Clear the Smart Care results?",
        "Smart Care has finished. Its results will be cleared to start this scan.", "Cancel",
        "Clear Results"};
    // The junk scan can be started from its own page or from its card on the dashboard, and both
    // ways must ask the same question for the same phase.
    const FinishedSmartCareCase cases[] = {
        {P::reviewing, AppState::junkCleanup, true}, {P::done, AppState::junkCleanup, true},
        {P::done, AppState::dashboard, true},        {P::reviewing, AppState::dashboard, true},
        {P::scanning, AppState::junkCleanup, false}, {P::preparing, AppState::dashboard, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scanner));
        FakeModules fresh;
        HeroActionController controller(router, fresh.modules());
        router.setCurrentState(c.page);
        router.setSelectedSidebarItem(AppSidebarItem::systemJunk);
        fresh.scanner->set(c.scanner);
        controller.handleTap();
        ASSERT_TRUE(controller.pendingScanConflict());
        // The kind is the same for a running and a finished Smart Care. The texts differ, so they
        // have to come from the whole request and not from its kind alone.
        EXPECT_EQ(controller.pendingScanConflict()->kind, ScanConflictRequest::Kind::stopSmartCare);
        EXPECT_EQ(scanConflictTexts(*controller.pendingScanConflict()),
                  c.finished ? finished : running);
        // The flow stays: confirming clears Smart Care, then starts the junk scan.
        controller.confirmScanConflict();
        EXPECT_EQ(*fresh.log, (Log{"scanner.reset", "junk.startScan"}));
    }
    // Smart Care asked for while a module holds a session keeps its own question.
    fakes.junk->set(ModuleState::review);
    // The loop leaves the shared router with Junk selected, so page and selection are set again
    // before Smart Care is asked for.
    router.setCurrentState(AppState::dashboard);
    router.setSelectedSidebarItem(AppSidebarItem::smartCare);
    hero.handleTap();
    ASSERT_TRUE(hero.pendingScanConflict());
    EXPECT_EQ(scanConflictTexts(*hero.pendingScanConflict()).message,
              "The other module has finished its scan. Its results will be cleared to start "
              "Smart Care.");
}

// What each question says where it arises: a scan running is stopped, finished results are
// cleared, and a side that is not scanning is closed; never "already running" when nothing
// runs. Confirming does the same in every state.
TEST_F(HeroActionControllerTest, EachQuestionSaysWhatConfirmingDoesInEveryState) {
    using P = SmartCarePhase;
    using S = ModuleState;
    // Smart Care's phases fall into four questions: preparing and scanning are running, reviewing
    // and done are finished, permissionRequired is waiting, and error is stopped.
    const ScanConflictTexts smartCareRunning{"Another scan is already running.",
                                             "Stop the Smart Care scan and continue here?",
                                             "Cancel", "Stop Current Scan"};
    const ScanConflictTexts smartCareFinished{
        "Clear the Smart Care results?",
        "Smart Care has finished. Its results will be cleared to start this scan.", "Cancel",
        "Clear Results"};
    const ScanConflictTexts smartCareWaiting{
        "Close Smart Care?",
        "Smart Care is waiting for Full Disk Access and is not scanning. It will be closed to "
        "start this scan.",
        "Cancel", "Close Smart Care"};
    const ScanConflictTexts smartCareStopped{
        "Close Smart Care?",
        "Smart Care stopped with an error and is not scanning. It will be closed to start this "
        "scan.",
        "Cancel", "Close Smart Care"};
    struct SmartCareCase {
        P scanner;
        std::optional<ScanConflictTexts> texts;  // none: no question
    };
    const SmartCareCase smartCareCases[] = {
        {P::idle, std::nullopt},           {P::preparing, smartCareRunning},
        {P::scanning, smartCareRunning},   {P::permissionRequired, smartCareWaiting},
        {P::reviewing, smartCareFinished}, {P::cleaning, std::nullopt},  // the button is disabled
        {P::done, smartCareFinished},      {P::error, smartCareStopped},
    };
    for (const auto& c : smartCareCases) {
        SCOPED_TRACE(static_cast<int>(c.scanner));
        FakeModules fresh;
        HeroActionController controller(router, fresh.modules());
        router.setCurrentState(AppState::dashboard);
        router.setSelectedSidebarItem(AppSidebarItem::clutter);
        fresh.scanner->set(c.scanner);
        controller.handleTap();
        // Presence is compared first because both optionals are read below. ASSERT ends the test
        // before an empty one could be dereferenced.
        ASSERT_EQ(controller.pendingScanConflict().has_value(), c.texts.has_value());
        // The log is not compared here because the two phases without a question differ: idle
        // starts the module at once, while cleaning ignores the tap.
        if (!c.texts)
            continue;
        EXPECT_EQ(scanConflictTexts(*controller.pendingScanConflict()), *c.texts);
        controller.confirmScanConflict();
        EXPECT_EQ(*fresh.log, (Log{"scanner.reset", "clutter.startScan"}));
    }

    // The same four groups seen from the other side. The last one takes whatever is left, a failed
    // or cancelled scan or a category open without a scan, so its message names no cause.
    const ScanConflictTexts othersRunning{
        "Another scan is already running.",
        "Stop the other module\u2019s scan and continue with Smart Care?", "Cancel",
        "Stop Current Scan"};
    const ScanConflictTexts othersFinished{
        "Clear the other module\u2019s results?",
        "The other module has finished its scan. Its results will be cleared to start Smart "
        "Care.",
        "Cancel", "Clear Results"};
    const ScanConflictTexts othersWaiting{
        "Close the other module?",
        "The other module is waiting for Full Disk Access and is not scanning. It will be "
        "closed to start Smart Care.",
        "Cancel", "Close Module"};
    const ScanConflictTexts othersStopped{
        "Close the other module?",
        "The other module is not scanning. It will be closed to start Smart Care.", "Cancel",
        "Close Module"};
    // Two modules are enough to show which of several decides the question. The category flag
    // opens a session on junk without any scan, so junk can be idle and still be in the way.
    struct OthersCase {
        S junk;
        bool junkCategory;
        S clutter;
        std::optional<ScanConflictTexts> texts;
    };
    // The groups rank as running, finished, waiting, then stopped, whichever module they come
    // from. Junk in review beside a scanning clutter gives the running question; a cancelled junk
    // beside a clutter that waits for access gives the waiting one.
    const OthersCase othersCases[] = {
        {S::idle, false, S::idle, std::nullopt},
        {S::preparing, false, S::idle, othersRunning},
        {S::scanning, false, S::idle, othersRunning},
        {S::permissionRequired, false, S::idle, othersWaiting},
        {S::review, false, S::idle, othersFinished},
        {S::cancelled, false, S::idle, othersStopped},
        {S::failed, true, S::idle, othersStopped},
        {S::idle, true, S::idle, othersStopped},
        {S::idle, false, S::failed, othersStopped},
        // Of several, the one that runs decides, then the one with results.
        {S::review, false, S::scanning, othersRunning},
        {S::permissionRequired, false, S::review, othersFinished},
        {S::cancelled, false, S::permissionRequired, othersWaiting},
    };
    for (const auto& c : othersCases) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(c.junk) << c.junkCategory << static_cast<int>(c.clutter));
        FakeModules fresh;
        HeroActionController controller(router, fresh.modules());
        router.setCurrentState(AppState::dashboard);
        router.setSelectedSidebarItem(AppSidebarItem::smartCare);
        fresh.junk->set(c.junk);
        fresh.junk->setCategory(c.junkCategory);
        fresh.clutter->set(c.clutter);
        controller.handleTap();
        ASSERT_EQ(controller.pendingScanConflict().has_value(), c.texts.has_value());
        // With no session anywhere the tap starts Smart Care directly, and the exact log shows
        // that no module was reset on the way.
        if (!c.texts) {
            EXPECT_EQ(*fresh.log, (Log{"scanner.startScan"}));
            continue;
        }
        EXPECT_EQ(scanConflictTexts(*controller.pendingScanConflict()), *c.texts);
        controller.confirmScanConflict();
        // Calling back() on an empty vector is undefined, so an empty log has to end the test
        // here.
        ASSERT_FALSE(fresh.log->empty());
        // Only the last call is compared, because the resets before it depend on which modules are
        // busy in the case. What matters in every row is that Smart Care starts after them.
        EXPECT_EQ(fresh.log->back(), "scanner.startScan");
    }
}

}  // namespace
}  // namespace brivane::shell
