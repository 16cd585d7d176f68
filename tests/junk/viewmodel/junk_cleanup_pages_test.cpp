/*
 * Checks the plain functions behind the junk cleanup pages: which screen to show, how each page
 * enters, what the scanning page says, and how the hero picture and the clean button move. The
 * motion functions take a progress amount, a time or both, and return a pose, so exact values can
 * be checked without drawing anything. Spring animations supply the amount: a test feeds
 * progress(s) into a pose function just as a finishing animation would. Floating-point poses are
 * compared within a tolerance, since sines of multiples of pi are not exact.
 */
#include "junk/viewmodel/junk_cleanup_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk_test_support.h"

namespace brivane {
namespace {

using Screen = JunkCleanupScreen;
using RemovalCase = JunkFileRemovalState::Case;
using ScanCase = JunkCleanupState::Case;
constexpr double kPi = std::numbers::pi;

// The rules apply in a fixed order: the execution page if its flag is set and the removal is not
// idle, then the manager if a category is open, then the scan state.
TEST(JunkCleanupPages, ScreenValueExecutionThenManagerThenTheScanState) {
    struct Case {
        bool fullScreen;
        RemovalCase removal;
        bool manager;
        ScanCase state;
        Screen screen;
    };
    // The first seven rows change only the scan state. Missing permission still shows the idle
    // page, and a cancelled or failed scan leads to the review page.
    const std::vector<Case> cases = {
        {false, RemovalCase::idle, false, ScanCase::idle, Screen::idle},
        {false, RemovalCase::idle, false, ScanCase::permissionRequired, Screen::idle},
        {false, RemovalCase::idle, false, ScanCase::preparing, Screen::scanning},
        {false, RemovalCase::idle, false, ScanCase::scanning, Screen::scanning},
        {false, RemovalCase::idle, false, ScanCase::review, Screen::review},
        {false, RemovalCase::idle, false, ScanCase::cancelled, Screen::review},
        {false, RemovalCase::idle, false, ScanCase::failed, Screen::review},
        // A category open over a running scan shows the manager.
        {false, RemovalCase::idle, true, ScanCase::scanning, Screen::detail},
        // The flag alone is not enough: an idle removal leaves the other rules.
        {true, RemovalCase::idle, true, ScanCase::review, Screen::detail},
        {true, RemovalCase::idle, false, ScanCase::review, Screen::review},
        {true, RemovalCase::idle, false, ScanCase::idle, Screen::idle},
        // A removal without the flag is followed over the manager, not full screen.
        {false, RemovalCase::running, true, ScanCase::review, Screen::detail},
        {false, RemovalCase::finished, false, ScanCase::review, Screen::review},
        // The execution page covers the manager while it runs or shows its result.
        {true, RemovalCase::running, true, ScanCase::review, Screen::execution},
        {true, RemovalCase::finished, true, ScanCase::review, Screen::execution},
        {true, RemovalCase::finished, false, ScanCase::idle, Screen::execution},
    };
    for (const auto& c : cases) {
        // The rows have no names, so a failure prints the four inputs to identify the row.
        EXPECT_EQ(junkCleanupScreen(c.fullScreen, c.removal, c.manager, c.state), c.screen)
            << c.fullScreen << " " << static_cast<int>(c.removal) << " " << c.manager << " "
            << static_cast<int>(c.state);
    }
    auto scheduler = std::make_shared<platform::VirtualScheduler>();
    // A newly created model has to agree with the first row through its own screen().
    EXPECT_EQ(JunkCleanupViewModel::create(testing::quietServices(scheduler))->screen(),
              Screen::idle);
}

TEST(JunkCleanupPages, EachPageBringsItsOwnTransition) {
    using Edge = JunkPageEffect::Edge;
    EXPECT_EQ(junkPageEffect(Screen::idle), (JunkPageEffect{Edge::none, 0.985, true}));
    // Compared with a default-constructed effect, so changing the defaults of JunkPageEffect also
    // changes what is expected here.
    EXPECT_EQ(junkPageEffect(Screen::scanning), JunkPageEffect{});
    EXPECT_EQ(junkPageEffect(Screen::review), (JunkPageEffect{Edge::bottom, 1, true}));
    EXPECT_EQ(junkPageEffect(Screen::detail), (JunkPageEffect{Edge::trailing, 1, true}));
    EXPECT_EQ(junkPageEffect(Screen::execution), (JunkPageEffect{Edge::trailing, 1, true}));
}

TEST(JunkCleanupPages, ScanningPathFallsBackToTheHomeFolder) {
    // Only an empty path falls back to the home folder. Another path is shown as it is, without
    // shortening the home part.
    EXPECT_EQ(junkScanningPathText("", "/home/me"), "/home/me");
    EXPECT_EQ(junkScanningPathText("/home/me/.cache/x", "/home/me"), "/home/me/.cache/x");
    EXPECT_EQ(junkScanningTitle(), "Finding junk files...");
    ASSERT_EQ(junkLandingCapabilities().size(), 3u);
    EXPECT_EQ(junkLandingCapabilities()[2], (JunkLandingCapability{"trash.fill", "Trash"}));
}

TEST(JunkCleanupMotion, ScanningHeroFloatsFivePointsWithAPeriodOfPi) {
    // The values follow 5 * sin(2t): at kPi / 4 the sine's argument is kPi / 2, which gives 5. The
    // last moment is one full period after the second and must repeat its offset.
    const std::vector<std::pair<double, double>> moments = {
        {0, 0}, {kPi / 4, 5}, {kPi / 2, 0}, {3 * kPi / 4, -5}, {kPi + kPi / 4, 5}};
    for (const auto& [t, offset] : moments) {
        EXPECT_NEAR(scanningHeroOffsetY(t), offset, 1e-9) << t;
    }
}

// The amount goes from 0, running, to 1, finished. While running, the scale is 0.82 + 0.02 *
// sin(2.5t) and the vertical offset is 6 * sin(1.5t). Both motions are gone at 1, where the pose
// is fixed.
TEST(JunkCleanupMotion, ExecutionHeroBreathesWhileRunningAndRestsWhenFinished) {
    struct Case {
        double amount;
        double t;
        JunkHeroPose pose;
    };
    // The last row is the midpoint at t = 0: the scale is (0.82 + 1.12) / 2 = 0.97 and the
    // horizontal offset is half of -20. Positive vertical offsets point down, so 6 is the lowest
    // point.
    const std::vector<Case> cases = {
        {0, 0, {0.82, 0, 0}},
        {0, kPi / 5, {0.84, 0, 6 * std::sin(1.5 * kPi / 5)}},          // 2.5t = kPi/2: widest
        {0, 3 * kPi / 5, {0.80, 0, 6 * std::sin(1.5 * 3 * kPi / 5)}},  // narrowest
        {0, kPi / 3, {0.82 + 0.02 * std::sin(2.5 * kPi / 3), 0, 6}},   // 1.5t = kPi/2: lowest
        {1, 0, {1.12, -20, 0}},
        {1, kPi / 3, {1.12, -20, 0}},  // at rest: no breathing, no float
        {0.5, 0, {0.97, -10, 0}},
    };
    for (const auto& c : cases) {
        const JunkHeroPose pose = executionHeroPose(c.amount, c.t);
        EXPECT_NEAR(pose.scale, c.pose.scale, 1e-9) << c.amount << " @ " << c.t;
        EXPECT_NEAR(pose.offsetX, c.pose.offsetX, 1e-9) << c.amount << " @ " << c.t;
        EXPECT_NEAR(pose.offsetY, c.pose.offsetY, 1e-9) << c.amount << " @ " << c.t;
    }
}

TEST(JunkCleanupMotion, FinishSpringOvershootsThenSettlesOnTheRestingPose) {
    const Animation spring = executionHeroSpring();
    ASSERT_EQ(spring.kind, Animation::Kind::spring);
    EXPECT_EQ(spring.spring.response, 0.7);
    EXPECT_EQ(spring.spring.dampingFraction, 0.72);
    const double t = 1.0;
    // At the start of the spring the pose must equal the running pose at the same time t, or the
    // picture would jump when the run finishes.
    EXPECT_NEAR(executionHeroPose(spring.progress(0), t).scale, executionHeroPose(0, t).scale,
                1e-9);
    // Under-damped: somewhere on the way the picture grows past its resting size.
    double largest = 0;
    // Samples the spring every hundredth of a second. With a damping of 0.72 it passes its target
    // by about 4 percent of the way, and 0.04 of the 0.30 between 0.82 and 1.12 brings the scale
    // to about 1.13. Clamping the amount at 1 would stop it at 1.12 and fail this test.
    for (double s = 0; s < spring.duration(); s += 0.01)
        largest = std::max(largest, executionHeroPose(spring.progress(s), t).scale);
    EXPECT_GT(largest, 1.125);
    const JunkHeroPose settled = executionHeroPose(spring.progress(spring.duration()), t);
    // A spring only approaches its target, so a small remainder is allowed at the end of its
    // duration.
    EXPECT_NEAR(settled.scale, 1.12, 1e-3);
    EXPECT_NEAR(settled.offsetX, -20, 0.05);
}

TEST(JunkCleanupMotion, CleanButtonEntersFromNinetyPercentWithAFade) {
    EXPECT_EQ(cleanButtonPose(0), (JunkInsertionPose{0.9, 0}));
    EXPECT_EQ(cleanButtonPose(1), (JunkInsertionPose{1, 1}));
    const Animation spring = cleanButtonSpring();
    EXPECT_EQ(spring.spring.response, 0.4);
    EXPECT_EQ(spring.spring.dampingFraction, 0.85);
    // A tenth of a second in, the button is still on its way, so its scale lies strictly between
    // the two ends.
    const JunkInsertionPose halfway = cleanButtonPose(spring.progress(0.1));
    EXPECT_GT(halfway.scale, 0.9);
    EXPECT_LT(halfway.scale, 1.0);
    // Scale and opacity follow the same progress. The scale is 0.9 + 0.1 * progress, so this turns
    // it back into the progress: 0.95 would mean an opacity of 0.5.
    EXPECT_NEAR(halfway.opacity, (halfway.scale - 0.9) / 0.1, 1e-9);
    // A spring that passes its target never makes the button more than opaque.
    EXPECT_EQ(cleanButtonPose(1.05).opacity, 1);
    EXPECT_NEAR(cleanButtonPose(spring.progress(spring.duration())).scale, 1, 1e-3);
}

}  // namespace
}  // namespace brivane
