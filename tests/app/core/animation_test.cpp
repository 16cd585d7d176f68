/*
 * Compares springs and timing curves with values worked out from the mathematics of a damped
 * oscillator instead of stored samples. The springs are sampled over time and judged by their
 * peak, settling time and starting rate; the curves by their end points, monotony and symmetry.
 * Progress is the way covered and may pass 1, while remaining is the way left, which starts at 1.
 */
#include "app/core/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace brivane {
namespace {

// The springs the screens use, by response and damping fraction.
constexpr std::pair<double, double> kSprings[] = {
    {0.32, 0.88}, {0.32, 0.9}, {0.6, 0.86}, {0.4, 0.85}, {0.55, 0.85}, {0.3, 0.5},
};

TEST(Spring, OvershootsAndSettlesAsItsParametersSay) {
    for (const auto& [response, damping] : kSprings) {
        SCOPED_TRACE(std::to_string(response) + "/" + std::to_string(damping));
        const auto animation = Animation::springWith(response, damping);
        // Sampled peak against the damped oscillator's: overshoot e^(-pi z / sqrt(1 - z^2))
        // at half the damped period, the period being response / sqrt(1 - z^2).
        const double root = std::sqrt(1 - damping * damping);
        // For response 0.3 and damping 0.5, root is 0.866, so the overshoot is e^-1.814, about
        // 0.163, and the peak comes at 0.3 / 1.732, about 0.173. Damping must stay below 1 here,
        // or root would be zero or undefined.
        const double expectedOvershoot = std::exp(-std::numbers::pi * damping / root);
        const double expectedPeakTime = response / (2 * root);
        double peak = 0;
        double peakTime = 0;
        // The step is this fine because the tolerance is 1 % of the overshoot itself, which at
        // damping 0.9 is only about 0.0015.
        for (double t = 0; t < 3 * response; t += response / 20000) {
            if (animation.progress(t) > peak) {
                peak = animation.progress(t);
                peakTime = t;
            }
        }
        EXPECT_NEAR(peak - 1, expectedOvershoot, expectedOvershoot * 0.01);
        EXPECT_NEAR(peakTime, expectedPeakTime, expectedPeakTime * 0.01);

        // Settled: within 0.1 % from the settling time on, and not long before it.
        const double settle = animation.spring.settlingDuration(0.001);
        for (double t = settle; t < settle + 4 * response; t += response / 500) {
            ASSERT_LE(std::abs(animation.spring.remaining(t)), 0.001) << t;
        }
        // Keeps the settling time tight: an overly long one would pass the loop above but fail
        // here.
        EXPECT_GT(std::abs(animation.spring.remaining(settle - response / 100)), 0.001 * 0.99);
        EXPECT_EQ(animation.progress(settle + 1), 1);
    }
}

TEST(Spring, StartsAtRestAndCarriesAnInitialVelocity) {
    const Spring critical{0.5, 1.0};
    const Spring over{0.5, 1.5};
    for (const Spring& spring : {Spring{0.4, 0.85}, critical, over}) {
        EXPECT_DOUBLE_EQ(spring.remaining(0), 1);
        EXPECT_NEAR(spring.remainingRate(0), 0, 1e-9);
        // A velocity of 3 towards the target shrinks the remaining way, hence the negative rate.
        EXPECT_NEAR(spring.remainingRate(0, 3), -3, 1e-9);
        // The rate is the derivative of the remaining way.
        const double h = 1e-6;
        EXPECT_NEAR((spring.remaining(0.1 + h, 2) - spring.remaining(0.1 - h, 2)) / (2 * h),
                    spring.remainingRate(0.1, 2), 1e-4);
    }
    // Damped enough, it never passes its target from rest.
    for (double t = 0; t < 3; t += 0.001) {
        ASSERT_GE(critical.remaining(t), 0);
        ASSERT_GE(over.remaining(t), 0);
    }
    // With the same response, heavier damping creeps towards the target and settles later.
    EXPECT_GT(over.settlingDuration(), critical.settlingDuration());
}

TEST(TimingCurve, RunsFromZeroToOneAlongItsShape) {
    for (auto curve :
         {TimingCurve::linear, TimingCurve::easeIn, TimingCurve::easeOut, TimingCurve::easeInOut}) {
        EXPECT_NEAR(timingCurveProgress(curve, 0), 0, 1e-9);
        EXPECT_NEAR(timingCurveProgress(curve, 1), 1, 1e-9);
        double previous = 0;
        for (double x = 0; x <= 1; x += 0.01) {
            const double y = timingCurveProgress(curve, x);
            // The small slack lets rounding noise pass without hiding a real step backwards.
            ASSERT_GE(y + 1e-12, previous);
            previous = y;
        }
    }
    EXPECT_NEAR(timingCurveProgress(TimingCurve::easeInOut, 0.5), 0.5, 1e-6);
    EXPECT_NEAR(timingCurveProgress(TimingCurve::easeInOut, 0.25),
                1 - timingCurveProgress(TimingCurve::easeInOut, 0.75), 1e-6);
    EXPECT_GT(timingCurveProgress(TimingCurve::easeOut, 0.25), 0.25);
    EXPECT_LT(timingCurveProgress(TimingCurve::easeIn, 0.25), 0.25);

    const auto fade = Animation::easeOut(0.16);
    EXPECT_DOUBLE_EQ(fade.duration(), 0.16);
    // Asked beyond its duration, 0.2 against 0.16, the animation holds at exactly 1.
    EXPECT_EQ(fade.progress(0.2), 1);
}

}  // namespace
}  // namespace brivane
