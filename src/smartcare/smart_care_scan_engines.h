// The narrowed scans three Smart Care modules run in place of a feature's full scan: the
// performance maintenance tasks that can run now (DNS flush, purgeable space), the
// installed applications' available updates, and the exact duplicates among downloads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "applications/model/application_model.h"
#include "clutter/engine/clutter_scan_engine.h"
#include "helper/model/performance_optimization_report.h"
#include "performance/scan/engine/performance_optimization_scanner.h"
#include "scan/scan_engine_result.h"
#include "scan/scan_task.h"
#include "smartcare/smart_care_action_services.h"
#include "smartcare/smart_care_update_metadata.h"

namespace brivane {

class SmartCarePerformanceScanEngine final : public ScanEngine {
  public:
    using MaintenanceScan =
        std::function<PerformanceOptimizationReport(const PerformanceCapabilityProgress&)>;

    // The tasks found are kept in `registry` for the clean step.
    SmartCarePerformanceScanEngine(PerformanceOptimizationScanner scanner,
                                   std::shared_ptr<PerformanceTaskRegistry> registry);
    SmartCarePerformanceScanEngine(MaintenanceScan scan,
                                   std::shared_ptr<PerformanceTaskRegistry> registry);

    std::string name() const override { return "Smart Care Performance"; }
    ScanEngineResult scan(const ScanProgress& progress) override;

  private:
    MaintenanceScan scan_;
    std::shared_ptr<PerformanceTaskRegistry> registry_;
};

ScanItem makePerformanceTaskItem(const PerformanceTask& task);

// One available update as the apps module lists it.
struct SmartCareApplicationUpdate {
    platform::FileURL appURL;
    std::string appName;
    std::string currentVersion;
    std::string availableVersion;
    std::optional<std::int64_t> updateSizeBytes;
    SmartCareUpdateSource source;
    std::optional<std::string> releaseNotesURL;
    std::optional<std::string> releaseNotesText;
};

// What one update check found, and the applications it could not check with why, as
// (name, reason).
struct SmartCareUpdateCheck {
    std::vector<SmartCareApplicationUpdate> updates;
    std::vector<std::pair<std::string, std::string>> unchecked;
};

// Finds the available updates of the given applications within short network deadlines.
// Throws CancellationError when the calling thread's scan token is cancelled at its
// start or after its checks.
class ApplicationUpdateChecker {
  public:
    virtual ~ApplicationUpdateChecker() = default;
    virtual SmartCareUpdateCheck check(const std::vector<ApplicationModel>& applications,
                                       const ScanProgress& progress) = 0;
};

// Until the update sources are wired in: the scan fails plainly rather than claiming that
// everything is up to date.
class UnavailableApplicationUpdateChecker final : public ApplicationUpdateChecker {
  public:
    SmartCareUpdateCheck check(const std::vector<ApplicationModel>&, const ScanProgress&) override;
};

ScanItem makeUpdateItem(const SmartCareApplicationUpdate& update);

class SmartCareAppsScanEngine final : public ScanEngine {
  public:
    using Discovery = std::function<std::vector<ApplicationModel>(const ScanProgress&)>;

    // The live discovery: metadata search and folder walk (5000 each, 5 s), vendor loaders.
    explicit SmartCareAppsScanEngine(std::shared_ptr<ApplicationUpdateChecker> checker);
    SmartCareAppsScanEngine(Discovery discovery, std::shared_ptr<ApplicationUpdateChecker> checker);

    std::string name() const override { return "Smart Care Applications"; }
    ScanEngineResult scan(const ScanProgress& progress) override;

  private:
    Discovery discovery_;
    std::shared_ptr<ApplicationUpdateChecker> checker_;
};

class SmartCareClutterScanEngine final : public ScanEngine {
  public:
    explicit SmartCareClutterScanEngine(std::shared_ptr<ClutterScanEngine> engine);

    std::string name() const override { return "Smart Care Clutter"; }
    ScanEngineResult scan(const ScanProgress& progress) override;

    // The findings of one clutter run, each with the file identity its clean re-checks.
    static ScanEngineResult resultFromDuplicates(const std::vector<ClutterFileItem>& duplicates);

  private:
    std::shared_ptr<ClutterScanEngine> engine_;
};

}  // namespace brivane
