// Folds one more value into a running hash, for the clutter value types' hashes.
#pragma once

#include <cstddef>

namespace brivane {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace brivane
