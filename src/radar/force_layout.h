// The small force-directed layout that animates the radar graph: the application fixed
// at the origin, every other particle born at its time on its parent's position, then
// pushed apart by a charge, pulled to its ring, held to its parent by a spring and kept
// from overlapping. Positions are points around the canvas centre.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "radar/particle.h"

namespace brivane {

struct RadarVector {
    double x = 0;
    double y = 0;
    bool operator==(const RadarVector&) const = default;
};

struct MotionState {
    std::vector<RadarVector> positions;
    std::vector<RadarVector> velocities;
    std::set<std::int64_t> fixedSet;
    std::vector<double> targetRadius;
    std::vector<double> radialStrength;
    std::vector<double> nodeMass;
    std::vector<double> nodeRadius;
    std::vector<std::optional<std::int64_t>> parentIdx;
    std::vector<double> bornAt;
    std::vector<std::pair<std::int64_t, std::int64_t>> links;
    double alpha = 1.0;

    bool operator==(const MotionState&) const = default;
};

// The ring scale for a canvas: min(width, height) / 760, between 0.6 and 1.
double radarLayoutScale(double width, double height);

// The starting layout. Each particle with a parent starts within 0.6 points of it in
// each coordinate, drawn from `random`, so one seed gives one layout.
MotionState prebakeMotionState(const std::vector<Particle>& particles,
                               const std::vector<ParticleSystem::Link>& links, double width,
                               double height, std::mt19937& random);

// How the charge phase is summed: the result is the same bits either way.
enum class ChargeThreads {
    automatic,  // on several threads for a big graph
    serial,
    parallel,
};

// Which registers sum the charge: the result is the same bits on each.
enum class ChargeLanes {
    widest,  // the widest this processor has
    portable,
    sse2,
    avx512,
};

// Whether this build and processor have those lanes.
bool chargeLanesAvailable(ChargeLanes lanes);

// One force step at `t` seconds since the layout was installed.
void stepSimulation(MotionState& state, double t, ChargeThreads threads = ChargeThreads::automatic,
                    ChargeLanes lanes = ChargeLanes::widest);

// The layout of the particles that remain after some were removed: `keptOldIndices`
// gives, for each new index, the particle's old index. Parents and links are renumbered,
// and the ones that lead to a removed particle are dropped. An index the state does not
// hold gives an empty state.
MotionState remapMotionState(const MotionState& state,
                             const std::vector<std::int64_t>& keptOldIndices,
                             const std::vector<ParticleSystem::Link>& newLinks);

}  // namespace brivane
