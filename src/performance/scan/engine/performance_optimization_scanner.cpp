/*
 * Produces the maintenance, login-item and background-item reports, each in a form that takes a
 * progress closure and a form that reports to a view model. Both maintenance forms share one
 * template, which fixes the labels and the order of the capabilities and is handed a lambda that
 * runs a single capability. The login and background forms call the same free function and differ
 * only in the progress closure they pass. The scanner itself is only read throughout.
 */
#include "performance/scan/engine/performance_optimization_scanner.h"

#include <array>
#include <string_view>
#include <utility>

#include "performance/scan/items/background_items_scan.h"
#include "performance/scan/items/login_items_scan.h"

namespace brivane {

namespace {

// Shown before any capability probes: the tools and the statistic the scan looks at.
constexpr std::array<std::string_view, 4> kMaintenanceScanLabels = {
    "/usr/bin/mdutil",
    "/usr/sbin/periodic",
    "/usr/bin/tmutil",
    "host_statistics64",
};

// `build(capability, context)` runs one capability in the progress form of the caller.
template <class Build>
PerformanceOptimizationReport maintenanceScan(const PerformanceOptimizationScanner& scanner,
                                              const PerformanceCapabilityProgress& progress,
                                              const Build& build) {
    for (const std::string_view label : kMaintenanceScanLabels)
        capability_task::report(progress, label);

    std::vector<PerformanceTask> tasks;
    // Generic because the capabilities are of different types. The context is made inside the
    // call, so its time is when that capability starts, not when the whole scan did.
    const auto add = [&](const auto& capability) {
        std::vector<PerformanceTask> found = build(capability, scanner.newContext());
        tasks.insert(tasks.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
    };
    add(scanner.repairDiskPermissionsCapability);
    add(scanner.dnsFlushCapability);
    add(scanner.ramPressureCapability);
    add(scanner.purgeableSpaceCapability);
    add(scanner.spotlightReindexCapability);
    add(scanner.fontCacheClearCapability);

    PerformanceOptimizationReport report;
    report.maintenanceTasks = std::move(tasks);
    // Stamped after the last capability has returned, so it marks the end of the scan.
    report.generatedAt = platform::wallNow();
    return report;
}

}  // namespace

PerformanceScanContext PerformanceOptimizationScanner::newContext() const {
    // Calling an empty std::function would throw, hence the test before the call.
    PerformanceScanContext context = makeContext ? makeContext() : PerformanceScanContext::live();
    context.now = platform::wallNow();
    return context;
}

PerformanceOptimizationReport PerformanceOptimizationScanner::scanMaintenanceTasks(
    const PerformanceCapabilityProgress& progress) const {
    // Capturing by reference holds because the template calls the lambda only before it returns.
    return maintenanceScan(*this, progress,
                           [&](const auto& capability, const PerformanceScanContext& context) {
                               return capability.scan(context, progress);
                           });
}

PerformanceOptimizationReport
PerformanceOptimizationScanner::scanMaintenanceTasksReportingToViewModel(
    std::weak_ptr<PerformanceScanReporting> viewModel, std::uint64_t generation) const {
    // The weak pointer is copied, not moved, because the lambda needs it again for each
    // capability. The login and background forms use it once and can move it.
    return maintenanceScan(*this, reportingProgress(viewModel, generation),
                           [&](const auto& capability, const PerformanceScanContext& context) {
                               return capability.scanReportingToViewModel(context, viewModel,
                                                                          generation);
                           });
}

PerformanceOptimizationReport PerformanceOptimizationScanner::scanLoginItems(
    const PerformanceCapabilityProgress& progress) const {
    // The qualification is needed: inside this method the bare name finds the member functions and
    // hides the free one.
    return brivane::scanLoginItems(items, progress);
}

PerformanceOptimizationReport PerformanceOptimizationScanner::scanLoginItemsReportingToViewModel(
    std::weak_ptr<PerformanceScanReporting> viewModel, std::uint64_t generation) const {
    return brivane::scanLoginItems(items, reportingProgress(std::move(viewModel), generation));
}

PerformanceOptimizationReport PerformanceOptimizationScanner::scanBackgroundItems(
    const PerformanceCapabilityProgress& progress) const {
    return brivane::scanBackgroundItems(items, progress);
}

PerformanceOptimizationReport
PerformanceOptimizationScanner::scanBackgroundItemsReportingToViewModel(
    std::weak_ptr<PerformanceScanReporting> viewModel, std::uint64_t generation) const {
    return brivane::scanBackgroundItems(items, reportingProgress(std::move(viewModel), generation));
}

}  // namespace brivane
