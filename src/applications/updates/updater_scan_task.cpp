/*
 * Sorts installed applications into one update source each, queries the sources in turn and merges
 * what they find. A scan takes the given list or discovers one, partitions it, runs the appcast
 * feeds in parallel under a deadline, then asks the store, the code host and the vendor checkers.
 * The merged report and the feed failures are stored together under a lock before the scan items
 * are built from the same list. Cancellation is tested between these stages and surfaces as an
 * exception. Feed work can outlast its phase, so it works on shared or copied data, never on the
 * task itself.
 */
#include "applications/updates/updater_scan_task.h"

#include <map>

#include "applications/inventory/application_discovery_coordinator.h"
#include "applications/updates/version_comparison.h"
#include "applications/vendors/default_application_loaders.h"
#include "platform/core/trace.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"
#include "scan/cancellation_error.h"
#include "scan/knowledge_base.h"

namespace brivane {
namespace {

// Either signal is enough. The token may be null, in which case only the current scan's state
// counts.
bool cancelled(const std::shared_ptr<ScanCancellationToken>& token) {
    return (token && token->isCancelled()) || isCurrentScanCancelled();
}

void throwIfCancelled(const std::shared_ptr<ScanCancellationToken>& token) {
    if (cancelled(token))
        throw CancellationError();
}

std::vector<ApplicationModel> discoverInstalledApplications(const ScanProgress& progress) {
    ApplicationDiscoveryCoordinator coordinator{SpotlightApplicationDiscovery{5000, 5.0},
                                                FilesystemApplicationDiscovery{true, 5000},
                                                defaultApplicationLoaders()};
    return coordinator.discover(progress).applications;
}

}  // namespace

// An absent application list is kept absent, which makes scan() discover the applications itself.
// The same endpoints go to every source, so one scan never mixes two settings.
std::shared_ptr<UpdaterScanTask> UpdaterScanTask::standard(
    std::optional<std::vector<ApplicationModel>> applications, const UpdateEndpoints& endpoints) {
    auto task = std::make_shared<UpdaterScanTask>();
    task->installedApplications = std::move(applications);
    task->feedFetcher = SparkleFeedFetcher::standard(endpoints);
    task->masChecker = MASUpdateChecker::standard(endpoints);
    task->githubChecker = GitHubReleasesUpdateChecker::standard(endpoints);
    task->vendorRegistry.checkers = vendorCheckersFor(endpoints);
    return task;
}

std::string UpdaterScanTask::name() const {
    return platform::L("applications.scan_task.updater.name", "Updates");
}

// Returns a copy under the lock. This and lastFailures() lock separately, so read both after
// scan() has returned if they must describe the same scan.
std::vector<ApplicationUpdate> UpdaterScanTask::lastReport() const {
    std::lock_guard guard(lock_);
    return lastReport_;
}

std::vector<UpdateCheckFailure> UpdaterScanTask::lastFailures() const {
    std::lock_guard guard(lock_);
    return lastFailures_;
}

// The ring is captured by reference and must live until the scan returns. Feed items abandoned at
// the deadline cannot push into it later, because their progress goes through the fan-out's gate.
std::vector<ScanItem> UpdaterScanTask::scanSpecialized(PathRingBuffer& ring) {
    return scan([&ring](const std::string& text) { ring.push(text); });
}

std::vector<ScanItem> UpdaterScanTask::scan(const ScanProgress& progress) {
    const auto token = ScanCancellationToken::current();
    const auto send = [&progress](const std::string& text) {
        if (progress)
            progress(text);
    };

    std::vector<ApplicationModel> applications;
    // A given list is used even when it is empty; only an absent one starts discovery.
    if (installedApplications) {
        applications = *installedApplications;
    } else {
        send(platform::L("applications.update.progress.discovering_installed_apps",
                         "Finding installed applications..."));
        applications = discovery ? discovery(progress) : discoverInstalledApplications(progress);
    }
    throwIfCancelled(token);

    // Partition: the first rule that matches decides.
    std::vector<AppcastCandidate> appcastCandidates;
    std::vector<ApplicationModel> storeCandidates;
    std::vector<ApplicationModel> codeHostCandidates;
    std::map<std::string, std::vector<ApplicationModel>> vendorBuckets;
    std::int64_t vendorTotal = 0;
    int skippedProtected = 0, skippedSystem = 0, skippedManaged = 0, skippedNoSource = 0;
    std::map<std::string, int> managedByUpdater;
    const auto partitionStart = platform::monotonicNow();
    for (const auto& app : applications) {
        throwIfCancelled(token);
        // The order of these rules matters. A protected application from the App Store counts as
        // protected and is never sent to the store, and a store application is not offered to a
        // vendor checker even if one knows its identifier.
        if (isProtectedFromUpdateChecks(app.bundleID)) {
            ++skippedProtected;
            continue;
        }
        if (app.isSystemApp || app.isRestricted) {
            ++skippedSystem;
            continue;
        }
        if (app.isFromAppStore) {
            storeCandidates.push_back(app);
            continue;
        }
        if (const auto checker = vendorRegistry.checkerFor(app.bundleID)) {
            // Buckets are keyed by vendor name and found again by that name when the checkers run.
            // Names must therefore differ between checkers, or one bucket would be checked twice.
            vendorBuckets[checker->vendorName()].push_back(app);
            ++vendorTotal;
            continue;
        }
        // An application handled by its vendor's own updater is only counted for the trace; it
        // ends up in neither the updates nor the failures.
        if (const auto updater = KnowledgeBase::vendorUpdaterName(app.bundleID)) {
            ++skippedManaged;
            ++managedByUpdater[*updater];
            continue;
        }
        if (auto manifest = validator.manifest(app)) {
            appcastCandidates.emplace_back(app, std::move(*manifest));
            continue;
        }
        // Only whether a repository can be derived matters here; the code host checker receives
        // the whole application.
        if (repositoryFromBundleID(app.bundleID))
            codeHostCandidates.push_back(app);
        else
            ++skippedNoSource;
    }
    // "[name=count,...]" sorted by name.
    const auto pairs = [](const std::map<std::string, int>& counts) {
        // Two entries A=2 and B=1 give "[A=2,B=1]". The text is longer than 1 once something
        // follows the bracket, which is when a comma is due; an empty map gives "[]".
        std::string text = "[";
        for (const auto& [name, count] : counts)
            text += (text.size() > 1 ? "," : "") + name + "=" + std::to_string(count);
        return text + "]";
    };
    std::map<std::string, int> vendorCounts;
    for (const auto& [name, bucket] : vendorBuckets)
        vendorCounts[name] = static_cast<int>(bucket.size());
    platform::emitTrace(
        platform::TraceLine("apps.updater.partition")
            .add("apps", applications.size())
            .add("sparkleCandidates", appcastCandidates.size())
            .add("masCandidates", storeCandidates.size())
            .add("githubCandidates", codeHostCandidates.size())
            .add("vendorTotal", vendorTotal)
            .add("skipped", "[protected=" + std::to_string(skippedProtected) +
                                " system=" + std::to_string(skippedSystem) +
                                " managedUpdater=" + std::to_string(skippedManaged) +
                                " noSparkle=" + std::to_string(skippedNoSource) + "]")
            .add("elapsed", std::to_string(static_cast<long long>(
                                platform::secondsSince(partitionStart) * 1000)) +
                                "ms")
            .add("managedUpdaterByVendor", pairs(managedByUpdater))
            .add("vendorCandidates", pairs(vendorCounts)));
    send(localizedFoundUpdateCandidatesProgress(
        static_cast<std::int64_t>(appcastCandidates.size()),
        static_cast<std::int64_t>(storeCandidates.size()),
        static_cast<std::int64_t>(codeHostCandidates.size()), vendorTotal));

    auto [merged, failures] = checkAppcastFeeds(appcastCandidates, progress, token);
    auto store = masChecker.checkForUpdates(storeCandidates, progress);
    std::vector<ApplicationUpdate> codeHost;
    // Without a checker the candidates stay in the partition counts but yield no updates and no
    // failures.
    if (githubChecker)
        codeHost = githubChecker->checkForUpdates(codeHostCandidates, progress);
    std::vector<ApplicationUpdate> vendor;
    for (const auto& checker : vendorRegistry.checkers) {
        if (!checker)
            continue;
        const auto bucket = vendorBuckets.find(checker->vendorName());
        if (bucket == vendorBuckets.end() || bucket->second.empty())
            continue;
        auto found = checker->checkForUpdates(bucket->second, progress);
        vendor.insert(vendor.end(), found.begin(), found.end());
    }
    // Last point at which cancelling keeps the previous report; the sources may have returned
    // early with partial results, which are dropped here.
    throwIfCancelled(token);

    // The report and the items keep this order: feeds, store, code host, then vendors in registry
    // order.
    merged.insert(merged.end(), store.begin(), store.end());
    merged.insert(merged.end(), codeHost.begin(), codeHost.end());
    merged.insert(merged.end(), vendor.begin(), vendor.end());
    {
        // Both lists change under one lock, before the items are built. A cancellation in the loop
        // below still throws, but the new report stays.
        std::lock_guard guard(lock_);
        lastReport_ = merged;
        lastFailures_ = failures;
    }

    const std::string group = name();
    std::vector<ScanItem> items;
    items.reserve(merged.size());
    for (const auto& update : merged) {
        throwIfCancelled(token);
        // The url is that of the installed application, not of the download. An update of unknown
        // size shows as 0, and no item starts out selected.
        ScanItem item;
        item.url = update.app.url;
        item.size = update.updateSizeBytes.value_or(0);
        item.group = group;
        item.category = update.app.displayName;
        item.subCategory = update.currentVersion + " \u2192 " + update.availableVersion;
        item.isDefaultSelected = false;
        item.predicateResult = PredicateResult::accept;
        item.requiresPrivilegedRemoval = false;
        items.push_back(std::move(item));
    }
    return items;
}

// Fetches the feeds on a bounded pool and turns each candidate's slot into an update, a failure or
// nothing. With 20 candidates, 8 threads and 4 s per feed, the first 8 answer, the next 8 are
// still running at the 6 s limit and the last 4 never start, so 12 are reported as timed out.
ApplicationUpdateCheck UpdaterScanTask::checkAppcastFeeds(
    const std::vector<AppcastCandidate>& candidates, const ScanProgress& progress,
    const std::shared_ptr<ScanCancellationToken>& token) const {
    if (candidates.empty())
        return {};
    if (progress)
        progress(localizedCheckingSourceCountProgress(static_cast<std::int64_t>(candidates.size()),
                                                      "Sparkle"));

    // Each candidate's answer, by its place in the list: none until its work item ends.
    struct Answer {
        std::optional<ApplicationUpdate> update;
        std::optional<std::string> failure;
    };
    // Held by shared pointer because an abandoned item may store its answer after this method has
    // returned.
    struct Shared {
        std::mutex lock;
        std::vector<std::optional<Answer>> answers;
        int found = 0, alreadyLatest = 0, unreachable = 0, skipped = 0;
    };
    auto shared = std::make_shared<Shared>();
    shared->answers.resize(candidates.size());
    // Counts without filling the candidate's slot, so a skipped candidate is later reported as
    // timed out.
    const auto count = [shared](int Shared::*counter) {
        std::lock_guard guard(shared->lock);
        ++(shared.get()->*counter);
    };
    // The counter and the slot change under one lock, so the trace totals agree with the answers.
    const auto answer = [shared](std::size_t index, int Shared::*counter, Answer given) {
        std::lock_guard guard(shared->lock);
        ++(shared.get()->*counter);
        shared->answers[index] = std::move(given);
    };
    // A copy of the fetcher, since an abandoned item can outlive the task that owns the original.
    const auto fetcher = std::make_shared<SparkleFeedFetcher>(feedFetcher);
    const auto start = platform::monotonicNow();
    platform::emitTrace(platform::TraceLine("apps.updater.feeds.start")
                            .add("candidates", candidates.size())
                            .add("perFeedTimeout", formatSeconds(perFeedTimeout))
                            .add("globalTimeout", formatSeconds(aggregateTimeout)));
    DeadlineFanOut fanOut("com.brivane.apps.updater.feeds", maxConcurrentFeeds, aggregateTimeout);
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        if (fanOut.deadlinePassed() || cancelled(token)) {
            count(&Shared::skipped);
            continue;
        }
        // Everything is captured by value or shared pointer for the same reason. If the work
        // throws, the fan-out swallows the exception and the slot stays empty, which reads as a
        // time-out.
        fanOut.submit([fetcher, count, answer, index, candidate = candidates[index],
                       progress = fanOut.guarded(progress), token, deadline = fanOut.deadline()] {
            // Tested again because the item may have queued behind others since it was submitted.
            if (platform::monotonicNow() > deadline || (token && token->isCancelled())) {
                count(&Shared::skipped);
                return;
            }
            const auto& [app, manifest] = candidate;
            if (progress)
                progress("Sparkle: " + app.displayName);
            const SparkleFeedFetch fetch = fetcher->fetchFeed(manifest.feedURL);
            if (fetch.failure) {
                answer(index, &Shared::unreachable, {std::nullopt, fetch.failure});
                return;
            }
            // Without an installed version there is nothing to compare the feed with, so this
            // becomes a failure and not "up to date", though the trace counts it as unreachable.
            const auto installed = installedVersion(app);
            if (!installed) {
                answer(index, &Shared::unreachable,
                       {std::nullopt, platform::L("applications.update.unchecked.no_version",
                                                  "Its installed version is not known.")});
                return;
            }
            // A feed read whole with nothing for this system, or nothing newer, is up to date.
            const auto offer = fetch.latest
                                   ? appcastOffer(*fetch.latest, app.shortVersion, app.buildVersion)
                                   : std::nullopt;
            if (!offer) {
                // An empty answer fills the slot, which marks the candidate as checked; it adds to
                // neither list.
                answer(index, &Shared::alreadyLatest, {});
                return;
            }
            // An offer exists only when the feed gave a release, so the dereference is valid here.
            const SparkleLatestRelease& release = *fetch.latest;
            answer(
                index, &Shared::found,
                {ApplicationUpdate{
                     app.bundleID, app, ApplicationUpdate::UpdateSource::sparkle(manifest.feedURL),
                     offer->currentVersion, offer->availableVersion, release.releasedAt,
                     release.updateSizeBytes, httpsLinkOnly(release.releaseNotesURL),
                     release.releaseNotesText},
                 std::nullopt});
        });
    }
    const bool completed = fanOut.wait();
    // Held until the report is built, so a late item blocks in its answer and cannot alter the
    // slots or totals midway. Items still running are in no counter, so after a time-out the four
    // totals can add up to less than the number of candidates.
    std::lock_guard guard(shared->lock);
    platform::emitTrace(platform::TraceLine("apps.updater.feeds.finish")
                            .add("updates", shared->found)
                            .add("alreadyLatest", shared->alreadyLatest)
                            .add("unreachable", shared->unreachable)
                            .add("skipped", shared->skipped)
                            .add("outcome", completed ? "completed" : "globalTimeout")
                            .add("elapsed", formatSeconds(platform::secondsSince(start))));
    ApplicationUpdateCheck check;
    // Walking the slots by index keeps the candidates' order, whichever feed answered first.
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const std::optional<Answer>& given = shared->answers[index];
        if (!given) {
            // Not started before the deadline, or still waiting for its server.
            check.failures.push_back(
                {candidates[index].first, platform::L("applications.update.unchecked.timed_out",
                                                      "Its update feed did not answer in time.")});
        } else if (given->failure) {
            check.failures.push_back({candidates[index].first, *given->failure});
        } else if (given->update) {
            check.updates.push_back(*given->update);
        }
    }
    return check;
}

ApplicationUpdateCheck checkForApplicationUpdates(const std::vector<ApplicationModel>& applications,
                                                  const ScanProgress& progress) {
    // The scan items are discarded; the result is read from the stored report, which only this
    // call can change because the task is local. A cancellation passes through to the caller.
    auto task = UpdaterScanTask::standard(applications);
    task->scan(progress);
    return {task->lastReport(), task->lastFailures()};
}

}  // namespace brivane
