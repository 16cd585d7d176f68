// The maintenance capabilities that need no more than an executability test: disk
// permission repair (always blocked on a modern system), DNS flush, font caches,
// Spotlight reindex and the periodic maintenance scripts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_task_availability.h"
#include "performance/scan/performance_capability.h"
#include "performance/scan/performance_scan_context.h"
#include "performance/scan/performance_scan_reporting.h"

namespace brivane {

class RepairDiskPermissionsPerformanceCapability final : public PerformanceCapability {
  public:
    explicit RepairDiskPermissionsPerformanceCapability(
        PerformanceCapabilityID id = PerformanceCapabilityID::repairDiskPermissions)
        : PerformanceCapability(id) {}

    std::vector<PerformanceTask> scan(const PerformanceScanContext& context,
                                      const PerformanceCapabilityProgress& progress) const;
    // The same tasks, with each label posted to the view model (see reportingProgress).
    std::vector<PerformanceTask> scanReportingToViewModel(
        const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
        std::uint64_t generation) const;
    std::vector<PerformanceTask> scanWithoutProgress(const PerformanceScanContext& context) const;
};

class DNSFlushPerformanceCapability final : public PerformanceCapability {
  public:
    explicit DNSFlushPerformanceCapability(
        PerformanceCapabilityID id = PerformanceCapabilityID::flushDNS)
        : PerformanceCapability(id) {}

    std::vector<PerformanceTask> scan(const PerformanceScanContext& context,
                                      const PerformanceCapabilityProgress& progress) const;
    // The same tasks, with each label posted to the view model (see reportingProgress).
    std::vector<PerformanceTask> scanReportingToViewModel(
        const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
        std::uint64_t generation) const;
    std::vector<PerformanceTask> scanWithoutProgress(const PerformanceScanContext& context) const;
};

class FontCacheClearPerformanceCapability final : public PerformanceCapability {
  public:
    explicit FontCacheClearPerformanceCapability(
        PerformanceCapabilityID id = PerformanceCapabilityID::clearFontCaches)
        : PerformanceCapability(id) {}

    std::vector<PerformanceTask> scan(const PerformanceScanContext& context,
                                      const PerformanceCapabilityProgress& progress) const;
    // The same tasks, with each label posted to the view model (see reportingProgress).
    std::vector<PerformanceTask> scanReportingToViewModel(
        const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
        std::uint64_t generation) const;
    std::vector<PerformanceTask> scanWithoutProgress(const PerformanceScanContext& context) const;
};

class SpotlightReindexPerformanceCapability final : public PerformanceCapability {
  public:
    explicit SpotlightReindexPerformanceCapability(
        PerformanceCapabilityID id = PerformanceCapabilityID::reindexSpotlight)
        : PerformanceCapability(id) {}

    std::vector<PerformanceTask> scan(const PerformanceScanContext& context,
                                      const PerformanceCapabilityProgress& progress) const;
    // The same tasks, with each label posted to the view model (see reportingProgress).
    std::vector<PerformanceTask> scanReportingToViewModel(
        const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
        std::uint64_t generation) const;
    std::vector<PerformanceTask> scanWithoutProgress(const PerformanceScanContext& context) const;
};

// One task per script, in order. The names are not filtered here: the helper's policy
// runs only daily, weekly and monthly, and blocks the rest when asked.
class PeriodicMaintenancePerformanceCapability final : public PerformanceCapability {
  public:
    explicit PeriodicMaintenancePerformanceCapability(
        PerformanceCapabilityID id = PerformanceCapabilityID::runMaintenance,
        std::vector<std::string> scripts = {"daily", "weekly", "monthly"})
        : PerformanceCapability(id), scripts_(std::move(scripts)) {}
    const std::vector<std::string>& scripts() const { return scripts_; }

    std::vector<PerformanceTask> scanWithoutProgress(const PerformanceScanContext& context) const;

  private:
    std::vector<std::string> scripts_;
};

// Available when both periodic and the script are executable; otherwise why not.
PerformanceTaskAvailability periodicMaintenanceAvailability(bool periodicIsExecutable,
                                                            std::string_view scriptPath,
                                                            bool scriptIsExecutable);
// The localized title and subtitle for a script name; any name but daily, weekly and
// monthly gets the general ones.
std::string periodicMaintenanceTitle(std::string_view script);
std::string periodicMaintenanceSubtitle(std::string_view script);

}  // namespace brivane
