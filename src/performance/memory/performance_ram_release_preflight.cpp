/*
 * Decides whether a release may start and with which limits. evaluate normalises the requested
 * plan through effectivePlan, then tests the caller's snapshot and times against it; the first
 * check that fails supplies the localized reason. No clock or memory is read here, so the caller
 * must pass current values.
 */
#include "performance/memory/performance_ram_release_preflight.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "performance/scan/probe_capabilities.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

// The NaN test has to come first: std::max compares with <, which is false for NaN, so it would
// hand the NaN back instead of the floor.
double atLeast(double value, double floor) {
    if (std::isnan(value))
        return floor;
    return std::max(value, floor);
}

}  // namespace

PerformanceRAMReleasePlan PerformanceRAMReleasePreflight::effectivePlan() const {
    const PerformanceRAMReleasePlan& requested = requestedPlan;
    PerformanceRAMReleasePlan plan = requested;
    plan.maximumBytes = std::max<std::uint64_t>(requested.maximumBytes, 1);
    // Bounded by the target, so a 256 MiB chunk with a 100 MiB target becomes 100 MiB. The outer
    // max keeps a zero chunk or zero target from giving a chunk of 0.
    plan.chunkBytes =
        std::max<std::uint64_t>(std::min(requested.chunkBytes, requested.maximumBytes), 1);
    // NaN becomes the strictest limit, 0. Left as NaN, it would make the score comparison in
    // evaluate false and let every score through.
    plan.maximumPressureScore = std::isnan(requested.maximumPressureScore)
                                    ? 0
                                    : std::clamp(requested.maximumPressureScore, 0.0, 1.0);
    plan.timeout = atLeast(requested.timeout, 0.1);
    plan.cooldown = atLeast(requested.cooldown, 0);
    plan.interChunkDelay = atLeast(requested.interChunkDelay, 0);
    plan.holdDuration = atLeast(requested.holdDuration, 0);
    return plan;
}

PerformanceRAMReleasePreflightDecision PerformanceRAMReleasePreflight::evaluate(
    const PerformanceRAMReleasePreflightInput& input) const {
    const PerformanceRAMReleasePlan plan = effectivePlan();
    if (!input.memoryPressure)
        return PerformanceRAMReleasePreflightDecision::blocked(unreadablePressureText());
    const PerformanceMemoryPressureSnapshot& snapshot = *input.memoryPressure;
    // Exactly the minimum is enough, just as a score equal to the limit passes below.
    if (RAMPressurePerformanceCapability::reclaimableBytes(snapshot) <
        plan.minimumReclaimableBytes) {
        return PerformanceRAMReleasePreflightDecision::blocked(lowReclaimableText());
    }
    // An empty page count gives no score, and the check is skipped.
    if (const auto score = RAMPressurePerformanceCapability::pressureScore(snapshot);
        score && *score > plan.maximumPressureScore) {
        return PerformanceRAMReleasePreflightDecision::blocked(highPressureText());
    }
    if (input.lastRunAt) {
        // Fractions of a second count: with a 30 s cool-down, 29.9 s elapsed blocks and 30 s
        // passes.
        const double elapsed = std::chrono::duration<double>(input.now - *input.lastRunAt).count();
        // A last run in the future gives a negative time, which every cool-down exceeds.
        if (plan.cooldown > elapsed || elapsed < 0)
            return PerformanceRAMReleasePreflightDecision::blocked(cooldownText());
    }
    // Hands on the normalised plan, not the requested one, so the limits checked here are the ones
    // returned.
    return PerformanceRAMReleasePreflightDecision::allowed(plan);
}

std::string PerformanceRAMReleasePreflight::unreadablePressureText() {
    return platform::L(
        "performance.capability.release_ram.preflight.blocked.unreadable_pressure",
        "Brivane couldn't read current memory pressure, so it will not release RAM.");
}

std::string PerformanceRAMReleasePreflight::lowReclaimableText() {
    return platform::L(
        "performance.capability.release_ram.preflight.blocked.low_reclaimable",
        "There is not enough provable reclaimable memory, so RAM release was skipped.");
}

std::string PerformanceRAMReleasePreflight::highPressureText() {
    return platform::L("performance.capability.release_ram.preflight.blocked.high_pressure",
                       "System memory pressure is too high. Brivane won't allocate extra memory "
                       "to stimulate reclamation.");
}

std::string PerformanceRAMReleasePreflight::cooldownText() {
    return platform::L("performance.capability.release_ram.preflight.blocked.cooldown",
                       "RAM release just ran and is still in its cooldown period.");
}

}  // namespace brivane
