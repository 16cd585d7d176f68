// The whole applications scan in one blocking call: discovery, leftover resources,
// bundle sizes, the resource filter, unused applications, installer files, orphan
// leftovers and updates, in that order, with a heartbeat repeating the current phase
// every 0.5 s. Also the scan engine form, whose output is flat scan items.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "applications/engine/applications_report.h"
#include "applications/engine/bundle_sizer.h"
#include "applications/model/application_model.h"
#include "applications/predicates/apps_predicate_chain_builder.h"
#include "scan/scan_engine_result.h"
#include "scan/scan_task.h"

namespace brivane {

class PathRingBuffer;

struct ApplicationsScanOutput {
    std::vector<ApplicationModel> applications;
    std::vector<ApplicationModel> unusedApps;
    std::vector<AvailableUpdate> updates;
    std::vector<UncheckedUpdate> uncheckedUpdates;
    std::vector<OrphanLeftoverGroup> orphanLeftovers;
    std::vector<InstallerArtifact> installers;
    double elapsed = 0;  // seconds
    std::int64_t totalResourcesBeforeDedup = 0;
};

// What discovery found, and what the orphan preselection may rely on.
struct AppsDiscoveryOutcome {
    std::vector<ApplicationModel> applications;
    // Bundle identifiers the metadata search or the running applications name, found or
    // not as installed applications.
    std::set<std::string> otherClaimedBundleIDs;
    // Discovery stopped at a cap or a time limit.
    bool reachedLimits = false;
};

// What an update check found, and the applications it could not check.
struct ApplicationsUpdateScan {
    std::vector<AvailableUpdate> updates;
    std::vector<UncheckedUpdate> unchecked;
};

// Checks the installed applications for updates; may throw CancellationError.
class ApplicationsUpdateScanner {
  public:
    virtual ~ApplicationsUpdateScanner() = default;
    virtual ApplicationsUpdateScan scan(const std::vector<ApplicationModel>& applications,
                                        const ScanProgress& progress) = 0;
};

// The standard update sources (appcasts, the store, code hosts, vendors).
class StandardApplicationsUpdateScanner final : public ApplicationsUpdateScanner {
  public:
    ApplicationsUpdateScan scan(const std::vector<ApplicationModel>& applications,
                                const ScanProgress& progress) override;
};

class AppsScanEngine final : public ScanEngine {
  public:
    struct Stages {
        // Discovery with the product's settings (5000 results and 5 s for the metadata
        // search, the application folders with Utilities, the vendor loaders).
        std::function<AppsDiscoveryOutcome(const ScanProgress&)> discover;
        // The leftover fetchers over the applications, resources sized (8 s each).
        std::function<std::vector<ApplicationModel>(const std::vector<ApplicationModel>&,
                                                    const ScanProgress&)>
            fetchResources;
        std::function<std::vector<InstallerArtifact>()> findInstallers;
        // None: no update checking, no updates. The product's: the standard sources.
        std::shared_ptr<ApplicationsUpdateScanner> updates;
        // Measures an unused application's bundle that has no size (no deadline).
        std::function<std::int64_t(const std::string& path)> measureUnusedBundle;
        BundleSizer sizer;
        std::chrono::milliseconds heartbeatInterval{500};
    };

    // The product's stages.
    static Stages defaultStages();

    explicit AppsScanEngine(Stages stages = defaultStages());

    std::string name() const override;

    // Blocks until done; throws CancellationError when the calling thread's scan token is
    // cancelled at a checkpoint (or the update scan throws it). Never on the main thread.
    ApplicationsScanOutput scanApplications(const ScanProgress& progress) const;
    ApplicationsScanOutput scanApplicationsSpecialized(PathRingBuffer& ring) const;

    ScanEngineResult scan(const ScanProgress& progress) override;
    ScanEngineResult makeScanEngineResult(const ScanProgress& progress) const;
    // The flat items, tree, total and summaries of one output.
    static ScanEngineResult mapScanOutput(const ApplicationsScanOutput& output);

    // Each application with only the resources no predicate of the chain rejects.
    static std::vector<ApplicationModel> filterResources(
        const std::vector<ApplicationModel>& applications, const ScanPredicates& chain);
    std::vector<ApplicationModel> measureBundleSizes(
        const std::vector<ApplicationModel>& applications) const;
    // Not restricted, not running, not this product's or the other cleaner's, and last
    // used more than 180 whole days ago; each with a bundle size.
    std::vector<ApplicationModel> unusedApplications(
        const std::vector<ApplicationModel>& applications) const;
    // The discovered installers and the applications' saved downloads, one per path,
    // largest first.
    static std::vector<InstallerArtifact> mergeInstallers(
        const std::vector<InstallerArtifact>& discovered,
        const std::vector<ApplicationModel>& applications);

  private:
    ApplicationsScanOutput drive(const ScanProgress& sink, PathRingBuffer* ring) const;

    Stages stages_;
};

}  // namespace brivane
