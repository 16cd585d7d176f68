// What a performance task is about.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brivane {

// The numeric values follow this order and select the names in kKinds, so add or move a kind in
// both places, at the same position.
enum class PerformanceTaskKind : std::uint8_t {
    releaseRAM,
    repairDiskPermissions,
    maintenance,
    flushDNS,
    speedUpMail,
    releasePurgeableSpace,
    reindexSpotlight,
    clearFontCaches,
    loginItem,
    backgroundItem,
};

std::string_view rawValue(PerformanceTaskKind kind);
std::optional<PerformanceTaskKind> performanceTaskKindFromRawValue(std::string_view raw);

}  // namespace brivane
