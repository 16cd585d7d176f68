// What a privileged reply is about: one case per privileged operation, plus `invalid`
// for the reply to a request that could not be read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brivane {

enum class PerformancePrivilegedCapability : std::uint8_t {
    invalid,
    helperHealthCheck,
    flushDNS,
    purgeMemoryCache,
    runPeriodicScript,
    reindexSpotlight,
    thinLocalSnapshots,
    clearFontCaches,
    launchctlBootout,
    launchctlBootstrap,
    restoreLaunchdItem,
    dumpBTM,
};

// The raw value is the case name.
std::string_view rawValue(PerformancePrivilegedCapability capability);
std::optional<PerformancePrivilegedCapability> performancePrivilegedCapabilityFromRawValue(
    std::string_view raw);

}  // namespace brivane
