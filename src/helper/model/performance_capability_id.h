// Which capability produced a performance task. Capabilities and task kinds pair up by
// position.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "helper/model/performance_task_kind.h"

namespace brivane {

enum class PerformanceCapabilityID : std::uint8_t {
    releaseRAM,
    repairDiskPermissions,
    runMaintenance,
    flushDNS,
    speedUpMail,
    releasePurgeableSpace,
    reindexSpotlight,
    clearFontCaches,
    disableLoginItem,
    disableBackgroundItem,
};

std::string_view rawValue(PerformanceCapabilityID capability);
std::optional<PerformanceCapabilityID> performanceCapabilityIDFromRawValue(std::string_view raw);

// The capability at the kind's position: maintenance -> runMaintenance, loginItem ->
// disableLoginItem, backgroundItem -> disableBackgroundItem, the rest by name.
constexpr PerformanceCapabilityID capabilityID(PerformanceTaskKind kind) {
    return static_cast<PerformanceCapabilityID>(static_cast<std::uint8_t>(kind));
}

}  // namespace brivane
