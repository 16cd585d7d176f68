// How a running card's band, glows and halo are blended and when they need drawing again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "smartcare/ui/smart_care_running_frames.h"
#include "smartcare/viewmodel/smart_care_card_backdrop.h"

namespace brivane::smartcare::ui {
namespace {

// Premultiplied ARGB from its four bytes.
std::uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Screen blending byte by byte, and source-over, as the painter does them.
std::uint32_t screened(std::uint32_t light, std::uint32_t under) {
    std::uint8_t bytes[4];
    std::uint8_t over[4];
    std::memcpy(bytes, &under, 4);
    std::memcpy(over, &light, 4);
    screenOnto(bytes, over, 4);
    std::uint32_t out = 0;
    std::memcpy(&out, bytes, 4);
    return out;
}
std::uint32_t sourceOver(std::uint32_t top, std::uint32_t under) {
    const unsigned alpha = top >> 24;
    std::uint32_t out = 0;
    for (const int shift : {0, 8, 16, 24}) {
        const unsigned value =
            ((top >> shift) & 0xff) + (((under >> shift) & 0xff) * (255 - alpha) + 127) / 255;
        out |= std::min(value, 255u) << shift;
    }
    return out;
}

TEST(SmartCareRunningFrames, ScreenBlendingLightensByteByByte) {
    struct Row {
        std::uint8_t under, light, out;
    };
    const std::vector<Row> rows = {
        {0, 0, 0}, {0, 200, 200}, {200, 0, 200}, {255, 40, 255}, {128, 128, 192}, {255, 255, 255},
    };
    for (const Row& row : rows) {
        std::uint8_t under = row.under;
        screenOnto(&under, &row.light, 1);
        EXPECT_EQ(under, row.out) << int(row.under) << " under " << int(row.light);
    }
}

// The band goes over the light screened onto the glass, so a frame of its sweep is plain
// blending; the picture must be the one of the light screened over the band over the glass.
TEST(SmartCareRunningFrames, TheBandTakenThroughTheLightLooksAsUnderIt) {
    const std::uint32_t glasses[] = {argb(220, 30, 40, 60), argb(255, 10, 10, 12), argb(0, 0, 0, 0),
                                     argb(120, 100, 20, 90)};
    const std::uint32_t bands[] = {argb(0, 0, 0, 0), argb(41, 8, 37, 16), argb(61, 61, 61, 61),
                                   argb(255, 51, 230, 102)};
    const std::uint32_t lights[] = {argb(0, 0, 0, 0), argb(107, 22, 96, 43),
                                    argb(255, 255, 255, 255), argb(180, 40, 170, 70)};
    for (const std::uint32_t glass : glasses) {
        for (const std::uint32_t band : bands) {
            for (const std::uint32_t light : lights) {
                const std::uint32_t wanted = screened(light, sourceOver(band, glass));
                const std::uint32_t got =
                    sourceOver(bandThroughLight(band, light), screened(light, glass));
                for (const int shift : {0, 8, 16, 24}) {
                    const int a = static_cast<int>((wanted >> shift) & 0xff);
                    const int b = static_cast<int>((got >> shift) & 0xff);
                    EXPECT_NEAR(a, b, 2) << std::hex << glass << " " << band << " " << light;
                }
                // Still a premultiplied colour, as the band's alpha.
                const std::uint32_t through = bandThroughLight(band, light);
                EXPECT_EQ(through >> 24, band >> 24);
                for (const int shift : {0, 8, 16}) {
                    EXPECT_LE((through >> shift) & 0xff, through >> 24);
                }
            }
        }
    }
}

// A row of the sliding band comes out as mixing its two rows of the picture pixel by pixel
// and taking each through the light, over rows longer than the pieces it is worked in and
// with either row missing at the band's ends.
TEST(SmartCareRunningFrames, ARowOfTheBandIsItsTwoRowsMixedAndTakenThroughTheLight) {
    std::uint32_t seed = 5;
    const auto premultiplied = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        const unsigned a = seed >> 24;
        const auto part = [&](int shift) { return ((seed >> shift) & 0xff) * a / 255; };
        return argb(a, part(16), part(8), part(0));
    };
    constexpr std::size_t kCount = 150;
    std::vector<std::uint32_t> above(kCount);
    std::vector<std::uint32_t> below(kCount);
    std::vector<std::uint32_t> light(kCount);
    for (std::size_t x = 0; x < kCount; ++x) {
        above[x] = premultiplied();
        below[x] = premultiplied();
        light[x] = premultiplied();
    }
    for (const bool hasAbove : {true, false}) {
        for (const bool hasBelow : {true, false}) {
            for (const unsigned lower : {0u, 1u, 77u, 128u, 255u, 256u}) {
                std::vector<std::uint32_t> out(kCount);
                bandRowThroughLight(hasAbove ? above.data() : nullptr,
                                    hasBelow ? below.data() : nullptr, lower, light.data(),
                                    out.data(), kCount);
                for (std::size_t x = 0; x < kCount; ++x) {
                    const std::uint32_t a = hasAbove ? above[x] : 0;
                    const std::uint32_t b = hasBelow ? below[x] : 0;
                    std::uint32_t mixed = 0;
                    for (const int shift : {0, 8, 16, 24}) {
                        mixed |= ((((a >> shift) & 0xff) * (256 - lower) +
                                   ((b >> shift) & 0xff) * lower + 128) >>
                                  8)
                                 << shift;
                    }
                    ASSERT_EQ(out[x], bandThroughLight(mixed, light[x]))
                        << x << " " << lower << " " << hasAbove << hasBelow;
                }
            }
        }
    }
}

TEST(SmartCareRunningFrames, TheGlowsTravelNoLessThanAnyPointOfThemMoves) {
    constexpr double kRadiansPerDegree = 0.017453292519943295;
    for (const auto& [w, h] : {std::pair{718.0, 310.0}, {246.0, 310.0}, {1040.0, 300.0}}) {
        EXPECT_EQ(glowTravel(7, 7, w, h), 0);
        for (const double t : {0.0, 1.3, 4.2, 11.7}) {
            for (const double dt : {1.0 / 60, 0.1, 0.5}) {
                const auto before = glowPlacements(t, w, h);
                const auto after = glowPlacements(t + dt, w, h);
                double farthest = 0;
                for (std::size_t i = 0; i < before.size(); ++i) {
                    // Points of the picture as far out as it reaches, each taken through
                    // the glow's scale, turn and place at both moments.
                    for (int k = 0; k < 64; ++k) {
                        const double angle = k * 2 * M_PI / 64;
                        const auto place = [&](const GlowPlacement& g) {
                            const double r = g.degrees * kRadiansPerDegree;
                            const double x = std::cos(angle) * before[i].reach * g.scale;
                            const double y = std::sin(angle) * before[i].reach * g.scale;
                            return std::pair{g.x + x * std::cos(r) - y * std::sin(r),
                                             g.y + x * std::sin(r) + y * std::cos(r)};
                        };
                        const auto [x0, y0] = place(before[i]);
                        const auto [x1, y1] = place(after[i]);
                        farthest = std::max(farthest, std::hypot(x1 - x0, y1 - y0));
                    }
                }
                const double travel = glowTravel(t, t + dt, w, h);
                EXPECT_GE(travel + 1e-9, farthest) << w << "x" << h << " at " << t;
                // And not wildly more: the step rule stays near the motion.
                EXPECT_LE(travel, 2 * farthest + 0.5) << w << "x" << h << " at " << t;
            }
        }
    }
}

TEST(SmartCareRunningFrames, TheHaloTravelsWithItsBobAndItsPulse) {
    const auto phase = SmartCareCardPhase::active;
    EXPECT_EQ(haloTravel(phase, 3, 3, 1, 180), 0);
    // Its pulse and bob keep moving: some travel over any stretch of a frame or more.
    for (const double t : {0.0, 0.4, 1.7, 5.3}) {
        const double frame = haloTravel(phase, t, t + 1.0 / 60, 1, 180);
        EXPECT_GT(frame, 0) << t;
        EXPECT_LT(frame, 2.0) << t;  // a frame moves it less than a step
        const auto a = illustrationMotion(phase, t, 1);
        const auto b = illustrationMotion(phase, t + 0.2, 1);
        EXPECT_GE(haloTravel(phase, t, t + 0.2, 1, 180), std::abs(b.bob - a.bob)) << t;
    }
}

}  // namespace
}  // namespace brivane::smartcare::ui
