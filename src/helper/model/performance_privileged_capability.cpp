/*
 * Turns capabilities into text and back through a single table.
 */
#include "helper/model/performance_privileged_capability.h"

#include <array>

#include "platform/core/enum_names.h"

namespace brivane {

namespace {

// `invalid` takes position 0, so the operations start at 1 and flushDNS is 2.
// PerformancePrivilegedOperation counts on this when it adds one to its variant index.
constexpr std::array<std::string_view, 12> kRawValues = {
    "invalid",           "helperHealthCheck",  "flushDNS",           "purgeMemoryCache",
    "runPeriodicScript", "reindexSpotlight",   "thinLocalSnapshots", "clearFontCaches",
    "launchctlBootout",  "launchctlBootstrap", "restoreLaunchdItem", "dumpBTM",
};

}  // namespace

std::string_view rawValue(PerformancePrivilegedCapability capability) {
    return platform::enumName(kRawValues, capability);
}

std::optional<PerformancePrivilegedCapability> performancePrivilegedCapabilityFromRawValue(
    std::string_view raw) {
    return platform::enumFromName<PerformancePrivilegedCapability>(kRawValues, raw);
}

}  // namespace brivane
