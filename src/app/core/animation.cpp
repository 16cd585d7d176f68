#include "app/core/animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivane {

namespace {

// Displacement d(t) from the target, with d(0) = 1 and d'(0) = -v0, of a damped
// oscillator whose undamped period is the response.
struct Oscillator {
    double omega;  // natural angular frequency
    double zeta;   // damping ratio

    Oscillator(const Spring& spring)
        : omega(2 * std::numbers::pi / std::max(spring.response, 1e-6)),
          zeta(std::max(spring.dampingFraction, 0.0)) {}

    void at(double t, double v0, double& value, double& rate) const {
        if (zeta < 1) {
            const double wd = omega * std::sqrt(1 - zeta * zeta);
            const double a = 1;
            const double b = (zeta * omega * a - v0) / wd;
            const double decay = std::exp(-zeta * omega * t);
            const double c = std::cos(wd * t);
            const double s = std::sin(wd * t);
            value = decay * (a * c + b * s);
            rate = decay * ((b * wd - zeta * omega * a) * c - (a * wd + zeta * omega * b) * s);
        } else if (zeta == 1) {
            const double b = omega - v0;
            const double decay = std::exp(-omega * t);
            value = (1 + b * t) * decay;
            rate = (b - omega * (1 + b * t)) * decay;
        } else {
            const double root = omega * std::sqrt(zeta * zeta - 1);
            const double r1 = -zeta * omega + root;
            const double r2 = -zeta * omega - root;
            const double c2 = (-v0 - r1) / (r2 - r1);
            const double c1 = 1 - c2;
            value = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
            rate = c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
        }
    }
};

// The x (time) and y (progress) of a cubic Bezier from (0,0) to (1,1) at parameter s.
double bezier(double p1, double p2, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

double cubicProgress(double x1, double y1, double x2, double y2, double x) {
    // The parameter whose x is the fraction, by bisection: x grows with s on [0, 1].
    double low = 0;
    double high = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (bezier(x1, x2, mid) < x ? low : high) = mid;
    }
    return bezier(y1, y2, (low + high) / 2);
}

}  // namespace

double Spring::remaining(double t, double initialVelocity) const {
    double value = 0;
    double rate = 0;
    Oscillator(*this).at(std::max(t, 0.0), initialVelocity, value, rate);
    return value;
}

double Spring::remainingRate(double t, double initialVelocity) const {
    double value = 0;
    double rate = 0;
    Oscillator(*this).at(std::max(t, 0.0), initialVelocity, value, rate);
    return rate;
}

double Spring::settlingDuration(double tolerance) const {
    const Oscillator oscillator(*this);
    const double limit = response * 40;  // a spring with no damping never settles
    if (oscillator.zeta <= 0) {
        return limit;
    }
    if (oscillator.zeta < 1) {
        // Below the envelope C e^(-zeta omega t) it stays in the band; the last exit lies
        // within about a period before that, found by stepping back.
        const double wd = oscillator.omega * std::sqrt(1 - oscillator.zeta * oscillator.zeta);
        const double b = oscillator.zeta * oscillator.omega / wd;
        const double envelope =
            std::log(std::sqrt(1 + b * b) / tolerance) / (oscillator.zeta * oscillator.omega);
        const double step = response / 400;
        for (double t = std::min(envelope, limit); t > 0; t -= step) {
            if (std::abs(remaining(t)) > tolerance) {
                return t + step;
            }
        }
        return 0;
    }
    // From rest a damped spring approaches without passing: find where it enters the band.
    double high = response;
    while (remaining(high) > tolerance && high < limit) {
        high *= 2;
    }
    double low = 0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (remaining(mid) > tolerance ? low : high) = mid;
    }
    return high;
}

double timingCurveProgress(TimingCurve curve, double fraction) {
    const double x = std::clamp(fraction, 0.0, 1.0);
    switch (curve) {
        case TimingCurve::linear:
            return x;
        case TimingCurve::easeIn:
            return cubicProgress(0.42, 0, 1, 1, x);
        case TimingCurve::easeOut:
            return cubicProgress(0, 0, 0.58, 1, x);
        case TimingCurve::easeInOut:
            return cubicProgress(0.42, 0, 0.58, 1, x);
    }
    return x;
}

Animation Animation::springWith(double response, double dampingFraction) {
    Animation animation;
    animation.kind = Kind::spring;
    animation.spring = {response, dampingFraction, 0};
    return animation;
}

Animation Animation::timing(TimingCurve curve, double duration) {
    Animation animation;
    animation.kind = Kind::timing;
    animation.curve = curve;
    animation.timingDuration = duration;
    return animation;
}

double Animation::progress(double t) const {
    if (kind == Kind::spring) {
        return t >= duration() ? 1 : 1 - spring.remaining(t);
    }
    return timingDuration <= 0 ? 1 : timingCurveProgress(curve, t / timingDuration);
}

double Animation::duration() const {
    return kind == Kind::spring ? spring.settlingDuration() : std::max(timingDuration, 0.0);
}

}  // namespace brivane
