// One allocation of a memory release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/core/uuid.h"

namespace brivane {

// Two chunks are equal only when id and byte count both match.
struct PerformanceRAMReleaseChunk {
    platform::Uuid id{};
    std::uint64_t bytes = 0;

    bool operator==(const PerformanceRAMReleaseChunk&) const = default;
};

}  // namespace brivane

// Lets chunks be keys of unordered containers; equal chunks must hash alike.
template <>
struct std::hash<brivane::PerformanceRAMReleaseChunk> {
    std::size_t operator()(const brivane::PerformanceRAMReleaseChunk& chunk) const noexcept;
};
