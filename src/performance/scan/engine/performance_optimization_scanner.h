// Builds the Performance module's findings one phase at a time: the maintenance tasks,
// the login items and the background items, each routine returning a report with only
// its own list filled, for the caller to merge. Every routine exists twice: with a
// progress closure, and reporting to the performance view model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "helper/model/performance_optimization_report.h"
#include "performance/scan/items/performance_item_scan_services.h"
#include "performance/scan/maintenance_capabilities.h"
#include "performance/scan/performance_capability.h"
#include "performance/scan/performance_scan_context.h"
#include "performance/scan/performance_scan_reporting.h"
#include "performance/scan/probe_capabilities.h"

namespace brivane {

// A plain value: the routines only read it, and several may run at once on different
// threads. Each blocks, so run it off the main thread.
struct PerformanceOptimizationScanner {
    RepairDiskPermissionsPerformanceCapability repairDiskPermissionsCapability;
    RAMPressurePerformanceCapability ramPressureCapability;
    DNSFlushPerformanceCapability dnsFlushCapability;
    // Carried for the owners; the maintenance scan does not scan it.
    PeriodicMaintenancePerformanceCapability periodicMaintenanceCapability;
    SpotlightReindexPerformanceCapability spotlightReindexCapability;
    PurgeableSpacePerformanceCapability purgeableSpaceCapability;
    // Carried for the owners; the maintenance scan does not scan it.
    MailSpeedUpPerformanceCapability mailSpeedUpCapability;
    FontCacheClearPerformanceCapability fontCacheClearCapability;

    // Makes the scan context each capability is handed; empty: the live context. Its
    // `now` is always set anew as the context is handed out.
    std::function<PerformanceScanContext()> makeContext;
    PerformanceItemScanServices items;

    // A context for one capability, stamped now.
    PerformanceScanContext newContext() const;

    // Reports "/usr/bin/mdutil", "/usr/sbin/periodic", "/usr/bin/tmutil" and
    // "host_statistics64", then runs the disk-permission, DNS, memory, purgeable-space,
    // Spotlight and font-cache capabilities in that order, each with a context of its own,
    // and lists their tasks in that order.
    PerformanceOptimizationReport scanMaintenanceTasks(
        const PerformanceCapabilityProgress& progress) const;
    PerformanceOptimizationReport scanMaintenanceTasksReportingToViewModel(
        std::weak_ptr<PerformanceScanReporting> viewModel, std::uint64_t generation) const;

    PerformanceOptimizationReport scanLoginItems(
        const PerformanceCapabilityProgress& progress) const;
    PerformanceOptimizationReport scanLoginItemsReportingToViewModel(
        std::weak_ptr<PerformanceScanReporting> viewModel, std::uint64_t generation) const;

    // The closure may be called from several threads at once.
    PerformanceOptimizationReport scanBackgroundItems(
        const PerformanceCapabilityProgress& progress) const;
    PerformanceOptimizationReport scanBackgroundItemsReportingToViewModel(
        std::weak_ptr<PerformanceScanReporting> viewModel, std::uint64_t generation) const;
};

}  // namespace brivane
