/*
 * Checks that Tab reaches the named controls of the review and result screens, and that the
 * screens' animations have given values at given moments. ScreenHarness freezes the shared frame
 * clock, and the tests advance it by the difference between two moments, so no real time has to
 * pass. Work queued by the view model is run by hand, which lets a test build a view in the middle
 * of a run and then end the run under it. Each test declares its harness first, so the views are
 * destroyed before the view model they use and before the clock is unfrozen.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <set>

#include "app/core/app_router.h"
#include "app/kit/page_stack.h"
#include "app/kit/painting.h"
#include "app/shell/animation_transaction.h"
#include "applications/ui/applications_hero.h"
#include "applications/ui/applications_review_view.h"
#include "applications/ui/applications_scanning_view.h"
#include "applications/ui/applications_view.h"
#include "applications/ui/uninstall_progress_view.h"
#include "apps_ui_support.h"

namespace brivane::apps_ui {
namespace {

using testing::makeApp;
using testing::ScreenHarness;

// The object names Tab reaches from the first focusable widget, once round.
std::set<QString> tabRound(QWidget& root) {
    root.show();
    // Qt gives keyboard focus only within the active window; without this focusWidget() could be
    // null and the key presses would have no target.
    QApplication::setActiveWindow(&root);
    QWidget* first = root.nextInFocusChain();
    // The focus chain is a ring that leads back to the root, so the loop ends there if no child
    // accepts Tab.
    while (first != &root && (first->focusPolicy() & Qt::TabFocus) == 0)
        first = first->nextInFocusChain();
    first->setFocus(Qt::TabFocusReason);
    std::set<QString> reached;
    // 60 is an upper limit, not a count: a shorter round simply repeats, and the set absorbs the
    // repeats. A screen with more stops than that would need a higher limit.
    for (int i = 0; i < 60; ++i) {
        // The name is recorded before Tab is pressed, so the starting widget counts too.
        if (QWidget* focused = QApplication::focusWidget())
            reached.insert(focused->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return reached;
}

TEST(ApplicationsKeyboard, TabReachesEveryControlOfReviewAndResult) {
    ScreenHarness s;
    ApplicationsScanOutput output;
    output.applications = {makeApp("A", "/Applications/A.app", 10)};
    output.updates = {brivane::testing::makeUpdate("/Applications/A.app")};
    // A default-constructed group is enough for the Remove button to be expected below. Unused
    // apps and installers are not filled in, yet their Check buttons are expected all the same.
    output.orphanLeftovers = {OrphanLeftoverGroup{}};
    s.scanOutput = output;
    s.scanToReview();
    ApplicationsReviewView review(s.vm());
    review.resize(1200, 740);
    const std::set<QString> reached = tabRound(review);
    for (const char* name :
         {"applicationsRestart", "applicationsManageApps", "applicationsUpdaterCheck",
          "applicationsUpdaterUpdate", "applicationsUnusedCheck", "applicationsLeftoversCheck",
          "applicationsLeftoversRemove", "applicationsInstallersCheck"})
        EXPECT_EQ(reached.count(QString::fromLatin1(name)), 1u) << name;

    s.install(output.applications);
    s.selectAll();
    s.vm().uninstallSelected();
    s.finish();
    // Built after finish(), so it shows the finished run with its three buttons.
    ApplicationsUninstallProgressView result(s.vm());
    result.resize(1200, 740);
    const std::set<QString> done = tabRound(result);
    for (const char* name :
         {"applicationsViewLog", "applicationsManageMore", "applicationsUninstallDone"})
        EXPECT_EQ(done.count(QString::fromLatin1(name)), 1u) << name;
}

TEST(ApplicationsMotion, TheHeroSpringsToRestOnTheFrameClockWhenTheRunEnds) {
    ScreenHarness s;
    std::vector<ApplicationModel> apps;
    // Four applications make each one a quarter of the bar, which gives the 0.75 below.
    for (int i = 0; i < 4; ++i)
        apps.push_back(makeApp("App" + std::to_string(i),
                               "/Applications/App" + std::to_string(i) + ".app", 10));
    s.install(apps);
    s.selectAll();
    s.vm().uninstallSelected();
    ApplicationsUninstallProgressView view(s.vm());
    view.resize(1200, 740);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.heroBlend(), 0) << "running: it breathes";

    // Three of four have started; the fourth slides the fill on with an ease-out of 0.22 s.
    const double width =
        view.findChild<QWidget*>(QStringLiteral("applicationsUninstallBar"))->width();
    const double before = view.barFill();
    EXPECT_NEAR(before, 0.75 * width, 1);
    // One background step does a child's work and one main step delivers it, which lets the fourth
    // application start and moves the bar's target from 0.75 to the full width.
    s.h.background.runOne();
    s.h.main.runOne();
    // An expected value of -1 marks a moment where only a lower bound is checked. For a bar 400
    // wide, the fill starts at 300, must be past 350 at 0.11 s and within 1 of 400 at 0.22 s.
    const std::pair<double, double> bar[] = {{0.0, before}, {0.11, -1}, {0.22, width}};
    double moved = 0;
    double last = before;
    for (const auto& [at, expected] : bar) {
        // advance() takes a step, not a moment, so the time already covered is subtracted: the
        // steps are 0, 0.11 and 0.11.
        kit::FrameClock::shared().advance(at - moved);
        moved = at;
        const double fill = view.findChild<QWidget*>(QStringLiteral("applicationsUninstallBar"))
                                ? view.barFill()
                                : 0;
        if (expected >= 0) {
            EXPECT_NEAR(fill, expected, 1) << at;
        } else {
            // An ease-out is past half way at half its time.
            EXPECT_GT(fill, before + 0.5 * (width - before)) << at;
        }
        // The fill must never run backwards between two moments.
        EXPECT_GE(fill, last);
        last = fill;
    }

    s.finish();
    // The phase spring (response 0.7, damping 0.72) takes the picture to full size.
    struct Step {
        double after;  // seconds since the run ended
        double low, high;
    };
    // The upper bound of 1.1 leaves room for overshoot, as a damping below 1 passes the target.
    // This spring is at about 0.97 after 0.35 s and peaks near 1.04 at about 0.5 s.
    const Step steps[] = {{0.0, 0.0, 0.05}, {0.35, 0.5, 1.1}, {2.0, 0.99, 1.01}};
    double elapsed = 0;
    for (const Step& step : steps) {
        kit::FrameClock::shared().advance(step.after - elapsed);
        elapsed = step.after;
        const double blend = view.heroBlend();
        EXPECT_GE(blend, step.low) << step.after;
        EXPECT_LE(blend, step.high) << step.after;
    }

    // At rest nothing moves, so the hero lets the clock go; a new run takes it again.
    EXPECT_FALSE(view.followsFrameClock());
    // The count belongs to the shared clock, so any other live subscriber in this test would fail
    // it too.
    EXPECT_EQ(kit::FrameClock::shared().activeSubscriberCount(), 0);
    s.install(apps);
    s.selectAll();
    s.vm().uninstallSelected();
    QApplication::processEvents();
    ASSERT_TRUE(s.vm().uninstallInProgress());
    EXPECT_TRUE(view.followsFrameClock());
    kit::FrameClock::shared().advance(0.5);
    EXPECT_LT(view.heroBlend(), 0.05) << "running again: it breathes";
}

// A value at moments of the frozen frame clock, in seconds since the change.
struct MotionStep {
    // Moments must be in ascending order, since the clock is advanced by the difference from the
    // one before.
    double at;
    double expected;
};

// Advances the clock to each moment and checks what `read` gives there.
template <class Read>
void expectMotion(const std::vector<MotionStep>& steps, Read read, double tolerance = 0.01) {
    // Time counts from where the clock stands at the call, so the change must have been made just
    // before. A first step at 0 checks the starting value, and the clock stays at the last moment
    // afterwards.
    double moved = 0;
    for (const MotionStep& step : steps) {
        kit::FrameClock::shared().advance(step.at - moved);
        moved = step.at;
        EXPECT_NEAR(read(), step.expected, tolerance) << "t = " << step.at;
    }
}

TEST(ApplicationsMotion, ScreenSwitchAndRestartRideTheirSprings) {
    ScreenHarness s;
    s.scanOutput.applications = {makeApp("A", "/Applications/A.app", 10)};
    AppRouter router;
    router.setCurrentState(AppState::applications);
    ApplicationsView view(s.vm(), router, nullptr);
    view.resize(1200, 740);
    view.show();
    QApplication::processEvents();
    s.scanToReview();
    // Two seconds let the switch to the review settle, so that it cannot be mistaken for movement
    // caused by the restart.
    kit::FrameClock::shared().advance(2);

    // Restart: the results go at once, the way back to the landing by a spring of 0.6 / 0.86.
    std::optional<Animation> back;
    auto watch = router.changed.connect([&](AppRouter::Property) {
        // The animation is read inside the handler because it is the one in effect while the state
        // changes; after the change it could no longer be read here.
        if (router.currentState() == AppState::dashboard)
            back = shell::currentAnimation();
    });
    s.vm().setRestartConfirmationPresented(true);
    ASSERT_NE(view.restartAlert(), nullptr);
    // Return presses the alert's default button, so this also relies on restarting being the
    // default.
    QTest::keyClick(view.restartAlert(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(view.shownScreen(), ApplicationsScreen::idle);
    EXPECT_FALSE(view.stack()->isTransitioning()) << "the page itself does not move";
    ASSERT_TRUE(back.has_value());
    const std::pair<double, double> spring[] = {{0.05, 0.102}, {0.1, 0.302}, {0.2, 0.677},
                                                {0.3, 0.889},  {0.4, 0.976}, {1.0, 1.0}};
    // The captured curve is evaluated directly, without the clock. At 0.1 s, a response of 0.6 and
    // a damping of 0.86 give 1 - 0.406 * 1.719, about 0.302.
    for (const auto& [t, expected] : spring)
        EXPECT_NEAR(back->progress(t), expected, 0.01) << "t = " << t;

    // Into the uninstall progress: its own spring, response 0.55 and damping 0.85.
    s.scanToReview();
    kit::FrameClock::shared().advance(2);
    s.selectAll();
    s.vm().uninstallSelected();
    ASSERT_EQ(view.shownScreen(), ApplicationsScreen::uninstalling);
    ASSERT_TRUE(view.stack()->isTransitioning());
    expectMotion({{0, 0}, {0.05, 0.118}, {0.1, 0.342}, {0.2, 0.733}, {0.3, 0.927}, {0.4, 0.993}},
                 [&] { return view.stack()->transitionProgress(); });
    kit::FrameClock::shared().advance(2);
    EXPECT_FALSE(view.stack()->isTransitioning());
    // The run was left open while the transition was measured; its queued work is finished before
    // the view and the router go.
    s.finish();
}

TEST(ApplicationsMotion, TheScanPathFadesOnlyInsideAnAnimatedChange) {
    ScreenHarness s;
    ApplicationsScanningView view(s.vm(), nullptr);
    view.resize(1200, 740);
    view.show();
    QApplication::processEvents();

    // The scan's own refresh replaces the line at once.
    s.scanPath = "/home/user/Applications/Foo.app";
    s.scanUntilPath();
    EXPECT_EQ(view.pathLabel()->text(), QStringLiteral("/home/user/Applications/Foo.app"));
    EXPECT_EQ(view.pathFade(), 1);
    EXPECT_FALSE(view.outgoingPathLabel()->isVisible());

    // Inside an animation the old line fades out as the new one fades in.
    shell::withAnimation(Animation::easeInOut(0.4), [&] { s.vm().stopScan(); });
    EXPECT_EQ(view.pathLabel()->text(), QStringLiteral("/Applications"));
    EXPECT_EQ(view.outgoingPathLabel()->text(), QStringLiteral("/home/user/Applications/Foo.app"));
    // The fade shows in the alpha of the label's text colour, so that is what is read.
    const auto alphaOf = [](QLabel* label) {
        return label->palette().color(QPalette::WindowText).alphaF();
    };
    // Up to the scanning path's own strength, the one that reads on its brightest field.
    constexpr double full = kit::kScanningPathOpacity;
    // Ease-in-out is symmetric, so half of the 0.4 s gives exactly half of the final strength.
    expectMotion({{0, 0}, {0.2, 0.5 * full}, {0.4, full}},
                 [&] { return alphaOf(view.pathLabel()); });
    EXPECT_FALSE(view.outgoingPathLabel()->isVisible());
}

TEST(ApplicationsMotion, TheProgressTitleCrossFadesInAQuarterSecond) {
    ScreenHarness s;
    s.install({makeApp("A", "/Applications/A.app", 10), makeApp("B", "/Applications/B.app", 10)});
    s.selectAll();
    s.vm().uninstallSelected();
    ApplicationsUninstallProgressView view(s.vm());
    view.resize(1200, 740);
    view.show();
    QApplication::processEvents();
    // Text and place are kept now, because finish() gives the title label its new text.
    const QString running = view.titleLabel()->text();
    const QRect runningPlace = view.titleLabel()->geometry();
    s.finish();
    const auto alphaOf = [](QLabel* label) {
        return label->palette().color(QPalette::WindowText).alphaF();
    };
    EXPECT_NE(view.titleLabel()->text(), running);
    ASSERT_TRUE(view.outgoingTitleLabel()->isVisible());
    EXPECT_EQ(view.outgoingTitleLabel()->text(), running);
    EXPECT_EQ(view.outgoingTitleLabel()->geometry(), runningPlace) << "where the old one stood";
    const std::vector<MotionStep> in = {{0, 0}, {0.125, 0.5}, {0.25, 1}};
    double moved = 0;
    for (const MotionStep& step : in) {
        kit::FrameClock::shared().advance(step.at - moved);
        moved = step.at;
        EXPECT_NEAR(alphaOf(view.titleLabel()), step.expected, 0.01) << step.at;
        // The two strengths add up to 1 on the way: 0.5 each at 0.125 s. At the end the old title
        // is hidden, which is checked after the loop instead of its alpha.
        if (step.expected < 1) {
            EXPECT_NEAR(alphaOf(view.outgoingTitleLabel()), 1 - step.expected, 0.01) << step.at;
        }
    }
    EXPECT_FALSE(view.outgoingTitleLabel()->isVisible());
}

}  // namespace
}  // namespace brivane::apps_ui
