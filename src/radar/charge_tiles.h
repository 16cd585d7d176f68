// The force layout's charge phase, cut into tiles of pairs so the tiles can be summed on
// any number of threads and still add every row's terms in one fixed order. A tile's
// terms are summed in lanes eight wide, the same eight partial sums whichever registers
// hold them, so every kind of lanes gives the same bits.
#pragma once

#include <cstddef>

namespace brivane {

enum class ChargeLanes;

namespace charge {

constexpr double kCharge = -36.0;
constexpr double kMinDistanceSquared = 0.5;
// The width of the partial sums; the nodes are padded to a multiple of it with massless
// ones, whose terms are zero.
constexpr std::size_t kLanes = 8;

// The active nodes, packed and padded.
struct Nodes {
    const double* x;
    const double* y;
    const double* mass;
    double alpha;
};

// The pairs (a, k) of a row range and a column range. Each row gets its terms from the
// columns; off the diagonal (`mirror`) each column also gets the row's term negated, so
// a pair is computed once for both its nodes.
struct Tile {
    std::size_t rowBegin, rowEnd;
    std::size_t columnBegin, columnEnd;  // a multiple of kLanes apart
    bool mirror;
    double* rowX;  // indexed by row
    double* rowY;
    double* columnX;  // indexed by column; written whole when mirrored
    double* columnY;
};

using TileSum = void (*)(const Nodes&, const Tile&);

// The tile sum of these lanes; empty where the build or the processor lacks them.
TileSum tileSum(ChargeLanes lanes);

}  // namespace charge
}  // namespace brivane
