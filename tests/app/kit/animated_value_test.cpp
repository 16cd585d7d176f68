/*
 * Checks animated values and the frame clock that drives them, mostly by freezing the shared clock
 * and advancing it by hand, so that results do not depend on the machine's speed. The value tests
 * compare positions with the spring's own curve, and the clock tests count callbacks and active
 * subscribers. Tests of the running timer need the clock unfrozen, because a frozen one reports
 * that it is not running. The clock is shared by all these tests, so a subscription or a freeze
 * left behind would reach the next one.
 */
#include "app/kit/animated_value.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cmath>
#include <vector>

#include "app/kit/frame_clock.h"
#include "kit_test_support.h"

namespace brivane::kit {
namespace {

// The clock frozen for the test's life, at a moment of its own.
struct FrozenClock {
    FrozenClock() { FrameClock::shared().freeze(1000); }
    // Runs also when a failed ASSERT leaves the test early, so the shared clock does not stay
    // frozen for the next test.
    ~FrozenClock() { FrameClock::shared().unfreeze(); }
};

TEST(AnimatedValue, FollowsTheSpringFrameByFrame) {
    // Qt needs its application object before the first widget is made.
    testing::application();
    FrozenClock frozen;
    QWidget owner;
    // The owner must be visible: under a hidden one the value would jump straight to its target.
    owner.show();
    AnimatedValue value(&owner, 0);
    const auto spring = Animation::springWith(0.32, 0.88);
    value.animateTo(100, spring);
    ASSERT_TRUE(value.isAnimating());

    double peak = 0;
    for (int frame = 1; frame <= 120; ++frame) {
        FrameClock::shared().advance(1.0 / 120);
        // Worked out from the frame number, not summed: frame 12 is 0.1 s, and the 120 frames
        // cover one second.
        const double t = frame / 120.0;
        if (t < spring.duration()) {
            ASSERT_NEAR(value.value(), 100 * spring.progress(t), 1.0) << t;  // within 1 %
        }
        peak = std::max(peak, value.value());
    }
    const double zeta = 0.88;
    // The overshoot of an underdamped spring depends on its damping alone. For 0.88 the exponent
    // is about -5.82, so the peak is about 0.30 above 100. The tolerance leaves room for a true
    // peak that falls between two frames.
    EXPECT_NEAR(peak - 100, 100 * std::exp(-M_PI * zeta / std::sqrt(1 - zeta * zeta)), 0.05);
    EXPECT_FALSE(value.isAnimating());
    // Exact equality: once finished, the value rests on the target itself, not on the curve's last
    // point near it.
    EXPECT_EQ(value.value(), 100);
}

TEST(AnimatedValue, KeepsItsSpeedWhenRetargetedAndJumpsWhileHidden) {
    testing::application();
    FrozenClock frozen;
    QWidget owner;
    owner.show();
    AnimatedValue value(&owner, 0);
    value.animateTo(1, Animation::springWith(0.4, 0.85));
    FrameClock::shared().advance(0.05);
    const double before = value.value();
    value.animateTo(2, Animation::springWith(0.4, 0.85));
    // At the old speed this step covers about 0.06, so the limit of 0.05 tells a kept speed from a
    // fresh start.
    FrameClock::shared().advance(0.01);
    // Still moving on at its speed (about 6 a second): from rest it would have gone 0.023.
    EXPECT_GT(value.value() - before, 0.05);

    owner.hide();
    // No frame is advanced after this call, so the value can only have arrived by jumping.
    value.animateTo(5, Animation::easeOut(0.16));
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(value.value(), 5);
}

TEST(FrameClock, RunsOnlyWhileAVisibleWidgetNeedsIt) {
    testing::application();
    auto& clock = FrameClock::shared();
    auto owner = std::make_unique<QWidget>();
    int ticks = 0;
    const auto id = clock.subscribe(owner.get(), [&](double) { ++ticks; });
    EXPECT_FALSE(clock.isRunning());  // hidden
    owner->show();
    // Lets Qt deliver the events of the show before the clock's state is read; the later changes
    // of visibility do the same.
    QApplication::processEvents();
    EXPECT_TRUE(clock.isRunning());
    owner->hide();
    QApplication::processEvents();
    EXPECT_FALSE(clock.isRunning());
    owner->show();
    QApplication::processEvents();
    EXPECT_TRUE(clock.isRunning());
    clock.freeze(5);
    EXPECT_FALSE(clock.isRunning());  // time stands still
    EXPECT_EQ(clock.now(), 5);
    clock.advance(0.5);
    EXPECT_EQ(clock.now(), 5.5);
    // One advance is one callback, however many frames would fit into its half second.
    EXPECT_EQ(ticks, 1);
    // Unfrozen first, so that the final check finds the clock stopped for want of subscribers and
    // not because it is frozen.
    clock.unfreeze();
    owner.reset();  // a destroyed owner ends its subscription
    QApplication::processEvents();
    // The subscription has already ended with its owner; giving up its id afterwards must still be
    // allowed.
    clock.unsubscribe(id);
    EXPECT_FALSE(clock.isRunning());
}

TEST(FrameClock, APacedSubscriberTicksAtItsIntervalAnEagerOneEveryFrame) {
    testing::application();
    FrozenClock frozen;
    QWidget owner;
    owner.show();
    std::vector<double> paced;
    int eager = 0;
    auto& clock = FrameClock::shared();
    // An eighth of a second is 7.5 frames at sixty a second, so a tick has to wait for the eighth
    // frame: frames 1, 9, 17 and so on to 57, eight ticks in all.
    const auto pacedID = clock.subscribe(
        &owner, [&](double now) { paced.push_back(now); }, 0.125);
    const auto eagerID = clock.subscribe(&owner, [&](double) { ++eager; });
    for (int frame = 0; frame < 60; ++frame) {
        clock.advance(1.0 / 60);
    }
    EXPECT_EQ(eager, 60);
    // One second at sixty frames: the first frame, then one about every eighth of a second.
    ASSERT_GE(paced.size(), 7u);
    ASSERT_LE(paced.size(), 9u);
    for (std::size_t i = 1; i < paced.size(); ++i) {
        // Seven frames, 0.1167 s, fall just short of this limit of 0.117, and nine, 0.15 s, exceed
        // the upper one; only gaps of eight frames, 0.1333 s, pass.
        EXPECT_GE(paced[i] - paced[i - 1], 0.125 - 0.008) << i;
        EXPECT_LE(paced[i] - paced[i - 1], 0.125 + 1.0 / 60 + 1e-9) << i;
    }
    // Both callbacks hold references to locals of this test, so they must be gone from the shared
    // clock before it returns.
    clock.unsubscribe(pacedID);
    clock.unsubscribe(eagerID);
}

TEST(FrameClock, AHiddenOrMinimisedWindowsWidgetsGetNoFrames) {
    testing::application();
    FrozenClock frozen;
    auto& clock = FrameClock::shared();
    // The count covers the whole shared clock, so the checks compare with this starting value and
    // not with zero.
    const int before = clock.activeSubscriberCount();
    QWidget window;
    auto* child = new QWidget(&window);
    int ticks = 0;
    const auto id = clock.subscribe(child, [&](double) { ++ticks; });
    EXPECT_EQ(clock.activeSubscriberCount(), before);  // not shown yet
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(clock.activeSubscriberCount(), before + 1);
    clock.advance(0.1);
    EXPECT_EQ(ticks, 1);

    window.showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(child->isVisible());  // as far as Qt is concerned
    // The child's own visibility has not changed, so the clock must take the state of its window
    // into account.
    EXPECT_EQ(clock.activeSubscriberCount(), before);
    clock.advance(0.1);
    EXPECT_EQ(ticks, 1);

    window.showNormal();
    QApplication::processEvents();
    // The same subscription resumes by itself; nothing subscribes again.
    EXPECT_EQ(clock.activeSubscriberCount(), before + 1);
    clock.advance(0.1);
    EXPECT_EQ(ticks, 2);

    window.hide();
    QApplication::processEvents();
    EXPECT_EQ(clock.activeSubscriberCount(), before);
    clock.advance(0.1);
    EXPECT_EQ(ticks, 2);
    clock.unsubscribe(id);
}

TEST(FrameClock, MinimisingTheWindowStopsTheTimer) {
    testing::application();
    auto& clock = FrameClock::shared();
    // With a frozen clock isRunning() would be false throughout, and the check after minimising
    // would prove nothing.
    ASSERT_FALSE(clock.isFrozen());
    QWidget window;
    // A paced subscriber keeps the timer running too, even between its ticks.
    const auto id = clock.subscribe(
        &window, [](double) {}, 0.25);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(clock.isRunning());
    window.showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(clock.isRunning());
    window.showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(clock.isRunning());
    clock.unsubscribe(id);
}

}  // namespace
}  // namespace brivane::kit
