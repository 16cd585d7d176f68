// The host's virtual-memory page counts at one moment, and the probe that reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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
