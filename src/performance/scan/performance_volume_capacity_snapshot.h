// What the volume holding a path reports about its free space. The probe that fills it
// is added with the other machine probes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivane {

struct PerformanceVolumeCapacitySnapshot {
    std::string volumePath;
    std::int64_t availableBytes = 0;
    std::optional<std::int64_t> importantUsageAvailableBytes;
    std::optional<std::int64_t> opportunisticUsageAvailableBytes;

    bool operator==(const PerformanceVolumeCapacitySnapshot&) const = default;
};

}  // namespace brivane
