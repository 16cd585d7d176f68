// Finds the available updates of the installed applications: each application goes to at
// most one source (App Store, a vendor checker, its appcast feed, the code host's
// releases), the sources are asked one after another, and their answers are merged into
// one report. The scan also returns one finding per update.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "applications/model/application_model.h"
#include "applications/updates/application_update.h"
#include "applications/updates/github_releases_update_checker.h"
#include "applications/updates/mas_update_checker.h"
#include "applications/updates/sparkle_app_validator.h"
#include "applications/updates/sparkle_feed_fetcher.h"
#include "applications/updates/update_endpoints.h"
#include "applications/updates/vendor_update_checker.h"
#include "applications/updates/version_comparison.h"
#include "scan/path_ring_buffer.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_task.h"

namespace brivane {

// What one check of the installed applications found: the updates, and the applications
// that could not be checked, each with why.
struct ApplicationUpdateCheck {
    std::vector<ApplicationUpdate> updates;
    std::vector<UpdateCheckFailure> failures;
};

class UpdaterScanTask final : public ScanTask {
  public:
    using AppcastCandidate = std::pair<ApplicationModel, SparkleManifest>;
    // Lists the installed applications when none were given.
    using Discovery = std::function<std::vector<ApplicationModel>(const ScanProgress&)>;

    std::optional<std::vector<ApplicationModel>> installedApplications;
    SparkleAppValidator validator;
    SparkleFeedFetcher feedFetcher;
    MASUpdateChecker masChecker;
    std::shared_ptr<GitHubReleasesUpdateChecker> githubChecker;
    VendorUpdateCheckerRegistry vendorRegistry;
    // Shown only; each feed is bounded by the fetcher's own time-out.
    double perFeedTimeout = 4;
    // The appcast phase's overall limit.
    double aggregateTimeout = 6;
    // Feeds fetched at the same time.
    int maxConcurrentFeeds = 8;
    Discovery discovery;

    // The standard configuration: feeds 4 s (phase 6 s), App Store 4 s / 10 s, code host
    // 5 s / 12 s, the built-in vendor checkers, at the given endpoints.
    static std::shared_ptr<UpdaterScanTask> standard(
        std::optional<std::vector<ApplicationModel>> applications,
        const UpdateEndpoints& endpoints = UpdateEndpoints::current());

    std::string name() const override;
    // Throws CancellationError when the run's token is cancelled; the last report then
    // stays as it was unless the merge had already happened.
    std::vector<ScanItem> scan(const ScanProgress& progress) override;
    // The same, every progress text pushed into the ring.
    std::vector<ScanItem> scanSpecialized(PathRingBuffer& ring);

    // Every candidate ends as an update, as up to date, or as a failure: a feed that could
    // not be read, lists no release or did not answer before the phase's deadline.
    ApplicationUpdateCheck checkAppcastFeeds(
        const std::vector<AppcastCandidate>& candidates, const ScanProgress& progress,
        const std::shared_ptr<ScanCancellationToken>& token) const;

    // The updates of the last scan that reached its merge; empty at first.
    std::vector<ApplicationUpdate> lastReport() const;
    // The applications that scan could not check.
    std::vector<UpdateCheckFailure> lastFailures() const;

  private:
    mutable std::mutex lock_;
    std::vector<ApplicationUpdate> lastReport_;
    std::vector<UpdateCheckFailure> lastFailures_;
};

// The entry other features call: the available updates of these applications, from the
// standard sources, and those that could not be checked. Blocks (tens of seconds at most);
// never throws but for cancellation.
ApplicationUpdateCheck checkForApplicationUpdates(const std::vector<ApplicationModel>& applications,
                                                  const ScanProgress& progress = {});

}  // namespace brivane
