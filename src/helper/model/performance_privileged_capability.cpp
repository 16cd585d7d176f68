#include "helper/model/performance_privileged_capability.h"

#include <array>

namespace brivane {

namespace {

constexpr std::array<std::string_view, 12> kRawValues = {
    "invalid",           "helperHealthCheck",  "flushDNS",           "purgeMemoryCache",
    "runPeriodicScript", "reindexSpotlight",   "thinLocalSnapshots", "clearFontCaches",
    "launchctlBootout",  "launchctlBootstrap", "restoreLaunchdItem", "dumpBTM",
};

}  // namespace

std::string_view rawValue(PerformancePrivilegedCapability capability) {
    return kRawValues[static_cast<std::size_t>(capability)];
}

std::optional<PerformancePrivilegedCapability> performancePrivilegedCapabilityFromRawValue(
    std::string_view raw) {
    for (std::size_t i = 0; i < kRawValues.size(); ++i) {
        if (kRawValues[i] == raw)
            return static_cast<PerformancePrivilegedCapability>(i);
    }
    return std::nullopt;
}

}  // namespace brivane
