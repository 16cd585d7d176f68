/*
 * Runs the applications scan as a fixed chain of stages, each working on what earlier ones
 * produced, and gathers everything in one ApplicationsScanOutput. Both public entry points end in
 * drive(), and scan() then flattens that output through mapScanOutput. Discovery, leftover
 * fetching, installer search, update checking and the measuring of unused bundles are replaceable
 * members of Stages, and an empty one leaves its result empty, zero or unchanged. While the
 * calling thread drives the stages, Heartbeat repeats the phase text from a thread of its own, so
 * the progress sink must accept calls from both.
 */
#include "applications/engine/apps_scan_engine.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "applications/engine/atomic_box.h"
#include "applications/updates/updater_scan_task.h"
#include "applications/engine/installer_discovery.h"
#include "applications/engine/measuring_resource_size_provider.h"
#include "applications/engine/orphan_leftover_scan.h"
#include "applications/inventory/application_discovery_coordinator.h"
#include "applications/leftovers/default_app_resource_fetchers.h"
#include "applications/leftovers/fetcher_context.h"
#include "applications/leftovers/fetcher_dispatcher.h"
#include "applications/vendors/default_application_loaders.h"
#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/text/localization.h"
#include "scan/cancellation_error.h"
#include "scan/filesystem_adapter.h"
#include "scan/knowledge_base.h"
#include "scan/path_ring_buffer.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_predicates.h"

namespace brivane {

namespace {

constexpr std::int64_t kUnusedMeasureOptions = 41;

// The key must be in the table: at() throws std::out_of_range for an unknown one, so a new phase
// needs an entry here as well as its setPhase call.
std::string phase(std::string_view key) {
    static const std::map<std::string_view, std::string_view> defaults = {
        {"applications.scan.phase.starting", "Starting scan..."},
        {"applications.scan.phase.discovering_apps", "Finding installed applications"},
        {"applications.scan.phase.analyzing_app_resources", "Analyzing resources for each app"},
        {"applications.scan.phase.measuring_app_sizes", "Measuring application sizes"},
        {"applications.scan.phase.applying_filters", "Applying filtering rules"},
        {"applications.scan.phase.analyzing_usage_and_leftovers",
         "Analyzing app usage and leftover files"},
        {"applications.scan.phase.checking_updates_network",
         "Checking app updates over the network"},
    };
    return platform::L(key, defaults.at(key));
}

// Repeats the current phase with one to four middle dots until stopped; stopping wakes
// it at once, and no text follows once stop() has returned.
class Heartbeat {
  public:
    // Keeps only a reference to the sink, which must therefore outlive this object. The thread
    // starts in the body, when the flag, lock and condition that loop() uses have all been
    // constructed.
    Heartbeat(const ScanProgress& sink, std::chrono::milliseconds interval)
        : sink_(sink), interval_(interval), phase_(phase("applications.scan.phase.starting")) {
        thread_ = std::thread([this] { loop(); });
    }
    // Covers the exits by exception: when a checkpoint throws inside drive(), unwinding still
    // joins the thread, as destroying a joinable std::thread would end the process.
    ~Heartbeat() { stop(); }

    // Looks the text up on the caller's thread and does not wake the loop, so the new phase shows
    // at the next beat and one shorter than the interval may never be repeated.
    void setPhase(std::string_view key) { phase_.set(phase(key)); }

    void stop() {
        {
            // The flag is set under the lock the waiter holds while testing it. Otherwise the
            // notification could fall between that test and the sleep, and stop() would wait out a
            // whole interval.
            std::lock_guard guard(wakeLock_);
            stop_.set(true);
        }
        wake_.notify_all();
        // Makes a second call harmless: drive() stops the heartbeat itself and the destructor then
        // finds nothing to join.
        if (thread_.joinable())
            thread_.join();
    }

  private:
    void loop() {
        for (std::int64_t i = 0;; ++i) {
            if (stop_.get())
                return;
            std::string text = phase_.get() + " ";
            // The dot count cycles with the beat: i = 0 gives one dot, i = 3 gives four, and i = 4
            // starts again at one.
            for (std::int64_t k = 0; k < i % 4 + 1; ++k)
                text += "\u00B7";
            if (sink_)
                sink_(text);
            // Taken only after the sink has returned, so no lock is held during foreign code. The
            // predicate makes a spurious wake-up go back to waiting for the rest of the interval.
            std::unique_lock lock(wakeLock_);
            wake_.wait_for(lock, interval_, [this] { return stop_.get(); });
            if (stop_.get())
                return;
        }
    }

    const ScanProgress& sink_;
    std::chrono::milliseconds interval_;
    AtomicString phase_;
    AtomicFlag stop_;
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::thread thread_;
};

// Called between stages on the scanning thread, whose token it reads. A stage already under way
// runs to its end unless it throws by itself.
void checkpoint() {
    if (isCurrentScanCancelled())
        throw CancellationError();
}

// Besides the applications, collects the identifiers that drive() later uses to decide which
// orphan groups may be offered selected.
AppsDiscoveryOutcome discoverApplications(const ScanProgress& progress) {
    ApplicationDiscoveryCoordinator coordinator;
    coordinator.spotlight.maxResults = 5000;
    coordinator.spotlight.timeout = 5.0;
    coordinator.filesystem.descendIntoUtilities = true;
    coordinator.filesystem.maxResults = 5000;
    coordinator.loaders = defaultApplicationLoaders();
    ApplicationDiscoveryCoordinator::Result found = coordinator.discover(progress);
    AppsDiscoveryOutcome outcome;
    outcome.applications = std::move(found.applications);
    outcome.reachedLimits = found.reachedLimits;
    for (const platform::FileURL& url : found.spotlightRecordURLs) {
        // A record whose bundle identifier cannot be read adds no claim. The set absorbs
        // identifiers that are both found by the search and running.
        if (auto identifier = KnowledgeBase::bundleIdentifier(url))
            outcome.otherClaimedBundleIDs.insert(*identifier);
    }
    for (const std::string& identifier : runningApplicationBundleIDs())
        outcome.otherClaimedBundleIDs.insert(identifier);
    return outcome;
}

std::vector<ApplicationModel> fetchLeftovers(const std::vector<ApplicationModel>& applications,
                                             const ScanProgress& progress) {
    const FetcherContext context(KnowledgeBase::shared(), applications, detectFullDiskAccess(),
                                 std::make_shared<MeasuringResourceSizeProvider>(8.0), progress);
    FetcherDispatcher dispatcher;
    dispatcher.fetchers = defaultAppResourceFetchers();
    dispatcher.queueLabel = "com.brivane.apps.fetcherdispatcher";
    return dispatcher.run(applications, context);
}

}  // namespace

// Translates the update checker's result into the report's own types, keeping failed checks apart
// from updates so that an unchecked application is not taken for a current one.
ApplicationsUpdateScan StandardApplicationsUpdateScanner::scan(
    const std::vector<ApplicationModel>& applications, const ScanProgress& progress) {
    const ApplicationUpdateCheck check = checkForApplicationUpdates(applications, progress);
    ApplicationsUpdateScan scan;
    for (const UpdateCheckFailure& failure : check.failures)
        scan.unchecked.push_back(
            {failure.app.displayName, failure.app.bundleID, failure.app.url, failure.reason});
    std::vector<AvailableUpdate>& updates = scan.updates;
    for (const ApplicationUpdate& update : check.updates) {
        AvailableUpdate available;
        available.displayName = update.app.displayName;
        available.bundleID = update.id;
        available.currentVersion = update.currentVersion;
        available.availableVersion = update.availableVersion;
        available.sourceLabel = update.source.localizedLabel();
        available.releasedAt = update.releasedAt;
        available.updateSizeBytes = update.updateSizeBytes;
        // An absent URL leaves the field at its default, and the same holds for the source URL
        // below.
        if (update.releaseNotesURL)
            available.releaseNotesURL = update.releaseNotesURL->absoluteString();
        available.releaseNotesText = update.releaseNotesText;
        available.appURL = update.app.url;
        using Kind = ApplicationUpdate::UpdateSource::Kind;
        using SourceKind = AvailableUpdate::Source::Kind;
        // Has no default branch, so a compiler that warns about unhandled enumerators points here
        // when a source kind is added.
        switch (update.source.kind) {
            case Kind::sparkle:
                available.source.kind = SourceKind::sparkle;
                break;
            case Kind::vendorManifest:
                available.source.kind = SourceKind::vendorManifest;
                break;
            case Kind::macAppStore:
                available.source.kind = SourceKind::macAppStore;
                break;
            case Kind::unknown:
                available.source.kind = SourceKind::unknown;
                break;
        }
        if (update.source.url)
            available.source.url = update.source.url->absoluteString();
        updates.push_back(std::move(available));
    }
    return scan;
}

AppsScanEngine::Stages AppsScanEngine::defaultStages() {
    Stages stages;
    stages.discover = discoverApplications;
    stages.fetchResources = fetchLeftovers;
    stages.findInstallers = [] { return InstallerDiscovery().findInstallerArtifacts(); };
    stages.updates = std::make_shared<StandardApplicationsUpdateScanner>();
    // Expands a leading tilde before measuring. Used by unusedApplications only for bundles that
    // arrive without a size.
    stages.measureUnusedBundle = [](const std::string& path) {
        return DefaultFilesystemAdapter::shared()
            .measureSize(platform::expandingTilde(path), ScanOptions(kUnusedMeasureOptions))
            .bytes;
    };
    return stages;
}

AppsScanEngine::AppsScanEngine(Stages stages) : stages_(std::move(stages)) {}

std::string AppsScanEngine::name() const {
    return platform::L("smart_care.module.apps.name", "Applications");
}

// Keeps every application, even one whose resources are all rejected, so the result has the same
// length and order as the input. drive() relies on this when it collects the installed identifiers
// from the filtered list.
std::vector<ApplicationModel> AppsScanEngine::filterResources(
    const std::vector<ApplicationModel>& applications, const ScanPredicates& chain) {
    std::vector<ApplicationModel> filtered;
    filtered.reserve(applications.size());
    for (const ApplicationModel& application : applications) {
        ApplicationModel copy = application;
        copy.resources.clear();
        for (const AppResource& resource : application.resources) {
            // Only the URL is filled in, so a predicate that looks at size or another field sees
            // the ScanItem default, not the resource's value.
            ScanItem item;
            item.url = resource.url;
            const bool rejected =
                std::any_of(chain.begin(), chain.end(), [&](const auto& predicate) {
                    // Empty links are skipped, and the first rejection ends the walk, so later
                    // predicates never see that resource. A result other than reject keeps it.
                    return predicate && predicate->evaluate(item) == PredicateResult::reject;
                });
            if (!rejected)
                copy.resources.push_back(resource);
        }
        filtered.push_back(std::move(copy));
    }
    return filtered;
}

std::vector<ApplicationModel> AppsScanEngine::measureBundleSizes(
    const std::vector<ApplicationModel>& applications) const {
    return stages_.sizer.measureBundleSizes(applications);
}

std::vector<ApplicationModel> AppsScanEngine::unusedApplications(
    const std::vector<ApplicationModel>& applications) const {
    std::vector<ApplicationModel> unused;
    for (const ApplicationModel& application : applications) {
        if (application.isRestricted || application.isRunning)
            continue;
        // The trailing dot limits the match to whole identifier parts: "com.brivane.x" is left
        // out, while "com.brivanex.y" is not.
        if (application.bundleID.starts_with("com.brivane.") ||
            application.bundleID.starts_with("com.tarnwick."))
            continue;
        const auto days = application.daysSinceLastUse();
        // An application without a known last use is not called unused. The limit itself is still
        // in use: with 180 days, day 180 is skipped and day 181 is listed.
        if (!days || *days <= ApplicationModel::kUnusedAfterDays)
            continue;
        ApplicationModel copy = application;
        // Sizes normally come from the earlier sizing stage, so this slower measurement runs only
        // for a bundle still at zero or below.
        if (copy.bundleSize < 1)
            copy.bundleSize =
                stages_.measureUnusedBundle ? stages_.measureUnusedBundle(copy.url.path()) : 0;
        unused.push_back(std::move(copy));
    }
    return unused;
}

std::vector<InstallerArtifact> AppsScanEngine::mergeInstallers(
    const std::vector<InstallerArtifact>& discovered,
    const std::vector<ApplicationModel>& applications) {
    std::map<std::string, InstallerArtifact> byURL;
    // Keyed by path, so a path listed twice keeps its last entry.
    for (const InstallerArtifact& artifact : discovered)
        byURL[artifact.url.path()] = artifact;
    for (const ApplicationModel& application : applications) {
        for (const AppResource& resource : application.resources) {
            // A discovered artifact wins over a saved download at the same path, and of several
            // applications naming the same download the first one supplies the entry.
            if (resource.kind != AppResource::Kind::savedDownload ||
                byURL.count(resource.url.path()) > 0)
                continue;
            std::string kind = resource.url.pathExtension();
            // Lowers ASCII letters only, independent of the locale: "DMG" becomes "dmg", and other
            // bytes pass unchanged.
            for (char& c : kind)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            byURL[resource.url.path()] = {resource.url, resource.url, resource.size, kind,
                                          creationOrModificationDate(resource.url.path())};
        }
    }
    std::vector<InstallerArtifact> merged;
    for (auto& [path, artifact] : byURL)
        merged.push_back(std::move(artifact));
    // The map hands the entries over in path order and the stable sort keeps it among equal sizes,
    // so the same input always gives the same list.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto& a, const auto& b) { return a.size > b.size; });
    return merged;
}

ApplicationsScanOutput AppsScanEngine::drive(const ScanProgress& sink, PathRingBuffer* ring) const {
    const platform::MonotonicTime start = platform::monotonicNow();
    // Declared before any stage runs, so that a throwing stage or checkpoint stops it on the way
    // out.
    Heartbeat heartbeat(sink, stages_.heartbeatInterval);
    const auto send = [&](const std::string& text) {
        if (sink)
            sink(text);
    };

    heartbeat.setPhase("applications.scan.phase.discovering_apps");
    send(platform::L("smart_care.apps.progress.discovering", "Finding installed applications..."));
    const AppsDiscoveryOutcome discovered =
        stages_.discover ? stages_.discover(sink) : AppsDiscoveryOutcome{};
    const std::vector<ApplicationModel>& a0 = discovered.applications;
    checkpoint();

    heartbeat.setPhase("applications.scan.phase.analyzing_app_resources");
    const std::vector<ApplicationModel> a1 =
        stages_.fetchResources ? stages_.fetchResources(a0, sink) : a0;
    ApplicationsScanOutput output;
    // Counted before filterResources, so the number includes resources the predicates later
    // reject.
    for (const ApplicationModel& application : a1)
        output.totalResourcesBeforeDedup += static_cast<std::int64_t>(application.resources.size());
    checkpoint();

    heartbeat.setPhase("applications.scan.phase.measuring_app_sizes");
    const std::vector<ApplicationModel> a2 = measureBundleSizes(a1);
    checkpoint();

    heartbeat.setPhase("applications.scan.phase.applying_filters");
    // Built from the list as discovered, not from the fetched or measured copies. Its statistics
    // are drained only after the filter has put the last resource through it.
    AppsPredicateChain chain = buildAppsPredicateChain(a0);
    output.applications = filterResources(a2, chain.links);
    if (chain.stats)
        chain.stats->drainSummary();

    heartbeat.setPhase("applications.scan.phase.analyzing_usage_and_leftovers");
    send(platform::L("applications.scan.progress.analyzing_usage_and_leftovers",
                     "Analyzing app usage and leftover files..."));
    output.unusedApps = unusedApplications(output.applications);
    output.installers = mergeInstallers(
        stages_.findInstallers ? stages_.findInstallers() : std::vector<InstallerArtifact>{},
        output.applications);

    // Identifiers the orphan scan must treat as installed, so it has to run after discovery and
    // filtering are complete.
    std::set<std::string> installed;
    for (const ApplicationModel& application : output.applications)
        installed.insert(application.bundleID);
    output.orphanLeftovers = ring ? scanOrphanLeftoversSpecialized(installed, *ring)
                                  : scanOrphanLeftovers(installed, sink);
    // Offered selected only when nothing else knows the name and discovery saw everything.
    const std::vector<std::string> claims(discovered.otherClaimedBundleIDs.begin(),
                                          discovered.otherClaimedBundleIDs.end());
    // Split once here and reused for every group, instead of splitting all claims again for each
    // one.
    std::vector<std::vector<std::string>> claimPieces;
    for (const std::string& claim : claims)
        claimPieces.push_back(bundleIDPieces(claim));
    for (OrphanLeftoverGroup& group : output.orphanLeftovers) {
        // If discovery hit a limit, an application may have been missed, so no group is
        // preselected. Otherwise a group loses preselection when its identifier matches a claim,
        // such as that of a running application.
        group.isPreselectable =
            !discovered.reachedLimits && !matchInstalledBundleID(group.id, claims, claimPieces);
    }

    heartbeat.setPhase("applications.scan.phase.checking_updates_network");
    if (stages_.updates) {
        ApplicationsUpdateScan updates = stages_.updates->scan(output.applications, sink);
        output.updates = std::move(updates.updates);
        output.uncheckedUpdates = std::move(updates.unchecked);
    }

    // Joined before returning, so no heartbeat text reaches the sink after the result, and the
    // elapsed time includes the join.
    heartbeat.stop();
    output.elapsed = platform::secondsSince(start);
    return output;
}

ApplicationsScanOutput AppsScanEngine::scanApplications(const ScanProgress& progress) const {
    return drive(progress, nullptr);
}

// The temporary sink lives until drive() returns, which is after the heartbeat thread that refers
// to it has been joined. The ring also selects the specialized orphan scan.
ApplicationsScanOutput AppsScanEngine::scanApplicationsSpecialized(PathRingBuffer& ring) const {
    return drive([&ring](const std::string& text) { ring.push(text); }, &ring);
}

ScanEngineResult AppsScanEngine::scan(const ScanProgress& progress) {
    return makeScanEngineResult(progress);
}

ScanEngineResult AppsScanEngine::makeScanEngineResult(const ScanProgress& progress) const {
    return mapScanOutput(scanApplications(progress));
}

}  // namespace brivane
