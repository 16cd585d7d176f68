// What the login-item and background-item scans use of the machine, gathered so a test
// can hand them fakes and short limits. Every part left empty is the product's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "performance/scan/code_signing_resolver.h"
#include "performance/scan/items/bounded_command_runner.h"
#include "performance/scan/launchd_ownership_resolver.h"
#include "performance/scan/launchd_runtime_probe.h"
#include "platform/process/process_runner.h"

namespace brivane {

struct BackgroundItemScanLimits {
    // For the whole background phase, embedded items included, from its start.
    std::chrono::duration<double> budget{4.0};
    // Of each launch folder, after sorting.
    std::size_t plistsPerRoot = 240;
    std::size_t maximumItems = 160;
    // Application bundles looked into for embedded items.
    std::size_t maximumApplications = 300;
};

struct PerformanceItemScanServices {
    // Must outlive the scans; none: the process-wide resolver.
    const LaunchdOwnershipResolver* ownership = nullptr;
    // The login items' signing lookups; none: the shared cache and the default runner.
    const CodeSigningResolver* signing = nullptr;
    // Runs the login-item listing and, by default, the launchd listing; none: the default.
    platform::ProcessRunner* runner = nullptr;
    // One launchd listing for a whole background scan; absent when none could be taken.
    // Empty: `launchctl list` on `runner`.
    std::function<std::optional<LaunchdRuntimeProbe::Snapshot>()> runtimeSnapshot;
    BoundedCommandLimits listingLimits;
    BackgroundItemScanLimits backgroundLimits;

    const LaunchdOwnershipResolver& ownershipResolver() const;
    const CodeSigningResolver& codeSigning() const;
    platform::ProcessRunner& processRunner() const;
    std::optional<LaunchdRuntimeProbe::Snapshot> captureRuntimeSnapshot() const;
};

}  // namespace brivane
