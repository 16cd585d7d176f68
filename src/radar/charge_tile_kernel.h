// The one tile sum behind every kind of lanes; included only by the files that build it
// for their lanes. A lanes type holds eight doubles and rounds each operation as the
// scalar one does (the library is built without fused multiply-adds).
#pragma once

#include "radar/charge_tiles.h"

namespace brivane::charge {
namespace {

// The pairs of a with eight columns from k: their offsets u and the cube of their distance,
// d^3 with d = sqrt(d2).
template <class L>
struct Chunk {
    L ux, uy, cube;

    static Chunk at(const Nodes& nodes, std::size_t k, const L& xa, const L& ya) {
        const L ux = L::load(nodes.x + k) - xa;
        const L uy = L::load(nodes.y + k) - ya;
        const L d2 = atLeast(ux * ux + uy * uy, L::splat(kMinDistanceSquared));
        return {ux, uy, d2 * sqrt(d2)};
    }
};

// The term of k on a is kCharge m_a m_k alpha u / d^3. Two chunks share one division:
// 1 / d^3 of one is the other's d^3 times 1 / (the product of both). Lane j of a row's
// sums takes the columns k = j (mod 8), chunk by chunk in order of k.
template <class L, bool mirror>
void sumTileIn(const Nodes& nodes, const Tile& tile) {
    if constexpr (mirror) {
        for (std::size_t k = tile.columnBegin; k < tile.columnEnd; ++k) {
            tile.columnX[k] = 0;
            tile.columnY[k] = 0;
        }
    }
    for (std::size_t a = tile.rowBegin; a < tile.rowEnd; ++a) {
        const L xa = L::splat(nodes.x[a]);
        const L ya = L::splat(nodes.y[a]);
        const L wa = L::splat(kCharge * nodes.mass[a] * nodes.alpha);
        L sumX = L::splat(0);
        L sumY = L::splat(0);
        const auto add = [&](const Chunk<L>& c, const L& inverseCube, std::size_t k) {
            const L g = wa * L::load(nodes.mass + k) * inverseCube;
            const L cx = g * c.ux;
            const L cy = g * c.uy;
            sumX = sumX + cx;
            sumY = sumY + cy;
            if constexpr (mirror) {
                (L::load(tile.columnX + k) - cx).store(tile.columnX + k);
                (L::load(tile.columnY + k) - cy).store(tile.columnY + k);
            }
        };
        std::size_t k = tile.columnBegin;
        for (; k + 2 * kLanes <= tile.columnEnd; k += 2 * kLanes) {
            const Chunk<L> first = Chunk<L>::at(nodes, k, xa, ya);
            const Chunk<L> second = Chunk<L>::at(nodes, k + kLanes, xa, ya);
            const L both = L::splat(1) / (first.cube * second.cube);
            add(first, both * second.cube, k);
            add(second, both * first.cube, k + kLanes);
        }
        if (k < tile.columnEnd) {
            const Chunk<L> last = Chunk<L>::at(nodes, k, xa, ya);
            add(last, L::splat(1) / last.cube, k);
        }
        // On the diagonal a meets itself: u = 0, so that term is zero.
        tile.rowX[a] = sumX.total();
        tile.rowY[a] = sumY.total();
    }
}

template <class L>
void sumTileWith(const Nodes& nodes, const Tile& tile) {
    if (tile.mirror)
        sumTileIn<L, true>(nodes, tile);
    else
        sumTileIn<L, false>(nodes, tile);
}

}  // namespace
}  // namespace brivane::charge
