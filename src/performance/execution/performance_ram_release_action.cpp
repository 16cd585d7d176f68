// The coordinator's memory-release action: the in-process release through the runner,
// then the purge through the helper, judged by the used memory before and after.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "helper/model/performance_privileged_operation_policy.h"
#include "performance/execution/performance_action_result_texts.h"
#include "performance/execution/performance_execution_coordinator.h"
#include "performance/scan/probe_capabilities.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

using Phase = PerformanceRAMReleaseProgress::Phase;

// Tells the phase alone, with the three counts at 0. An exception from the callback is not caught
// here and leaves the action.
void report(const PerformanceRAMReleaseProgressCallback& progress, Phase phase) {
    if (progress)
        progress(PerformanceRAMReleaseProgress{phase, 0, 0, 0});
}

// The format must take exactly one double: 12.34567 with "%.3f" gives "12.346". Text beyond 63
// characters is cut.
std::string fixed(double value, const char* format) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Physical memory less the free and reclaimable pages, floored at 0.
std::uint64_t usedBytes(const PerformanceMemoryPressureSnapshot& s, std::uint64_t physical) {
    // For example, 320,000 such pages of 16,384 bytes are 5,242,880,000 bytes unused; with
    // 17,179,869,184 bytes of physical memory, 11,936,989,184 are used. A sum or product that
    // overflows gives 0 instead of a wrapped figure.
    std::uint64_t pages = 0;
    for (const std::uint64_t count :
         {s.freePages, s.inactivePages, s.speculativePages, s.purgeablePages}) {
        if (__builtin_add_overflow(pages, count, &pages))
            return 0;
    }
    std::uint64_t unused = 0;
    if (__builtin_mul_overflow(pages, s.pageSize, &unused))
        return 0;
    return unused >= physical ? 0 : physical - unused;
}

void addSnapshot(std::map<std::string, std::string>& metadata, const char* prefix,
                 const std::optional<PerformanceMemoryPressureSnapshot>& snapshot) {
    // Without a snapshot no keys are added, so the record shows a missing reading as absent, not
    // as zero.
    if (!snapshot)
        return;
    metadata[std::string(prefix) + ".reclaimableBytes"] =
        std::to_string(RAMPressurePerformanceCapability::reclaimableBytes(*snapshot));
    // A snapshot that yields no score is written as "0.0000".
    metadata[std::string(prefix) + ".pressureScore"] =
        fixed(RAMPressurePerformanceCapability::pressureScore(*snapshot).value_or(0), "%.4f");
}

}  // namespace

// Used alone when the release ended before the purge; otherwise it is the base that the purge
// variant extends.
std::map<std::string, std::string> PerformanceExecutionCoordinator::ramReleaseAuditMetadata(
    const PerformanceRAMReleaseOperationReport& report) {
    std::map<std::string, std::string> metadata;
    metadata["ram.outcome"] = std::string(caseName(report.outcome));
    metadata["ram.primitive"] = "vm_allocate+madvise+vm_deallocate";
    metadata["ram.allocatedBytes"] = std::to_string(report.allocatedBytes);
    metadata["ram.releasedBytes"] = std::to_string(report.releasedBytes);
    metadata["ram.chunkCount"] = std::to_string(report.chunkCount);
    metadata["ram.durationSeconds"] =
        fixed(std::chrono::duration<double>(report.finishedAt - report.startedAt).count(), "%.3f");
    addSnapshot(metadata, "ram.before", report.memoryPressureBefore);
    addSnapshot(metadata, "ram.after", report.memoryPressureAfter);
    return metadata;
}

// Starts from the plain metadata and replaces ram.primitive, so the record names the purge as part
// of what ran. Both status keys hold the same value, and output keys appear only when the command
// printed something.
std::map<std::string, std::string>
PerformanceExecutionCoordinator::ramReleaseAuditMetadataWithPurge(
    const PerformanceRAMReleaseOperationReport& report, const PerformanceCommandResult& purge) {
    std::map<std::string, std::string> metadata = ramReleaseAuditMetadata(report);
    metadata["ram.primitive"] = "vm_allocate+madvise+vm_deallocate+purge";
    metadata["ram.commandStatus"] = std::to_string(purge.terminationStatus);
    metadata["ram.purge.commandStatus"] = std::to_string(purge.terminationStatus);
    if (!purge.standardOutput.empty())
        metadata["ram.purge.stdout"] = purge.standardOutput;
    if (!purge.standardError.empty())
        metadata["ram.purge.stderr"] = purge.standardError;
    return metadata;
}

// Two steps in a fixed order: the runner's in-process release, then the purge command, which is
// sent only if the release completed. Exceptions from the runner derived from Error or
// std::exception become a result here, while those of the command runner pass to the caller.
PerformanceActionExecutionResult PerformanceExecutionCoordinator::releaseMemory(
    const PerformanceActionPlan& plan,
    const PerformanceRAMReleaseProgressCallback& ramProgress) const {
    const auto clock = [this] { return environment.now ? environment.now() : platform::wallNow(); };
    const auto probe = [this]() -> std::optional<PerformanceMemoryPressureSnapshot> {
        return environment.memoryPressure ? environment.memoryPressure() : std::nullopt;
    };

    // Time and memory are read before the release starts, so that the later comparison covers both
    // steps.
    const platform::WallTime startedAt = clock();
    const auto before = probe();
    report(ramProgress, Phase::preflight);

    PerformanceActionExecutionResult result;
    PerformanceRAMReleaseOperationReport released;
    try {
        // Each action gets a new token, because a cancelled one stays cancelled and would stop the
        // next release too.
        released = ramReleaseRunner(std::make_shared<PerformanceRAMReleaseCancellationToken>(),
                                    ramProgress);
    } catch (const PerformanceRAMReleaseLiveGateError& error) {
        // A closed gate is a refusal, hence denied; the two handlers below leave the outcome at
        // its default, failed. None of the three adds audit metadata.
        result.outcome = PerformanceExecutionOutcome::denied;
        result.message = error.reason();
        return result;
    } catch (const Error& error) {
        result.message = error.description();
        return result;
    } catch (const std::exception& error) {
        result.message = error.what();
        return result;
    }

    // Cancelled is reported as denied and blocked stays blocked; a timeout or failed allocation
    // falls to the default. The metadata comes from the release's own report, as no purge took
    // place.
    if (released.outcome != PerformanceRAMReleaseOutcome::completed) {
        switch (released.outcome) {
            case PerformanceRAMReleaseOutcome::cancelled:
                result.outcome = PerformanceExecutionOutcome::denied;
                break;
            case PerformanceRAMReleaseOutcome::blocked:
                result.outcome = PerformanceExecutionOutcome::blocked;
                break;
            default:
                result.outcome = PerformanceExecutionOutcome::failed;
                break;
        }
        result.message = released.message;
        result.auditMetadata = ramReleaseAuditMetadata(released);
        return result;
    }

    report(ramProgress, Phase::releasing);
    // Errors here end the action as any coordinator action's do; the memory is back already.
    const PerformanceCommandResult purge =
        commandRunner(PerformancePrivilegedOperationPolicy::request(plan));
    // Taken after the purge, so the duration and the second memory reading include it.
    const platform::WallTime finishedAt = clock();
    const auto after = probe();
    report(ramProgress, Phase::finished);

    // Describes the whole action: chunk figures come from the release, times and snapshots from
    // this method. releasedBytes is left at its default unless a drop in used memory is measured
    // below, so the release's own figure is not carried over.
    PerformanceRAMReleaseOperationReport combined;
    combined.outcome = purge.terminationStatus == 0 ? PerformanceRAMReleaseOutcome::completed
                                                    : PerformanceRAMReleaseOutcome::failed;
    combined.startedAt = startedAt;
    combined.finishedAt = finishedAt;
    combined.allocatedBytes = released.allocatedBytes;
    combined.chunkCount = released.chunkCount;
    combined.memoryPressureBefore = before;
    combined.memoryPressureAfter = after;

    // With no provider this is 0, usedBytes then gives 0 for both readings, and no drop is
    // claimed.
    const std::uint64_t physical =
        environment.physicalMemoryBytes ? environment.physicalMemoryBytes() : 0;
    // The formatter is handed a signed 64-bit count; without the clamp a value above INT64_MAX
    // would turn negative.
    const auto memorySize = [](std::uint64_t bytes) {
        return PerformanceActionResultTexts::formatMegabytesGigabytes(
            static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX)),
            PerformanceActionResultTexts::CountStyle::memory);
    };
    // A failed purge takes precedence over any measured drop. With either snapshot missing there
    // is nothing to compare, so the message only says that the release completed.
    if (purge.terminationStatus != 0) {
        combined.message =
            !purge.standardError.empty()
                ? purge.standardError
                : platform::Lf("performance.execution.ram.failed_status",
                               "RAM release failed (status %d).", purge.terminationStatus);
    } else if (!before || !after) {
        combined.message =
            platform::L("performance.execution.ram.completed", "RAM release completed.");
    } else {
        const std::uint64_t usedBefore = usedBytes(*before, physical);
        const std::uint64_t usedAfter = usedBytes(*after, physical);
        // From 12 GB used to 11 GB, 1 GB is released. When use is equal or has grown, the unsigned
        // subtraction would wrap, so it is skipped.
        if (usedAfter < usedBefore) {
            combined.releasedBytes = usedBefore - usedAfter;
            combined.message = platform::Lf("performance.execution.ram.released_delta",
                                            "Released %1$@ \u00B7 Used %2$@ \u2192 %3$@",
                                            memorySize(combined.releasedBytes),
                                            memorySize(usedBefore), memorySize(usedAfter));
        } else {
            combined.message =
                platform::L("performance.execution.ram.already_optimized",
                            "System memory is already optimized, with very little reclaimable "
                            "memory.");
        }
    }

    // Rests on the purge status alone: a run that freed nothing measurable still counts as
    // executed.
    result.outcome = combined.outcome == PerformanceRAMReleaseOutcome::completed
                         ? PerformanceExecutionOutcome::executed
                         : PerformanceExecutionOutcome::failed;
    result.message = combined.message;
    result.auditMetadata = ramReleaseAuditMetadataWithPurge(combined, purge);
    return result;
}

}  // namespace brivane
