// What the volume holding a path reports about its free space, and the probe that reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brivane {

struct PerformanceVolumeCapacitySnapshot {
    std::string volumePath;
    std::int64_t availableBytes = 0;
    // Absent where the platform does not report them (always, on Linux).
    std::optional<std::int64_t> importantUsageAvailableBytes;
    std::optional<std::int64_t> opportunisticUsageAvailableBytes;

    bool operator==(const PerformanceVolumeCapacitySnapshot&) const = default;

    // The capacities of the volume holding `path`, with `volumePath` = `path`. None when the
    // volume cannot be read. Never throws. May block on a busy volume, so callers run it
    // under a deadline.
    static std::optional<PerformanceVolumeCapacitySnapshot> probe(const std::string& path) noexcept;

    // How far the larger of the two optional capacities exceeds `availableBytes`, never
    // below 0; 0 when neither is present. Below 1 means no estimate.
    static std::int64_t estimatedPurgeableBytes(
        const PerformanceVolumeCapacitySnapshot& snapshot) noexcept;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceVolumeCapacitySnapshot> {
    std::size_t operator()(
        const brivane::PerformanceVolumeCapacitySnapshot& snapshot) const noexcept;
};
