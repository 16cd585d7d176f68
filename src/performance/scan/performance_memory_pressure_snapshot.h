// The host's virtual-memory page counts at one moment, and the probe that reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/system/host_memory_statistics.h"

namespace brivane {

// The platform's memory statistics: the page size and the seven page counts, in order.
struct PerformanceMemoryPressureSnapshot : platform::HostMemoryStatistics {
    bool operator==(const PerformanceMemoryPressureSnapshot&) const = default;

    // The host's page size and page counts, from the memory statistics under `procRoot`.
    // None when they cannot be read. Fast enough to call without a deadline. On Linux the
    // speculative and purgeable counts are always 0 (see platform/host_memory_statistics).
    static std::optional<PerformanceMemoryPressureSnapshot> probe(
        const std::string& procRoot = "/proc") noexcept;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceMemoryPressureSnapshot> {
    std::size_t operator()(
        const brivane::PerformanceMemoryPressureSnapshot& snapshot) const noexcept;
};
