// The maintenance capabilities that decide from what the machine reports at scan time:
// RAM release from the memory statistics, purgeable space from the root volume's
// capacities, and the Mail database check, which explains why Mail is never vacuumed.
// The volume and Mail probes can block, so they run under the probe runner's deadline.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helper/model/performance_task_availability.h"
#include "helper/model/performance_task_evidence.h"
#include "performance/scan/performance_capability.h"
#include "performance/scan/performance_probe_outcome.h"
#include "performance/scan/performance_scan_context.h"
#include "performance/scan/performance_scan_reporting.h"

namespace brivane {

class RAMPressurePerformanceCapability final : public PerformanceCapability {
  public:
    // Above this share of wired and compressed pages, memory is already under pressure.
    static constexpr double kMaximumPressureScore = 0.95;
    // Less than this much provably reclaimable memory is not worth a release.
    static constexpr std::uint64_t kMinimumReclaimableBytes = 268'435'456;
    // The in-process allocator's floor for its ceiling, and its cool-down.
    static constexpr std::uint64_t kMinimumMaximumBytes = 1'610'612'736;
    static constexpr int kCooldownSeconds = 30;

    explicit RAMPressurePerformanceCapability(
        PerformanceCapabilityID id = PerformanceCapabilityID::releaseRAM)
        : PerformanceCapability(id) {}

    std::vector<PerformanceTask> scan(const PerformanceScanContext& context,
                                      const PerformanceCapabilityProgress& progress) const;
    // The same tasks, with each label posted to the view model (see reportingProgress).
    std::vector<PerformanceTask> scanReportingToViewModel(
        const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
        std::uint64_t generation) const;
    std::vector<PerformanceTask> scanWithoutProgress(const PerformanceScanContext& context) const;

    static PerformanceTask makeTask(
        const std::optional<PerformanceMemoryPressureSnapshot>& snapshot,
        PerformanceTaskAvailability availability, PerformanceCapabilityID id);

    // (wired + compressed) / (free + active + inactive + speculative + wired + compressed),
    // at most 1; none when nothing is counted.
    static std::optional<double> pressureScore(const PerformanceMemoryPressureSnapshot& snapshot);
    // Page size x (inactive + speculative + purgeable), never wrapping.
    static std::uint64_t reclaimableBytes(const PerformanceMemoryPressureSnapshot& snapshot);
    // The machine's physical memory, but at least kMinimumMaximumBytes.
    static std::uint64_t maximumReleaseBytes();
};

class PurgeableSpacePerformanceCapability final : public PerformanceCapability {
  public:
    explicit PurgeableSpacePerformanceCapability(
        PerformanceCapabilityID id = PerformanceCapabilityID::releasePurgeableSpace)
        : PerformanceCapability(id) {}

    std::vector<PerformanceTask> scan(const PerformanceScanContext& context,
                                      const PerformanceCapabilityProgress& progress) const;
    // The same tasks, with each label posted to the view model (see reportingProgress).
    std::vector<PerformanceTask> scanReportingToViewModel(
        const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
        std::uint64_t generation) const;
    std::vector<PerformanceTask> scanWithoutProgress(const PerformanceScanContext& context) const;

    // The task when the volume probe delivered a snapshot.
    static PerformanceTask makeTask(const PerformanceVolumeCapacitySnapshot& snapshot,
                                    bool tmutilIsExecutable, PerformanceCapabilityID id);
};

class MailSpeedUpPerformanceCapability final : public PerformanceCapability {
  public:
    explicit MailSpeedUpPerformanceCapability(
        PerformanceCapabilityID id = PerformanceCapabilityID::speedUpMail)
        : PerformanceCapability(id) {}

    std::vector<PerformanceTask> scanWithoutProgress(const PerformanceScanContext& context) const;

    static PerformanceTask makeTask(const std::optional<PerformanceMailPreflightSnapshot>& snapshot,
                                    PerformanceTaskAvailability availability,
                                    std::vector<PerformanceTaskEvidence> probeEvidence,
                                    PerformanceCapabilityID id);
};

// "1.5", "2.0": the shortest decimal text that reads back as the value, with at least one
// fractional digit.
std::string probeTimeoutSecondsText(double seconds);

}  // namespace brivane
