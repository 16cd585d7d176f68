// What a performance action plan would do.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brivane {

enum class PerformanceActionKind : std::uint8_t {
    runMaintenance,
    flushDNS,
    vacuumMailIndex,
    releaseMemory,
    reindexSpotlight,
    releasePurgeableSpace,
    clearFontCaches,
    disableLoginItem,
    disableLaunchdItem,
    blocked,
};

// The case name, as audit records write it.
std::string_view caseName(PerformanceActionKind kind);
std::optional<PerformanceActionKind> performanceActionKindFromCaseName(std::string_view name);

}  // namespace brivane
