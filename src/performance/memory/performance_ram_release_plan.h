// How far one in-process memory release may go: its target and chunk size, the
// reclaimable memory and pressure limits that gate it, and its time limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace brivane {

struct PerformanceRAMReleasePlan {
    std::uint64_t maximumBytes = 0;
    std::uint64_t chunkBytes = 0;
    std::uint64_t minimumReclaimableBytes = 0;
    double maximumPressureScore = 0;
    double timeout = 0;   // seconds of allocation, counted from the start of the run
    double cooldown = 0;  // seconds after the last successful release
    double interChunkDelay = 0;
    double holdDuration = 0;

    // Doubles compare as numbers.
    bool operator==(const PerformanceRAMReleasePlan&) const = default;
};

}  // namespace brivane

// -0 and +0 hash alike, as they compare equal.
template <>
struct std::hash<brivane::PerformanceRAMReleasePlan> {
    std::size_t operator()(const brivane::PerformanceRAMReleasePlan& plan) const noexcept;
};
