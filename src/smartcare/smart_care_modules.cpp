/*
 * Builds the four modules from one shared set of parts. SmartCareModuleParts::live() creates the
 * engines and services, the four builder functions add an id, texts, a time limit and a clean
 * action, and defaultModules() wraps the results for the scanner. The performance engine and the
 * action services hold the same task registry, so the tasks a scan keeps are there for the clean
 * step.
 */
#include "smartcare/smart_care_modules.h"

#include "junk/diagnostics/junk_diagnostics_recorder.h"
#include "junk/scan/junk_scan_engine.h"
#include "platform/core/locations.h"
#include "platform/text/localization.h"
#include "smartcare/smart_care_live_parts.h"

namespace brivane {
namespace {

// Fills one Configuration from the values that differ by module and from the parts they share.
// Timeouts given in seconds convert to nanoseconds without loss, so 45 s arrives as 45,000,000,000
// ns.
std::shared_ptr<BaseScanModule> make(const SmartCareModuleParts& parts, std::string id,
                                     std::string name, std::string icon, SmartCareColor color,
                                     std::shared_ptr<ScanEngine> engine,
                                     std::chrono::nanoseconds timeout,
                                     SmartCareModuleAction action) {
    BaseScanModule::Configuration c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.iconName = std::move(icon);
    c.themeColor = color;
    c.engine = std::move(engine);
    c.scanTimeout = timeout;
    c.action = std::move(action);
    c.services = parts.services;
    c.scheduler = parts.scheduler;
    c.pathRing = parts.pathRing;
    c.gracePeriod = parts.gracePeriod;
    return std::make_shared<BaseScanModule>(std::move(c));
}

}  // namespace

// A null argument selects the standard implementation. The scheduler, path ring and grace period
// are not set here and keep the defaults of the struct.
SmartCareModuleParts SmartCareModuleParts::live(
    std::shared_ptr<ApplicationUpdateChecker> updates,
    std::shared_ptr<PerformanceTaskExecutor> performance) {
    if (!updates)
        updates = std::make_shared<StandardApplicationUpdateChecker>();
    if (!performance)
        performance = std::make_shared<CoordinatorPerformanceTaskExecutor>();
    SmartCareModuleParts parts;
    // A copy of the live services, so that replacing the executor below changes this object and
    // not the one live() returned.
    auto services = std::make_shared<SmartCareActionServices>(*SmartCareActionServices::live());
    services->performanceExecutor = std::move(performance);
    parts.services = services;
    parts.junkEngine = std::make_shared<JunkScanEngine>();
    // Takes the registry from the services just built. With a different registry the clean step
    // would not find the tasks this engine keeps.
    parts.performanceEngine = std::make_shared<SmartCarePerformanceScanEngine>(
        PerformanceOptimizationScanner(), services->performanceTasks);
    parts.appsEngine = std::make_shared<SmartCareAppsScanEngine>(std::move(updates));
    parts.clutterEngine =
        std::make_shared<SmartCareClutterScanEngine>(std::make_shared<ClutterScanEngine>());
    return parts;
}

std::shared_ptr<BaseScanModule> makeJunkModule(const SmartCareModuleParts& parts) {
    // The scanner looks for the id "junk" when it collects paths for the running-app check. Under
    // another id that list would be empty and cleaning would start without the check.
    return make(parts, "junk", platform::L("smart_care.module.junk.name", "Clean"), "Trash_Can",
                {0.2, 0.9, 0.4}, parts.junkEngine, kJunkScanTimeout,
                {SmartCareModuleAction::Case::removeDefaultSelectedFiles,
                 platform::L("smart_care.action_result.junk.cleaned", "Cleaned")});
}

std::shared_ptr<BaseScanModule> makePerformanceModule(const SmartCareModuleParts& parts) {
    return make(parts, "performance",
                platform::L("smart_care.module.performance.name", "Performance Optimization"),
                "Settings_MaintenanceWindow", {1.0, 0.6, 0.1}, parts.performanceEngine,
                kPerformanceScanTimeout,
                {SmartCareModuleAction::Case::markDone,
                 platform::L("smart_care.action_result.performance.completed", "Completed")});
}

std::shared_ptr<BaseScanModule> makeAppsModule(const SmartCareModuleParts& parts) {
    return make(parts, "apps", platform::L("smart_care.module.apps.name", "Applications"),
                "Apps_AppGrid", {0.1, 0.6, 1.0}, parts.appsEngine, kAppsScanTimeout,
                {SmartCareModuleAction::Case::prepareUpdateChecklist,
                 platform::L("smart_care.action_result.apps.checklist_ready", "Checklist ready")});
}

std::shared_ptr<BaseScanModule> makeClutterModule(const SmartCareModuleParts& parts) {
    // The scanner finds this module by the id "clutter" before it asks about last copies, so the
    // two strings must stay equal.
    return make(parts, "clutter", platform::L("smart_care.module.clutter.name", "Clutter"),
                "Clutter_FilesFolder", {0.7, 0.2, 0.9}, parts.clutterEngine, kClutterScanTimeout,
                {SmartCareModuleAction::Case::trashDefaultSelectedFiles,
                 platform::L("smart_care.action_result.clutter.removed", "Moved to Trash")});
}

std::vector<AnyScannerModulePtr> defaultModules(const SmartCareModuleParts& parts) {
    // The scanner walks this list from front to back for both scanning and cleaning, so the order
    // here is the order of work.
    return {AnyScannerModule::wrap(makeJunkModule(parts)),
            AnyScannerModule::wrap(makePerformanceModule(parts)),
            AnyScannerModule::wrap(makeAppsModule(parts)),
            AnyScannerModule::wrap(makeClutterModule(parts))};
}

std::string smartCareLogPath() {
    return platform::homeDirectory() + "/Library/Logs/Brivane/smartcare.log";
}

}  // namespace brivane
