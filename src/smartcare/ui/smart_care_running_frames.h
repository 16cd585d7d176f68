// How a running card's moving layers are kept cheap. The drifting glows and the picture's
// halo are soft: they are worked out together at a quarter of the card's size, screened
// once onto the glass and kept until one of them has moved far enough to show. The band
// then goes over that, its colour taken through the light it passes under, so a frame of
// the sweep is plain blending. Plain numbers and pixels, tested without a screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "smartcare/viewmodel/smart_care_card_texts.h"

namespace brivane::smartcare::ui {

// The glows are worked out at a quarter of the card's size and blurred by some thirty
// points: a step of four points, one of those pixels, is no coarser than they are drawn.
inline constexpr double kGlowStepPoints = 4;

// Where one drifting glow lies at a moment: its centre on the card, its scale and turn, and
// how far its picture reaches from its centre at scale 1 (its blur included).
struct GlowPlacement {
    double x = 0;
    double y = 0;
    double scale = 1;
    double degrees = 0;
    double reach = 0;
};
// The two ellipses and the streak of a `width` x `height` card at the moment `t`, back to
// front.
std::array<GlowPlacement, 3> glowPlacements(double t, double width, double height);

// How far any point of the glows has moved at most between the moments `from` and `to`.
double glowTravel(double from, double to, double width, double height);
// The same for the halo of a picture of side `size`, which bobs and pulses.
double haloTravel(SmartCareCardPhase phase, double from, double to, double bobPhase, double size);

// Screen blending of premultiplied bytes: each byte of `under` becomes a + b - ab.
void screenOnto(std::uint8_t* under, const std::uint8_t* light, std::size_t bytes);

// A band pixel laid over the light screened onto what is below, as a plain blend: the band
// over the screened result equals the light screened over the band over what is below when
// the band's colour is first taken through the light (both premultiplied ARGB).
std::uint32_t bandThroughLight(std::uint32_t band, std::uint32_t light);

// A row of the band as it slides, between two rows of its picture: each pixel `lower` 256ths
// of the way from `above` to `below` (a missing row is clear), then taken through the light
// under it (bandThroughLight). `count` pixels of each, into `out`.
void bandRowThroughLight(const std::uint32_t* above, const std::uint32_t* below, unsigned lower,
                         const std::uint32_t* light, std::uint32_t* out, std::size_t count);

}  // namespace brivane::smartcare::ui
