// The host's virtual-memory page counts at one moment. The probe that fills it is added
// with the other machine probes.
#pragma once

#include <cstdint>

namespace brivane {

struct PerformanceMemoryPressureSnapshot {
    std::uint64_t pageSize = 0;
    std::uint64_t freePages = 0;
    std::uint64_t activePages = 0;
    std::uint64_t inactivePages = 0;
    std::uint64_t speculativePages = 0;
    std::uint64_t wiredPages = 0;
    std::uint64_t compressedPages = 0;
    std::uint64_t purgeablePages = 0;

    bool operator==(const PerformanceMemoryPressureSnapshot&) const = default;
};

}  // namespace brivane
