#include "smartcare/ui/smart_care_running_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "smartcare/viewmodel/smart_care_card_backdrop.h"

namespace brivane::smartcare::ui {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// A soft shape's picture reaches this far beyond its half size: its blur's reach.
double glowReach(double halfWidth, double halfHeight, double blur) {
    return std::hypot(halfWidth + 1.5 * blur, halfHeight + 1.5 * blur);
}

}  // namespace

std::array<GlowPlacement, 3> glowPlacements(double t, double width, double height) {
    const double W = width;
    const double H = height;
    const GlowDrift drift = glowDrift(t, W, H);
    return {{
        {W / 2 + drift.dx1 - W * 0.18, H / 2 + drift.dy + H * 0.26, drift.scale,
         3 * std::sin(0.7 * t) - 8, glowReach(W * 0.46, H * 0.31, 28)},
        {W / 2 + W * 0.16 + drift.dx2, H / 2 + H * 0.28 - drift.dy, 1.03 - (drift.scale - 0.96),
         3 * std::sin(0.82 * t + 1.2) + 9, glowReach(W * 0.37, H * 0.25, 28)},
        {W / 2 + drift.dx1 * 1.3, H / 2 + drift.dy * 0.4 + H * 0.17, 1, 5 * std::sin(0.65 * t),
         glowReach(W * 0.46, std::max(52.0, H * 0.18) / 2, 22)},
    }};
}

double glowTravel(double from, double to, double width, double height) {
    const auto before = glowPlacements(from, width, height);
    const auto after = glowPlacements(to, width, height);
    double travel = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const GlowPlacement& a = before[i];
        const GlowPlacement& b = after[i];
        // The centre's move, then the farthest point's from the growth and the turn.
        const double moved = std::hypot(b.x - a.x, b.y - a.y) +
                             a.reach * std::abs(b.scale - a.scale) +
                             a.reach * std::max(a.scale, b.scale) *
                                 std::abs(b.degrees - a.degrees) * kRadiansPerDegree;
        travel = std::max(travel, moved);
    }
    return travel;
}

double haloTravel(SmartCareCardPhase phase, double from, double to, double bobPhase, double size) {
    const IllustrationMotion a = illustrationMotion(phase, from, bobPhase);
    const IllustrationMotion b = illustrationMotion(phase, to, bobPhase);
    // It rides the bob, and its edge, blur included, grows with the pulse.
    const double reach = size * 0.95 + 1.5 * 22;
    return std::abs(b.bob - a.bob) + reach * std::abs(b.pulse - a.pulse);
}

// Built for AVX2 as well, where the processor has it: twice the bytes an instruction.
__attribute__((target_clones("avx2", "default"))) void screenOnto(std::uint8_t* under,
                                                                  const std::uint8_t* light,
                                                                  std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned product = static_cast<unsigned>(under[i]) * light[i] + 128;
        under[i] =
            static_cast<std::uint8_t>(under[i] + light[i] - ((product + (product >> 8)) >> 8));
    }
}

std::uint32_t bandThroughLight(std::uint32_t band, std::uint32_t light) {
    const unsigned alpha = band >> 24;
    std::uint32_t out = band & 0xff000000u;
    for (const int shift : {0, 8, 16}) {
        const unsigned b = (band >> shift) & 0xff;
        const unsigned l = (light >> shift) & 0xff;
        const unsigned mixed = alpha * l + b * (255 - l) + 128;
        out |= ((mixed + (mixed >> 8)) >> 8) << shift;
    }
    return out;
}

// Byte by byte in chunks, so the compiler takes many of them to an instruction: the alpha
// byte comes out of the same sum as the colours (a·l + a·(255 - l) is 255·a), given each
// byte its pixel's alpha.
__attribute__((target_clones("avx2", "default"))) void bandRowThroughLight(
    const std::uint32_t* above, const std::uint32_t* below, unsigned lower,
    const std::uint32_t* light, std::uint32_t* out, std::size_t count) {
    constexpr std::size_t kChunk = 64;
    const unsigned upper = 256 - lower;
    std::uint8_t a[kChunk * 4];
    std::uint8_t b[kChunk * 4];
    std::uint8_t mixed[kChunk * 4];
    std::uint8_t alpha[kChunk * 4];
    for (std::size_t start = 0; start < count; start += kChunk) {
        const std::size_t bytes = std::min(kChunk, count - start) * 4;
        for (const auto& [row, into] : {std::pair{above, a}, std::pair{below, b}}) {
            if (row != nullptr) {
                std::memcpy(into, row + start, bytes);
            } else {
                std::memset(into, 0, bytes);
            }
        }
        for (std::size_t i = 0; i < bytes; ++i) {
            mixed[i] = static_cast<std::uint8_t>((a[i] * upper + b[i] * lower + 128) >> 8);
        }
        for (std::size_t i = 0; i < bytes; i += 4) {
            std::memset(alpha + i, mixed[i + 3], 4);
        }
        const auto* over = reinterpret_cast<const std::uint8_t*>(light + start);
        auto* to = reinterpret_cast<std::uint8_t*>(out + start);
        for (std::size_t i = 0; i < bytes; ++i) {
            const unsigned sum = alpha[i] * over[i] + mixed[i] * (255u - over[i]) + 128;
            to[i] = static_cast<std::uint8_t>((sum + (sum >> 8)) >> 8);
        }
    }
}

}  // namespace brivane::smartcare::ui
