#include "radar/force_layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/dispatch/concurrent_perform.h"
#include "radar/charge_tiles.h"

// The collision pass rules out two pairs at a time where the processor has SSE2 and eight
// where it turns out to have AVX-512; every path pushes the same pairs.
#if defined(__SSE2__)
#include <emmintrin.h>
#define BRIVANE_RADAR_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BRIVANE_RADAR_WIDE 1
#endif

namespace brivane {

namespace {

constexpr double kSpringLength = 38.0;
constexpr double kSpringStiffness = 0.07;
constexpr double kVelocityKept = 0.55;
constexpr double kMaxMove = 12.0;
constexpr double kZeroDistance = 0.0001;
constexpr double kZeroDistanceSquared = 0.000001;
constexpr double kOriginKick = 1.5;
constexpr double kAlphaTarget = 0.012;
constexpr double kAlphaRate = 0.004;
// From here on the charge pairs outweigh handing tiles to other threads.
constexpr std::size_t kParallelChargeNodes = 384;
// The rows and columns of one charge tile: a few hundred tiles for the largest graphs.
constexpr std::size_t kChargeBlock = 64;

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

namespace {

// What one step works on, kept between steps so a step allocates nothing once warm. The
// quadratic phases run over the active nodes only, packed in index order.
struct StepScratch {
    std::vector<unsigned char> active;
    std::vector<unsigned char> fixed;
    std::vector<std::size_t> index;  // packed position -> node index
    std::vector<double> x, y, mass;  // padded for the charge lanes
    std::vector<double> radius, sumX, sumY;
    std::vector<unsigned char> packedFixed;
    std::vector<std::pair<std::size_t, std::size_t>> tiles;  // row block, column block
    std::vector<double> partsX, partsY;                      // by column block, then row
};

StepScratch& stepScratch() {
    thread_local StepScratch scratch;
    return scratch;
}

// Every node's charge from every other, on the positions before the phase. The pairs are
// cut into tiles of blocks; block c's terms on row a land in parts[c][a] whichever tile
// holds them, and a row's sum adds its parts in order of c. So a tile may be summed on
// any thread, in any order, and the sums come out the same bits.
void sumCharge(StepScratch& s, std::size_t m, double alpha, bool parallel,
               charge::TileSum tileSum) {
    const std::size_t padded = s.x.size();
    const std::size_t blocks = (padded + kChargeBlock - 1) / kChargeBlock;
    s.partsX.resize(blocks * padded);
    s.partsY.resize(blocks * padded);
    s.tiles.clear();
    for (std::size_t r = 0; r < blocks; ++r) {
        for (std::size_t c = r; c < blocks; ++c)
            s.tiles.emplace_back(r, c);
    }
    const charge::Nodes nodes{s.x.data(), s.y.data(), s.mass.data(), alpha};
    const auto sumTile = [&](std::size_t i) {
        const auto [r, c] = s.tiles[i];
        const charge::Tile tile{r * kChargeBlock,
                                std::min(m, (r + 1) * kChargeBlock),
                                c * kChargeBlock,
                                std::min(padded, (c + 1) * kChargeBlock),
                                r != c,
                                s.partsX.data() + c * padded,
                                s.partsY.data() + c * padded,
                                s.partsX.data() + r * padded,
                                s.partsY.data() + r * padded};
        tileSum(nodes, tile);
    };
    if (parallel) {
        platform::concurrentPerform(s.tiles.size(), sumTile);
    } else {
        for (std::size_t i = 0; i < s.tiles.size(); ++i)
            sumTile(i);
    }
    for (std::size_t a = 0; a < m; ++a) {
        s.sumX[a] = s.partsX[a];
        s.sumY[a] = s.partsY[a];
    }
    for (std::size_t c = 1; c < blocks; ++c) {
        const double* const px = s.partsX.data() + c * padded;
        const double* const py = s.partsY.data() + c * padded;
        for (std::size_t a = 0; a < m; ++a) {
            s.sumX[a] += px[a];
            s.sumY[a] += py[a];
        }
    }
}

// Pushes a and b apart when they overlap.
inline void separate(StepScratch& s, std::size_t a, std::size_t b) {
    const double ux = s.x[b] - s.x[a];
    const double uy = s.y[b] - s.y[a];
    const double d2 = ux * ux + uy * uy;
    if (d2 <= kZeroDistanceSquared)
        return;
    const double reach = s.radius[a] + s.radius[b];
    if (d2 >= reach * reach)
        return;
    const double d = std::sqrt(d2);
    const double ex = ux / d;
    const double ey = uy / d;
    const double h = (reach - d) / 2.0;
    const bool fa = s.packedFixed[a] != 0;
    const bool fb = s.packedFixed[b] != 0;
    if (!fa && !fb) {
        s.x[a] -= h * ex;
        s.y[a] -= h * ey;
        s.x[b] += h * ex;
        s.y[b] += h * ey;
    } else if (fb && !fa) {
        s.x[a] -= 2 * h * ex;
        s.y[a] -= 2 * h * ey;
    } else if (fa && !fb) {
        s.x[b] += 2 * h * ex;
        s.y[b] += 2 * h * ey;
    }
}

#if defined(BRIVANE_RADAR_WIDE)
// The pass below eight pairs at a time, where the processor has AVX-512 (the file is built
// without fused multiply-adds, so each test rounds as the scalar one does). Between two
// touching pairs node a does not move: the run up to the next touching pair is ruled out
// whole, and after a pair is pushed apart the run goes on from a's new place.
__attribute__((target("avx512f"))) void collideWide(StepScratch& s, std::size_t m) {
    double* const x = s.x.data();
    double* const y = s.y.data();
    const double* const radius = s.radius.data();
    const __m512d zero = _mm512_set1_pd(kZeroDistanceSquared);
    for (std::size_t a = 0; a < m; ++a) {
        std::size_t b = a + 1;
        while (b + 8 <= m) {
            const __m512d xa = _mm512_set1_pd(x[a]);
            const __m512d ya = _mm512_set1_pd(y[a]);
            const __m512d ra = _mm512_set1_pd(radius[a]);
            __mmask8 hits = 0;
            for (; b + 8 <= m; b += 8) {
                const __m512d ux = _mm512_sub_pd(_mm512_loadu_pd(x + b), xa);
                const __m512d uy = _mm512_sub_pd(_mm512_loadu_pd(y + b), ya);
                const __m512d d2 = _mm512_add_pd(_mm512_mul_pd(ux, ux), _mm512_mul_pd(uy, uy));
                const __m512d reach = _mm512_add_pd(ra, _mm512_loadu_pd(radius + b));
                // The scalar test's negations, so a NaN is treated alike.
                hits = _mm512_cmp_pd_mask(d2, zero, _CMP_NLE_UQ) &
                       _mm512_cmp_pd_mask(d2, _mm512_mul_pd(reach, reach), _CMP_NGE_UQ);
                if (hits != 0)
                    break;
            }
            if (hits == 0)
                break;
            b += static_cast<std::size_t>(__builtin_ctz(hits));
            separate(s, a, b);
            ++b;
        }
        for (; b < m; ++b)
            separate(s, a, b);
    }
}
#endif

// Pairs in order of a, then b, each seeing the moves made so far. Most pairs do not
// touch; two at a time are ruled out, and a pair that may touch is done on its own.
void collide(StepScratch& s, std::size_t m) {
#if defined(BRIVANE_RADAR_WIDE)
    static const bool wide = __builtin_cpu_supports("avx512f");
    if (wide) {
        collideWide(s, m);
        return;
    }
#endif
#if defined(BRIVANE_RADAR_SSE2)
    const __m128d zero = _mm_set1_pd(kZeroDistanceSquared);
#endif
    for (std::size_t a = 0; a < m; ++a) {
        std::size_t b = a + 1;
        while (b < m) {
#if defined(BRIVANE_RADAR_SSE2)
            if (b + 2 <= m) {
                const __m128d ux = _mm_sub_pd(_mm_loadu_pd(&s.x[b]), _mm_set1_pd(s.x[a]));
                const __m128d uy = _mm_sub_pd(_mm_loadu_pd(&s.y[b]), _mm_set1_pd(s.y[a]));
                const __m128d d2 = _mm_add_pd(_mm_mul_pd(ux, ux), _mm_mul_pd(uy, uy));
                const __m128d reach =
                    _mm_add_pd(_mm_set1_pd(s.radius[a]), _mm_loadu_pd(&s.radius[b]));
                // The scalar test's negations, so a NaN is treated alike.
                const __m128d touch = _mm_and_pd(_mm_cmpnle_pd(d2, zero),
                                                 _mm_cmpnge_pd(d2, _mm_mul_pd(reach, reach)));
                const int hits = _mm_movemask_pd(touch);
                if (hits == 0) {
                    b += 2;
                    continue;
                }
                if ((hits & 1) == 0)
                    ++b;
            }
#endif
            separate(s, a, b);
            ++b;
        }
    }
}

}  // namespace

bool chargeLanesAvailable(ChargeLanes lanes) {
    return charge::tileSum(lanes) != nullptr;
}

void stepSimulation(MotionState& state, double t, ChargeThreads threads, ChargeLanes lanes) {
    const std::size_t n = state.positions.size();
    const charge::TileSum tileSum = charge::tileSum(lanes);
    if (n == 0 || tileSum == nullptr)
        return;
    auto& pos = state.positions;
    auto& vel = state.velocities;
    const double alpha = state.alpha;
    StepScratch& s = stepScratch();

    s.active.assign(n, 0);
    s.fixed.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        s.active[i] = t >= state.bornAt[i] ? 1 : 0;
    for (const std::int64_t i : state.fixedSet) {
        if (i >= 0 && static_cast<std::size_t>(i) < n)
            s.fixed[static_cast<std::size_t>(i)] = 1;
    }
    const auto isFixed = [&s](std::size_t i) { return s.fixed[i] != 0; };
    const auto& active = s.active;

    // The unborn sit on their parent, so a chain collapses onto its nearest born ancestor.
    for (std::size_t i = 0; i < n; ++i) {
        const auto& parent = state.parentIdx[i];
        if (!active[i] && parent && *parent >= 0 && static_cast<std::size_t>(*parent) < n) {
            pos[i] = pos[static_cast<std::size_t>(*parent)];
            vel[i] = {0, 0};
        }
    }

    s.index.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (active[i])
            s.index.push_back(i);
    }
    const std::size_t m = s.index.size();
    const std::size_t padded = (m + charge::kLanes - 1) / charge::kLanes * charge::kLanes;
    // The padding is massless, so its terms are zero.
    for (auto* v : {&s.x, &s.y, &s.mass})
        v->assign(padded, 0);
    for (auto* v : {&s.radius, &s.sumX, &s.sumY})
        v->resize(m);
    s.packedFixed.resize(m);
    for (std::size_t a = 0; a < m; ++a) {
        const std::size_t i = s.index[a];
        s.x[a] = pos[i].x;
        s.y[a] = pos[i].y;
        s.mass[a] = state.nodeMass[i];
        s.radius[a] = state.nodeRadius[i];
        s.packedFixed[a] = s.fixed[i];
    }

    // A big graph sums its tiles on several threads while this one waits and takes
    // tiles too.
    const bool parallel = threads == ChargeThreads::parallel ||
                          (threads == ChargeThreads::automatic && m >= kParallelChargeNodes);
    sumCharge(s, m, alpha, parallel, tileSum);
    for (std::size_t a = 0; a < m; ++a) {
        if (s.packedFixed[a])
            continue;
        const std::size_t i = s.index[a];
        vel[i].x += s.sumX[a];
        vel[i].y += s.sumY[a];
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

    for (std::size_t a = 0; a < m; ++a) {
        const std::size_t i = s.index[a];
        s.x[a] = pos[i].x;
        s.y[a] = pos[i].y;
    }
    collide(s, m);
    for (std::size_t a = 0; a < m; ++a) {
        const std::size_t i = s.index[a];
        pos[i] = {s.x[a], s.y[a]};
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
