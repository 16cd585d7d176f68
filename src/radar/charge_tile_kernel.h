// The one tile sum behind every kind of lanes; included only by the files that build it
// for their lanes. A lanes type holds eight doubles and rounds each operation as the
// scalar one does (the library is built without fused multiply-adds).
#pragma once

#include "radar/charge_tiles.h"

namespace brivane::charge {
namespace {

// With d = sqrt(d2), the term of k on a is kCharge m_a m_k alpha u / d^3: one division
// and one square root a pair. Lane j of a row's sums takes the columns k ≡ j (mod 8).
template <class L, bool mirror>
void sumTileIn(const Nodes& nodes, const Tile& tile) {
    const L floor = L::splat(kMinDistanceSquared);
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
        for (std::size_t k = tile.columnBegin; k < tile.columnEnd; k += kLanes) {
            const L ux = L::load(nodes.x + k) - xa;
            const L uy = L::load(nodes.y + k) - ya;
            const L d2 = atLeast(ux * ux + uy * uy, floor);
            const L g = wa * L::load(nodes.mass + k) / (d2 * sqrt(d2));
            const L cx = g * ux;
            const L cy = g * uy;
            sumX = sumX + cx;
            sumY = sumY + cy;
            if constexpr (mirror) {
                (L::load(tile.columnX + k) - cx).store(tile.columnX + k);
                (L::load(tile.columnY + k) - cy).store(tile.columnY + k);
            }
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
