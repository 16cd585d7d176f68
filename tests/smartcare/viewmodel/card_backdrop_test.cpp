/*
 * Pins the numbers behind a card's moving backdrop: the sweeping band, the drifting glow, and the
 * illustration's motion, size, offset and style. Time is passed in as plain seconds, so the tests
 * need no clock and can pick moments where a sine is 0 or 1. Most tests walk a table of rows and
 * print the phase or time of the failing one. The frame interval test ties two parts together,
 * since it measures the interval against the motion and band functions themselves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "smartcare/viewmodel/smart_care_card_backdrop.h"

namespace brivane {
namespace {

using P = SmartCareCardPhase;
using R = SmartCareCardRole;

TEST(SmartCareBackdrop, TheBandSweepsDownInOnePeriodThenJumpsBack) {
    // The offset runs from -0.72 to 0.72 over 1.85 seconds. A quarter of the way it is -0.72 +
    // 1.44 / 4 = -0.36. At exactly 1.85 it is back at the start, and 2.5 periods land on the
    // middle again. A negative time holds the start position.
    const std::vector<std::pair<double, double>> rows = {
        {0, -0.72},
        {-1, -0.72},
        {1.85 / 4, -0.36},
        {1.85 / 2, 0},
        {1.85 * 0.999, 0.72 - 1.44 * 0.001},
        {1.85, -0.72},
        {1.85 * 2.5, 0},
    };
    for (const auto& [elapsed, offset] : rows) {
        EXPECT_NEAR(scanBandOffset(elapsed), offset, 1e-9) << elapsed;
    }
}

TEST(SmartCareBackdrop, GlowDriftsAtKnownMoments) {
    // At time 0 only the fixed phase shifts are left: the second glow sits at sin(1.7) * 18, about
    // 17.85 across, and the drift down is sin(0.4) * 7.5, about 2.92.
    const auto still = glowDrift(0, 400, 300);
    EXPECT_DOUBLE_EQ(still.dx1, 0);
    EXPECT_NEAR(still.dx2, std::sin(1.7) * 400 * 0.045, 1e-12);
    EXPECT_NEAR(still.dy, std::sin(0.4) * 300 * 0.025, 1e-12);
    EXPECT_DOUBLE_EQ(still.scale, 0.96);
    // A quarter of the scale's cycle, about 1.26 seconds. The scale peaks here at 1.01, which is
    // 0.05 above its value at time 0.
    const double quarter = M_PI / 2 / 1.25;  // sin(1.25 t) = 1
    EXPECT_NEAR(glowDrift(quarter, 400, 300).scale, 1.01, 1e-12);
    // A card 0 high drifts only sideways.
    EXPECT_DOUBLE_EQ(glowDrift(3, 400, 0).dy, 0);
}

TEST(SmartCareBackdrop, BobWobbleAndPulseByPhaseGroup) {
    // About 0.83 seconds, chosen so that the bob is at its full height and the expected column
    // holds plain 5 and 3.
    const double t = M_PI / 2 / 1.9;  // sin(1.9 t) = 1 with phase 0
    // The wobble runs on a slower sine than the bob, so it is not at its peak here: e is about
    // 0.86, which makes the running phases wobble about 1.72 and the others 0.86.
    const double e = std::sin(1.25 * t);
    struct Row {
        P phase;
        double bob, wobble, pulse;
    };
    const std::vector<Row> rows = {
        {P::active, 5, 2 * e, 0.94 + 0.08 * std::sin(2.1 * t)},
        {P::cleaning, 5, 2 * e, 0.94 + 0.08 * std::sin(2.1 * t)},
        {P::review, 3, e, 0.92},
        {P::done, 3, e, 0.92},
        {P::completed, 3, e, 0.78},
        {P::failed, 3, e, 0.78},
    };
    for (const auto& row : rows) {
        const auto m = illustrationMotion(row.phase, t, 0);
        EXPECT_NEAR(m.bob, row.bob, 1e-12) << describe(row.phase);
        EXPECT_NEAR(m.wobble, row.wobble, 1e-12) << describe(row.phase);
        EXPECT_NEAR(m.pulse, row.pulse, 1e-12) << describe(row.phase);
    }
    // The phase derived from an id must stay in [0, 5) and be the same on each call, or a card's
    // picture would jump between frames.
    EXPECT_GE(illustrationPhase("junk"), 0);
    EXPECT_LT(illustrationPhase("junk"), 5);
    EXPECT_EQ(illustrationPhase("junk"), illustrationPhase("junk"));
}

TEST(SmartCareBackdrop, IllustrationSizeByRoleAndPhase) {
    struct Row {
        R role;
        P phase;
        double w, h, size;
    };
    // Size is a share of the card's height until a cap takes over. A running hero 310 high gives
    // 0.58 * 310 = 179.8, while a running wide card 400 high would give 232 and stops at 210. A
    // narrow compact card is held by its width instead: 0.54 * 240 = 129.6.
    const std::vector<Row> rows = {
        {R::hero, P::active, 700, 310, 179.8},      {R::wide, P::cleaning, 700, 400, 210},
        {R::hero, P::review, 700, 220, 136.4},      {R::hero, P::review, 700, 400, 165},
        {R::hero, P::pending, 700, 310, 145},       {R::compact, P::done, 240, 220, 160},
        {R::compact, P::pending, 240, 310, 129.6},  {R::compact, P::pending, 400, 310, 132},
        {R::compact, P::completed, 400, 155, 71.3}, {R::wide, P::skipped, 480, 155, 120.9},
        {R::wide, P::dimmed, 480, 155, 111.6},      {R::wide, P::dimmed, 480, 310, 120},
    };
    for (const auto& row : rows) {
        EXPECT_NEAR(illustrationSize(row.role, row.phase, row.w, row.h), row.size, 1e-9)
            << describe(row.role) << " " << describe(row.phase) << " " << row.w << "x" << row.h;
    }
}

TEST(SmartCareBackdrop, IllustrationOffsetPushesRightOutsideTheRunningPhases) {
    struct Row {
        R role;
        P phase;
        double w, size, bob;
        IllustrationOffset offset;
    };
    // The push to the right is the smaller of the free side space less 20 and a share of the
    // width. For the hero in review that is (700 - 136) / 2 - 20 = 262 against 0.28 * 700 = 196.
    // It stops at 0 when the picture nearly fills the card. The bob is subtracted from y, so a
    // positive bob lifts the picture.
    const std::vector<Row> rows = {
        {R::hero, P::active, 700, 180, 2, {0, -2}},
        {R::hero, P::review, 700, 136, 0, {196, -52}},      // min(262, 196)
        {R::wide, P::dimmed, 480, 111.6, 1, {134.4, 7}},    // min(164.2, 134.4)
        {R::compact, P::review, 246, 160, 0, {23, -42}},    // min(23, 44.28)
        {R::compact, P::pending, 246, 132, -1, {37, -11}},  // min(37, 44.28)
        {R::wide, P::completed, 100, 80, 0, {0, 6}},        // (100-80)/2-20 < 0
        {R::hero, P::failed, 700, 145, 0, {196, -28}},
    };
    for (const auto& row : rows) {
        const auto o = illustrationOffset(row.role, row.phase, row.w, 0, row.size, row.bob);
        EXPECT_NEAR(o.x, row.offset.x, 1e-9) << describe(row.role) << " " << describe(row.phase);
        EXPECT_NEAR(o.y, row.offset.y, 1e-9) << describe(row.role) << " " << describe(row.phase);
    }
}

TEST(SmartCareBackdrop, HaloAndShadowByPhaseAndGreyWhenLeftOut) {
    EXPECT_EQ(illustrationStyle(P::active),
              (IllustrationStyle{0.44, 0.24, 0.2, 0.12, 1, 0.38, 18, true}));
    EXPECT_EQ(illustrationStyle(P::skipped).opacity, 0.5);
    EXPECT_EQ(illustrationStyle(P::done).opacity, 0.78);
    EXPECT_EQ(illustrationStyle(P::completed).opacity, 0.62);
    EXPECT_EQ(illustrationStyle(P::stopped).opacity, 0.42);
    // The flag matters in review, where false turns the picture grey. A skipped card is grey even
    // with true, and a done card keeps its colour even with false.
    EXPECT_TRUE(illustrationIsGrey(P::skipped, true));
    EXPECT_TRUE(illustrationIsGrey(P::review, false));
    EXPECT_FALSE(illustrationIsGrey(P::review, true));
    EXPECT_FALSE(illustrationIsGrey(P::done, false));
    EXPECT_EQ(bottomWash(P::cleaning), (WashWeights{0.12, 0, 0.72}));
    EXPECT_EQ(bottomWash(P::done), (WashWeights{0.075, 0.08, 0.44}));
    EXPECT_EQ(bottomWash(P::completed), (WashWeights{0.025, 0, 0.44}));
}

TEST(SmartCareBackdrop, ARestingCardTicksOnlyAsOftenAsItsPictureMovesHalfAPoint) {
    const P all[] = {P::pending, P::active, P::cleaning, P::completed, P::review,
                     P::skipped, P::done,   P::stopped,  P::failed,    P::dimmed};
    for (const P phase : all) {
        const double interval = cardFrameInterval(phase);
        if (isRunningPhase(phase)) {
            // The soft band steps about a fortieth of the card's height a frame, on a
            // clock of its own rather than every frame.
            EXPECT_GT(interval, 1.0 / 60) << describe(phase);
            // The band covers 1.44 / 1.85, about 0.78 of the height a second, so this bound keeps
            // the interval under about 0.037 seconds. Starting at 1 stays clear of the jump at
            // 1.85, which would make the difference negative and pass for nothing.
            EXPECT_LT(scanBandOffset(1 + interval) - scanBandOffset(1), 1.0 / 35)
                << describe(phase);
            // The limits below are for resting cards; a running card's rate is set by the band.
            continue;
        }
        EXPECT_GT(interval, 1.0 / 60) << describe(phase);
        // Between two frames the picture's centre and the rim of the largest resting
        // picture (164 points across) move half a point at most.
        double most = 0;
        // Ten seconds hold about three bob cycles and two wobble cycles, so the fine steps meet
        // the moments where both move fastest together.
        for (double t = 0; t < 10; t += 0.001) {
            const auto a = illustrationMotion(phase, t, 2);
            const auto b = illustrationMotion(phase, t + interval, 2);
            // The wobble is in degrees, so it is turned into radians and multiplied by the 82
            // point radius. A tenth of a degree moves the rim by about 0.14 points.
            const double rim = std::abs(b.wobble - a.wobble) * M_PI / 180 * 82;
            most = std::max(most, std::abs(b.bob - a.bob) + rim);
        }
        EXPECT_LE(most, 0.5 + 1e-9) << describe(phase);
        // The lower bound catches an interval that is too short, which would redraw more often for
        // movement nobody can see.
        EXPECT_GT(most, 0.4) << describe(phase) << ": no more often than it needs";
    }
}

TEST(SmartCareBackdrop, LayoutsTheirEntranceAndThePicturesSoftening) {
    struct Row {
        P phase;
        SmartCareCardLayout layout;
        double scale;
        double blur;
    };
    using L = SmartCareCardLayout;
    // The running layout is the one that enters slightly shrunk, at 0.985. The icon blur goes with
    // the result layout, so a phase moved to another layout needs both columns looked at.
    const std::vector<Row> rows = {
        {P::active, L::running, 0.985, 0},  {P::cleaning, L::running, 0.985, 0},
        {P::pending, L::waiting, 1, 0},     {P::stopped, L::waiting, 1, 0},
        {P::failed, L::waiting, 1, 0},      {P::dimmed, L::waiting, 1, 0},
        {P::completed, L::completed, 1, 0}, {P::review, L::result, 1, 0.35},
        {P::skipped, L::result, 1, 0.35},   {P::done, L::result, 1, 0.35},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(cardLayout(row.phase), row.layout) << describe(row.phase);
        EXPECT_EQ(cardLayoutScale(cardLayout(row.phase)), row.scale) << describe(row.phase);
        EXPECT_EQ(illustrationIconBlur(row.phase), row.blur) << describe(row.phase);
    }
    // The glow fades out towards the top and is whole below the middle.
    const auto mask = scanGlowMask();
    EXPECT_EQ(mask.front().opacity, 0);
    EXPECT_EQ(mask[1].at, 0.25);
    EXPECT_EQ(mask[1].opacity, 0.15);
    EXPECT_EQ(mask[2].at, 0.52);
    EXPECT_EQ(mask.back().opacity, 1);
}

}  // namespace
}  // namespace brivane
