// What the maintenance capabilities may ask of the machine: probe closures and the
// deadlines for the two that can block. Built per evaluation and copied by value; a test
// builds one with closures of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "performance/scan/performance_mail_preflight_snapshot.h"
#include "performance/scan/performance_memory_pressure_snapshot.h"
#include "performance/scan/performance_volume_capacity_snapshot.h"
#include "platform/core/clock.h"

namespace brivane {

// Whether `path` names a file (after links) that the current user may execute. A folder
// is not an executable file.
bool isExecutableFileAtPath(const std::string& path);

// isExecutableFileAtPath for a system location ("/usr/bin/tmutil"), resolved under the
// system root like every other.
bool isExecutableSystemFile(const std::string& path);

struct PerformanceScanContext {
    // Seconds every context the application builds allows each deadline probe.
    static constexpr double kDefaultProbeTimeout = 1.5;

    // The capabilities name system locations: even a context built by default, as tests
    // build them, looks for them under the system root.
    std::function<bool(const std::string& path)> isExecutableFile = isExecutableSystemFile;
    // Run through runPerformanceProbe with volumeProbeTimeout.
    std::function<std::optional<PerformanceVolumeCapacitySnapshot>(const std::string& volumePath)>
        volumeCapacity;
    // Fast; called directly.
    std::function<std::optional<PerformanceMemoryPressureSnapshot>()> memoryPressure;
    // Run through runPerformanceProbe with mailProbeTimeout.
    std::function<std::optional<PerformanceMailPreflightSnapshot>()> mailSnapshot;
    double volumeProbeTimeout = kDefaultProbeTimeout;
    double mailProbeTimeout = kDefaultProbeTimeout;
    // When the context was made.
    platform::WallTime now = platform::wallNow();

    // The context the application builds: executability, volume and memory read from this
    // machine, system locations resolved under the system root, the Mail preflight on the
    // user's home, both deadlines at their defaults and `now` the moment of the call.
    static PerformanceScanContext live();
};

}  // namespace brivane
