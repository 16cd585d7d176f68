/*
 * Turns release phases and outcomes into fixed names and supplies the std::hash specializations
 * for the release value types. Most hashes hand their fields to the shared model_hash helpers; the
 * plan's hash mixes its fields itself so that its doubles pass through hashDouble first. The
 * preflight decision and the gate state hold either a plan or a reason, and hash whichever is
 * present.
 */
#include "helper/model/model_hash.h"
#include "performance/memory/performance_ram_release_chunk.h"
#include "performance/memory/performance_ram_release_operation_report.h"
#include "performance/memory/performance_ram_release_plan.h"
#include "performance/memory/performance_ram_release_preflight.h"
#include "performance/memory/performance_ram_release_product_gate.h"
#include "performance/memory/performance_ram_release_progress.h"

namespace brivane {

std::string_view PerformanceRAMReleaseProgress::rawValue(Phase phase) {
    switch (phase) {
        case Phase::preflight:
            return "preflight";
        case Phase::allocating:
            return "allocating";
        case Phase::holding:
            return "holding";
        case Phase::releasing:
            return "releasing";
        case Phase::finished:
            return "finished";
    }
    // Reached only by a value outside the enumerators, which then reads as the first phase.
    return "preflight";
}

std::string_view caseName(PerformanceRAMReleaseOutcome outcome) {
    switch (outcome) {
        case PerformanceRAMReleaseOutcome::completed:
            return "completed";
        case PerformanceRAMReleaseOutcome::cancelled:
            return "cancelled";
        case PerformanceRAMReleaseOutcome::timedOut:
            return "timedOut";
        case PerformanceRAMReleaseOutcome::blocked:
            return "blocked";
        case PerformanceRAMReleaseOutcome::failed:
            return "failed";
    }
    // A value outside the enumerators counts as a failure, so it can never pass for a completed
    // run.
    return "failed";
}

}  // namespace brivane

namespace {

// +0 for -0, so that values that compare equal hash alike.
std::size_t hashDouble(double value) {
    return std::hash<double>{}(value == 0 ? 0.0 : value);
}

}  // namespace

std::size_t std::hash<brivane::PerformanceRAMReleasePlan>::operator()(
    const brivane::PerformanceRAMReleasePlan& plan) const noexcept {
    std::size_t seed = 0;
    // Equal plans must give equal hashes, so a field may be mixed in here only if the plan's
    // equality compares it too. Leaving a field out would merely cause more collisions.
    for (const std::size_t value : {std::hash<std::uint64_t>{}(plan.maximumBytes),
                                    std::hash<std::uint64_t>{}(plan.chunkBytes),
                                    std::hash<std::uint64_t>{}(plan.minimumReclaimableBytes),
                                    hashDouble(plan.maximumPressureScore), hashDouble(plan.timeout),
                                    hashDouble(plan.cooldown), hashDouble(plan.interChunkDelay),
                                    hashDouble(plan.holdDuration)}) {
        brivane::model_hash::combine(seed, value);
    }
    return seed;
}

std::size_t std::hash<brivane::PerformanceRAMReleaseProgress>::operator()(
    const brivane::PerformanceRAMReleaseProgress& progress) const noexcept {
    // The phase is hashed through its integer value, not through the name that rawValue() returns.
    return brivane::model_hash::values(static_cast<int>(progress.phase), progress.allocatedBytes,
                                       progress.targetBytes, progress.chunkCount);
}

std::size_t std::hash<brivane::PerformanceRAMReleaseOperationReport>::operator()(
    const brivane::PerformanceRAMReleaseOperationReport& report) const noexcept {
    // Start and finish times take part, so two runs with the same byte counts and outcome still
    // count as different input.
    return brivane::model_hash::values(static_cast<int>(report.outcome), report.startedAt,
                                       report.finishedAt, report.allocatedBytes,
                                       report.releasedBytes, report.chunkCount, report.message,
                                       report.memoryPressureBefore, report.memoryPressureAfter);
}

std::size_t std::hash<brivane::PerformanceRAMReleaseChunk>::operator()(
    const brivane::PerformanceRAMReleaseChunk& chunk) const noexcept {
    return brivane::model_hash::values(chunk.id, chunk.bytes);
}

std::size_t std::hash<brivane::PerformanceRAMReleasePreflightDecision>::operator()(
    const brivane::PerformanceRAMReleasePreflightDecision& decision) const noexcept {
    // A decision with a plan hashes exactly like that plan. Without one, the reason is
    // dereferenced unchecked, so a decision must carry one of the two.
    if (const auto* plan = decision.plan())
        return std::hash<brivane::PerformanceRAMReleasePlan>{}(*plan);
    // Flipping the lowest bit sets this apart from the plain hash of the same reason: a hash
    // ending in binary 10 comes out ending in 11.
    return brivane::model_hash::values(*decision.reason()) ^ 0x1ull;
}

std::size_t std::hash<brivane::PerformanceRAMReleaseProductGateState>::operator()(
    const brivane::PerformanceRAMReleaseProductGateState& state) const noexcept {
    // Same scheme as the preflight decision, including the need for a reason when there is no
    // plan. A gate state and a decision with equal plans therefore share a hash, which does no
    // harm because they are different key types.
    if (const auto* plan = state.plan())
        return std::hash<brivane::PerformanceRAMReleasePlan>{}(*plan);
    return brivane::model_hash::values(*state.reason()) ^ 0x1ull;
}
