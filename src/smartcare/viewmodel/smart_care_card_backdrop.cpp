/*
 * Turns a card's phase, role, size and clock into the numbers for its decorative layers. Nothing
 * is stored between calls, so equal input gives equal output. Most functions first sort the phase
 * into running, result or the rest and then pick constants or scale them by the card. For the
 * picture, the bob from illustrationMotion and the size from illustrationSize are arguments of
 * illustrationOffset, so those two are worked out first.
 */
#include "smartcare/viewmodel/smart_care_card_backdrop.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace brivane {

WashWeights bottomWash(SmartCareCardPhase phase) {
    if (isRunningPhase(phase)) {
        return {0.12, 0, 0.72};
    }
    if (isResultPhase(phase)) {
        return {0.075, 0.08, 0.44};
    }
    return {0.025, 0, 0.44};
}

double scanBandOffset(double elapsed) {
    // Written as a negation so that a NaN, like zero or a negative time, parks the band at its
    // start.
    if (!(elapsed > 0)) {
        return kScanBandStart;
    }
    // The remainder runs from 0 up to but not including 1. At 0.925 s it is 0.5 and the offset is
    // -0.72 + 0.5 * 1.44 = 0, the card's centre; at 1.85 s it is 0 again and the band is back at
    // -0.72.
    const double cycle = std::fmod(elapsed, kScanBandPeriod) / kScanBandPeriod;
    return kScanBandStart + cycle * (2 * -kScanBandStart);
}

GlowDrift glowDrift(double t, double width, double height) {
    // The sines have different rates and starting angles, so the two glows do not move in step.
    // The scale stays between 0.91 and 1.01.
    return {std::sin(0.9 * t) * width * 0.035, std::sin(0.72 * t + 1.7) * width * 0.045,
            std::sin(1.05 * t + 0.4) * height * 0.025, 0.96 + 0.05 * std::sin(1.25 * t)};
}

double illustrationPhase(const std::string& moduleID) {
    // Gives 0 to 4, used as radians in the bob's sine; modules with different remainders bob out
    // of step.
    const auto h = static_cast<long long>(std::hash<std::string>{}(moduleID) % 5);
    return static_cast<double>(std::llabs(h));
}

IllustrationMotion illustrationMotion(SmartCareCardPhase phase, double t, double bobPhase) {
    const bool running = isRunningPhase(phase);
    const double e = std::sin(1.25 * t);
    IllustrationMotion m;
    m.bob = std::sin(1.9 * t + bobPhase) * (running ? 5 : 3);
    m.wobble = running ? 2 * e : e;
    m.pulse = running ? 0.94 + 0.08 * std::sin(2.1 * t) : isResultPhase(phase) ? 0.92 : 0.78;
    return m;
}

double illustrationSize(SmartCareCardRole role, SmartCareCardPhase phase, double width,
                        double height) {
    if (isRunningPhase(phase)) {
        return std::min(210.0, height * 0.58);
    }
    const bool result = isResultPhase(phase);
    switch (role) {
        case SmartCareCardRole::hero:
            return result ? std::min(165.0, height * 0.62) : std::min(145.0, height * 0.5);
        case SmartCareCardRole::compact:
            // Only this case looks at the width, for a narrow card: at 220 by 240 the limits are
            // 132, 110.4 and 118.8, so the picture is 110.4.
            return result ? std::min(160.0, height * 0.74)
                          : std::min({132.0, height * 0.46, width * 0.54});
        case SmartCareCardRole::wide:
            return result ? std::min(160.0, height * 0.78) : std::min(120.0, height * 0.72);
    }
    return 0;
}

IllustrationOffset illustrationOffset(SmartCareCardRole role, SmartCareCardPhase phase,
                                      double width, double /*height*/, double size, double bob) {
    if (isRunningPhase(phase)) {
        return {0, bob - 4};
    }
    const bool result = isResultPhase(phase);
    const double c = role == SmartCareCardRole::compact ? 0.18 : 0.28;
    double d = 0;
    switch (role) {
        case SmartCareCardRole::hero:
            d = result ? -52 : -28;
            break;
        case SmartCareCardRole::compact:
            d = result ? -42 : -10;
            break;
        case SmartCareCardRole::wide:
            d = result ? -36 : 6;
            break;
    }
    // The first limit keeps 20 points between picture and side edge, the second caps the shift at
    // a share of the width. A wide card of 400 with a picture of 120 gets min(120, 112) = 112.
    return {std::min(std::max(0.0, (width - size) / 2 - 20), width * c), bob + d};
}

IllustrationStyle illustrationStyle(SmartCareCardPhase phase) {
    switch (phase) {
        case SmartCareCardPhase::active:
        case SmartCareCardPhase::cleaning:
            return {0.44, 0.24, 0.2, 0.12, 1.0, 0.38, 18, true};
        case SmartCareCardPhase::review:
        case SmartCareCardPhase::done:
            return {0.28, 0.15, 0.12, 0.07, 0.78, 0.22, 10, false};
        case SmartCareCardPhase::skipped:
            return {0.28, 0.15, 0.12, 0.07, 0.5, 0.22, 10, false};
        case SmartCareCardPhase::completed:
            return {0.14, 0.08, 0.06, 0.03, 0.62, 0.12, 10, false};
        default:
            return {0.14, 0.08, 0.06, 0.03, 0.42, 0.12, 10, false};
    }
}

bool illustrationIsGrey(SmartCareCardPhase phase, bool isSelectedForClean) {
    return phase == SmartCareCardPhase::skipped ||
           (phase == SmartCareCardPhase::review && !isSelectedForClean);
}

}  // namespace brivane

namespace brivane {

double illustrationIconBlur(SmartCareCardPhase phase) {
    return isResultPhase(phase) ? 0.35 : 0;
}

std::array<GlowMaskStop, 4> scanGlowMask() {
    return {{{0, 0}, {0.25, 0.15}, {0.52, 1}, {1, 1}}};
}

double cardFrameInterval(SmartCareCardPhase phase) {
    if (isRunningPhase(phase)) {
        // The band and its light are soft (blurred 14 points and more), so steps of about
        // a fortieth of the card's height, thirty a second, show it gliding at half the
        // work of a step every frame.
        return 1.0 / 30;
    }
    // The bob's fastest (3 points at 1.9 per second) and the rock's at the edge of the
    // largest resting picture (1 degree at 1.25 per second, 82 points out).
    constexpr double kPi = 3.14159265358979323846;
    // About 7.49 points a second, so the interval is about 0.067 s, or 15 frames a second. The
    // factors repeat the resting amplitudes and rates in illustrationMotion and half of the 165
    // cap in illustrationSize; change them together.
    const double fastest = 3 * 1.9 + 82 * kPi / 180 * 1.25;
    return 0.5 / fastest;
}

SmartCareCardLayout cardLayout(SmartCareCardPhase phase) {
    if (isRunningPhase(phase)) {
        return SmartCareCardLayout::running;
    }
    if (isWaitingPhase(phase)) {
        return SmartCareCardLayout::waiting;
    }
    if (phase == SmartCareCardPhase::completed) {
        return SmartCareCardLayout::completed;
    }
    return SmartCareCardLayout::result;
}

double cardLayoutScale(SmartCareCardLayout layout) {
    return layout == SmartCareCardLayout::running ? 0.985 : 1;
}

}  // namespace brivane
