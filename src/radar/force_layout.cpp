#include "radar/force_layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace brivane {

namespace {

constexpr double kCharge = -36.0;
constexpr double kMinChargeDistanceSquared = 0.5;
constexpr double kSpringLength = 38.0;
constexpr double kSpringStiffness = 0.07;
constexpr double kVelocityKept = 0.55;
constexpr double kMaxMove = 12.0;
constexpr double kZeroDistance = 0.0001;
constexpr double kZeroDistanceSquared = 0.000001;
constexpr double kOriginKick = 1.5;
constexpr double kAlphaTarget = 0.012;
constexpr double kAlphaRate = 0.004;

struct DepthValues {
    double ring;  // before scaling
    double strength;
    double mass;
};

DepthValues depthValues(std::int64_t depth) {
    switch (depth) {
        case 0:
            return {0, 1.0, 6.0};
        case 1:
            return {140, 0.18, 3.0};
        case 2:
            return {250, 0.13, 1.0};
        default:
            return {360, 0.08, 0.25};
    }
}

double length(const RadarVector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

}  // namespace

double radarLayoutScale(double width, double height) {
    const double s = std::min(width, height) / 760.0;
    if (s >= 1.0)
        return 1.0;
    return std::max(0.6, s);
}

MotionState prebakeMotionState(const std::vector<Particle>& particles,
                               const std::vector<ParticleSystem::Link>& links, double width,
                               double height, std::mt19937& random) {
    MotionState state;
    for (const ParticleSystem::Link& link : links)
        state.links.emplace_back(link.source, link.target);
    state.alpha = 1.0;
    const std::size_t n = particles.size();
    if (n == 0)
        return state;
    const double scale = radarLayoutScale(width, height);
    std::uniform_real_distribution<double> jitter(-0.6, std::nextafter(0.6, 1.0));
    state.positions.resize(n);
    state.velocities.assign(n, RadarVector{});
    for (std::size_t i = 0; i < n; ++i) {
        const Particle& particle = particles[i];
        const DepthValues values = depthValues(particle.depth);
        state.targetRadius.push_back(values.ring * scale);
        state.radialStrength.push_back(values.strength);
        state.nodeMass.push_back(values.mass);
        state.nodeRadius.push_back(particle.visualRadius + 1.6);
        state.parentIdx.push_back(particle.parentIndex);
        state.bornAt.push_back(particle.bornAt);
        const auto& parent = particle.parentIndex;
        if (parent && *parent >= 0 && static_cast<std::size_t>(*parent) < n) {
            const double dx = jitter(random);
            const double dy = jitter(random);
            const RadarVector& origin = state.positions[static_cast<std::size_t>(*parent)];
            state.positions[i] = {origin.x + dx, origin.y + dy};
        } else {
            state.positions[i] = {0, 0};
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (particles[i].depth == 0) {
            state.fixedSet.insert(static_cast<std::int64_t>(i));
            state.positions[i] = {0, 0};
        }
    }
    return state;
}

void stepSimulation(MotionState& state, double t) {
    const std::size_t n = state.positions.size();
    if (n == 0)
        return;
    auto& pos = state.positions;
    auto& vel = state.velocities;
    const double alpha = state.alpha;
    const auto isFixed = [&state](std::size_t i) {
        return state.fixedSet.contains(static_cast<std::int64_t>(i));
    };

    std::vector<bool> active(n);
    for (std::size_t i = 0; i < n; ++i)
        active[i] = t >= state.bornAt[i];

    // The unborn sit on their parent, so a chain collapses onto its nearest born ancestor.
    for (std::size_t i = 0; i < n; ++i) {
        const auto& parent = state.parentIdx[i];
        if (!active[i] && parent && *parent >= 0 && static_cast<std::size_t>(*parent) < n) {
            pos[i] = pos[static_cast<std::size_t>(*parent)];
            vel[i] = {0, 0};
        }
    }

    const std::vector<RadarVector> start = pos;
    for (std::size_t i = 0; i < n; ++i) {
        if (!active[i] || isFixed(i))
            continue;
        RadarVector sum;
        for (std::size_t k = 0; k < n; ++k) {
            if (k == i || !active[k])
                continue;
            const RadarVector u{start[k].x - start[i].x, start[k].y - start[i].y};
            const double d2 = std::max(kMinChargeDistanceSquared, u.x * u.x + u.y * u.y);
            const double f = kCharge * state.nodeMass[i] * state.nodeMass[k] / d2 * alpha;
            const double d = std::sqrt(d2);
            sum.x += f * u.x / d;
            sum.y += f * u.y / d;
        }
        vel[i].x += sum.x;
        vel[i].y += sum.y;
    }

    for (std::size_t i = 0; i < n; ++i) {
        if (!active[i] || isFixed(i))
            continue;
        const double r = length(pos[i]);
        if (r < kZeroDistance) {
            vel[i].x += kOriginKick * std::cos(12.0 * state.bornAt[i]);
            vel[i].y += kOriginKick * std::sin(12.0 * state.bornAt[i]);
        } else {
            const double f = state.radialStrength[i] * alpha * (state.targetRadius[i] - r) / r;
            vel[i].x += f * pos[i].x;
            vel[i].y += f * pos[i].y;
        }
    }

    for (const auto& [a, b] : state.links) {
        if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= n || static_cast<std::size_t>(b) >= n)
            continue;
        const auto ia = static_cast<std::size_t>(a);
        const auto ib = static_cast<std::size_t>(b);
        if (!active[ia] || !active[ib])
            continue;
        const RadarVector u{pos[ib].x - pos[ia].x, pos[ib].y - pos[ia].y};
        const double d = length(u);
        if (d <= kZeroDistance)
            continue;
        const double f = (d - kSpringLength) * kSpringStiffness * alpha / d;
        if (!isFixed(ia)) {
            vel[ia].x += f * u.x;
            vel[ia].y += f * u.y;
        }
        if (!isFixed(ib)) {
            vel[ib].x -= f * u.x;
            vel[ib].y -= f * u.y;
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        if (active[i] && !isFixed(i)) {
            RadarVector v{kVelocityKept * vel[i].x, kVelocityKept * vel[i].y};
            const double speed = length(v);
            if (speed > kMaxMove) {
                v.x *= kMaxMove / speed;
                v.y *= kMaxMove / speed;
            }
            vel[i] = v;
            pos[i].x += v.x;
            pos[i].y += v.y;
        } else {
            vel[i] = {0, 0};
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        if (!active[i])
            continue;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!active[j])
                continue;
            const RadarVector u{pos[j].x - pos[i].x, pos[j].y - pos[i].y};
            const double d2 = u.x * u.x + u.y * u.y;
            if (d2 <= kZeroDistanceSquared)
                continue;
            const double reach = state.nodeRadius[i] + state.nodeRadius[j];
            if (d2 >= reach * reach)
                continue;
            const double d = std::sqrt(d2);
            const RadarVector e{u.x / d, u.y / d};
            const double h = (reach - d) / 2.0;
            const bool fi = isFixed(i);
            const bool fj = isFixed(j);
            if (!fi && !fj) {
                pos[i].x -= h * e.x;
                pos[i].y -= h * e.y;
                pos[j].x += h * e.x;
                pos[j].y += h * e.y;
            } else if (fj && !fi) {
                pos[i].x -= 2 * h * e.x;
                pos[i].y -= 2 * h * e.y;
            } else if (fi && !fj) {
                pos[j].x += 2 * h * e.x;
                pos[j].y += 2 * h * e.y;
            }
        }
    }

    state.alpha = state.alpha + (kAlphaTarget - state.alpha) * kAlphaRate;
}

MotionState remapMotionState(const MotionState& state,
                             const std::vector<std::int64_t>& keptOldIndices,
                             const std::vector<ParticleSystem::Link>& newLinks) {
    MotionState mapped;
    mapped.alpha = state.alpha;
    std::unordered_map<std::int64_t, std::int64_t> newIndex;
    const auto n = static_cast<std::int64_t>(state.positions.size());
    for (std::size_t i = 0; i < keptOldIndices.size(); ++i) {
        if (keptOldIndices[i] < 0 || keptOldIndices[i] >= n)
            return mapped;  // a state of another graph: nothing of it carries over
        newIndex.emplace(keptOldIndices[i], static_cast<std::int64_t>(i));
    }
    for (std::size_t i = 0; i < keptOldIndices.size(); ++i) {
        const std::int64_t old = keptOldIndices[i];
        const auto o = static_cast<std::size_t>(old);
        mapped.positions.push_back(state.positions[o]);
        mapped.velocities.push_back(o < state.velocities.size() ? state.velocities[o]
                                                                : RadarVector{});
        mapped.targetRadius.push_back(state.targetRadius[o]);
        mapped.radialStrength.push_back(state.radialStrength[o]);
        mapped.nodeMass.push_back(state.nodeMass[o]);
        mapped.nodeRadius.push_back(state.nodeRadius[o]);
        mapped.bornAt.push_back(state.bornAt[o]);
        std::optional<std::int64_t> parent;
        if (const auto& oldParent = state.parentIdx[o]) {
            if (const auto found = newIndex.find(*oldParent); found != newIndex.end())
                parent = found->second;
        }
        mapped.parentIdx.push_back(parent);
        if (state.fixedSet.contains(old))
            mapped.fixedSet.insert(static_cast<std::int64_t>(i));
    }
    for (const ParticleSystem::Link& link : newLinks)
        mapped.links.emplace_back(link.source, link.target);
    return mapped;
}

}  // namespace brivane
