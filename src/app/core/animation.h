// How a change moves on screen: a spring given by its response (the period of the
// undamped oscillation, in seconds) and damping fraction, or a timing curve over a
// duration. Plain values, so view models name the animation of a change and the UI kit
// runs it.
#pragma once

namespace brivane {

struct Spring {
    double response = 0.55;
    double dampingFraction = 0.825;
    // Kept for completeness; a retargeted spring here always blends at once.
    double blendDuration = 0;

    // The fraction of the way still to go at time t: 1 at the start, then towards 0,
    // below 0 while it overshoots. `initialVelocity` is in fractions of the distance per
    // second towards the target.
    double remaining(double t, double initialVelocity = 0) const;
    // The rate of change of remaining() at time t.
    double remainingRate(double t, double initialVelocity = 0) const;
    // When the spring, started from rest, stays within `tolerance` of its target.
    double settlingDuration(double tolerance = 0.001) const;

    bool operator==(const Spring&) const = default;
};

enum class TimingCurve { linear, easeIn, easeOut, easeInOut };

// The curve's progress (0 to 1) at a fraction (0 to 1) of its duration.
double timingCurveProgress(TimingCurve curve, double fraction);

struct Animation {
    enum class Kind { spring, timing };

    Kind kind = Kind::spring;
    Spring spring = {};
    TimingCurve curve = TimingCurve::easeInOut;
    double timingDuration = 0.35;

    static Animation springWith(double response, double dampingFraction);
    static Animation timing(TimingCurve curve, double duration);
    static Animation easeInOut(double duration) { return timing(TimingCurve::easeInOut, duration); }
    static Animation easeOut(double duration) { return timing(TimingCurve::easeOut, duration); }

    // Progress from 0 towards 1 at time t after a start from rest; a spring may pass 1.
    double progress(double t) const;
    // When the animation is over (a spring's settling time).
    double duration() const;

    bool operator==(const Animation&) const = default;
};

}  // namespace brivane
