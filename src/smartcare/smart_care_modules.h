// The four Smart Care modules (junk, performance, applications, clutter) as configured
// base modules, and the list the scanner runs in that order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "smartcare/any_scanner_module.h"
#include "smartcare/smart_care_scan_engines.h"

namespace brivane {

inline constexpr std::chrono::seconds kJunkScanTimeout{300};
inline constexpr std::chrono::seconds kPerformanceScanTimeout{45};
inline constexpr std::chrono::seconds kAppsScanTimeout{25};
inline constexpr std::chrono::seconds kClutterScanTimeout{300};

// What the modules are built from; each part can be replaced, the rest stays live.
struct SmartCareModuleParts {
    platform::Scheduler* scheduler = &platform::Scheduler::live();
    std::shared_ptr<SmartCareActionServices> services;
    std::shared_ptr<PathRingBuffer> pathRing = PathRingBuffer::shared();
    std::shared_ptr<ScanEngine> junkEngine;
    std::shared_ptr<ScanEngine> performanceEngine;
    std::shared_ptr<ScanEngine> appsEngine;
    std::shared_ptr<ScanEngine> clutterEngine;
    std::chrono::nanoseconds gracePeriod = kScanGracePeriod;

    // The product's: the junk scan engine, the performance maintenance scan, the apps
    // discovery with the update checker given, the clutter engine; the live services with
    // the performance executor given. No value: the application update checkers and the
    // performance execution coordinator.
    static SmartCareModuleParts live(std::shared_ptr<ApplicationUpdateChecker> updates = nullptr,
                                     std::shared_ptr<PerformanceTaskExecutor> performance = nullptr);
};

std::shared_ptr<BaseScanModule> makeJunkModule(const SmartCareModuleParts& parts);
std::shared_ptr<BaseScanModule> makePerformanceModule(const SmartCareModuleParts& parts);
std::shared_ptr<BaseScanModule> makeAppsModule(const SmartCareModuleParts& parts);
std::shared_ptr<BaseScanModule> makeClutterModule(const SmartCareModuleParts& parts);

// Four new modules, wrapped, in the order junk, performance, apps, clutter.
std::vector<AnyScannerModulePtr> defaultModules(const SmartCareModuleParts& parts);

// ~/Library/Logs/Brivane/smartcare.log: named for a screen to open; never written here.
std::string smartCareLogPath();

}  // namespace brivane
