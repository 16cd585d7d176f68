// The numbers behind a Smart Care card's decorative layers: the bottom wash, the sweeping
// scan band with its drifting glows, and the module picture's size, place, halo and
// motion. All are functions of the phase, the role, the card's size and the time t in
// seconds, so a frozen clock gives a fixed frame.
#pragma once

#include <array>
#include <string>

#include "smartcare/viewmodel/smart_care_card_texts.h"

namespace brivane {

struct WashWeights {
    double themeOpacity = 0;    // the middle stop, the module's colour
    double magentaOpacity = 0;  // the bottom stop, the accent magenta
    double heightFraction = 0;  // of the card's height
    bool operator==(const WashWeights&) const = default;
};
WashWeights bottomWash(SmartCareCardPhase phase);

inline constexpr double kScanBandPeriod = 1.85;
inline constexpr double kScanBandStart = -0.72;
// The band's centre as a fraction of the card's height below its centre, `elapsed`
// seconds after the band came on screen: a linear sweep from -0.72 to 0.72 that jumps
// back and starts again.
double scanBandOffset(double elapsed);

struct GlowDrift {
    double dx1 = 0;
    double dx2 = 0;
    double dy = 0;
    double scale = 0;
};
GlowDrift glowDrift(double t, double width, double height);

// The module's bob phase, from its id.
double illustrationPhase(const std::string& moduleID);
struct IllustrationMotion {
    double bob = 0;
    double wobble = 0;  // degrees
    double pulse = 0;
};
IllustrationMotion illustrationMotion(SmartCareCardPhase phase, double t, double bobPhase);

double illustrationSize(SmartCareCardRole role, SmartCareCardPhase phase, double width,
                        double height);
struct IllustrationOffset {
    double x = 0;
    double y = 0;
    bool operator==(const IllustrationOffset&) const = default;
};
IllustrationOffset illustrationOffset(SmartCareCardRole role, SmartCareCardPhase phase,
                                      double width, double height, double size, double bob);

struct IllustrationStyle {
    double g1 = 0, g2 = 0, g3 = 0, g4 = 0;  // the halo's opacities
    double opacity = 0;                     // q
    double shadowOpacity = 0;               // k
    double shadowRadius = 0;                // r
    bool shadowFollowsBob = false;          // v = 9 - bob, else 5
    bool operator==(const IllustrationStyle&) const = default;
};
IllustrationStyle illustrationStyle(SmartCareCardPhase phase);
// Grey in skipped, and in review while the module is deselected.
bool illustrationIsGrey(SmartCareCardPhase phase, bool isSelectedForClean);
// The softening of the picture itself: 0.35 in the result phases, none otherwise.
double illustrationIconBlur(SmartCareCardPhase phase);

// The glow's fade towards the card's top: opacity at fractions of the height.
struct GlowMaskStop {
    double at = 0;
    double opacity = 0;
};
std::array<GlowMaskStop, 4> scanGlowMask();

// Seconds between two frames a card needs: a thirtieth while the band sweeps; otherwise the
// picture only bobs and rocks, a few points a second, so a frame every time it has moved
// half a point at most (drawn smoothly, a step that small does not show).
double cardFrameInterval(SmartCareCardPhase phase);

// The four layouts of a card's texts; a phase change within one keeps it.
enum class SmartCareCardLayout { running, waiting, completed, result };
SmartCareCardLayout cardLayout(SmartCareCardPhase phase);
// A layout's content enters from and leaves to this scale (about the centre) as it fades.
double cardLayoutScale(SmartCareCardLayout layout);

}  // namespace brivane
