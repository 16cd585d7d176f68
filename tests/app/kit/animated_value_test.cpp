#include "app/kit/animated_value.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>

#include "app/kit/frame_clock.h"
#include "kit_test_support.h"

namespace brivane::kit {
namespace {

// The clock frozen for the test's life, at a moment of its own.
struct FrozenClock {
    FrozenClock() { FrameClock::shared().freeze(1000); }
    ~FrozenClock() { FrameClock::shared().unfreeze(); }
};

TEST(AnimatedValue, FollowsTheSpringFrameByFrame) {
    testing::application();
    FrozenClock frozen;
    QWidget owner;
    owner.show();
    AnimatedValue value(&owner, 0);
    const auto spring = Animation::springWith(0.32, 0.88);
    value.animateTo(100, spring);
    ASSERT_TRUE(value.isAnimating());

    double peak = 0;
    for (int frame = 1; frame <= 120; ++frame) {
        FrameClock::shared().advance(1.0 / 120);
        const double t = frame / 120.0;
        if (t < spring.duration()) {
            ASSERT_NEAR(value.value(), 100 * spring.progress(t), 1.0) << t;  // within 1 %
        }
        peak = std::max(peak, value.value());
    }
    const double zeta = 0.88;
    EXPECT_NEAR(peak - 100, 100 * std::exp(-M_PI * zeta / std::sqrt(1 - zeta * zeta)), 0.05);
    EXPECT_FALSE(value.isAnimating());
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
    FrameClock::shared().advance(0.01);
    // Still moving on at its speed (about 6 a second): from rest it would have gone 0.023.
    EXPECT_GT(value.value() - before, 0.05);

    owner.hide();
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
    EXPECT_EQ(ticks, 1);
    clock.unfreeze();
    owner.reset();  // a destroyed owner ends its subscription
    QApplication::processEvents();
    clock.unsubscribe(id);
    EXPECT_FALSE(clock.isRunning());
}

}  // namespace
}  // namespace brivane::kit
