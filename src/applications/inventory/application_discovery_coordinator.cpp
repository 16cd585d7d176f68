/*
 * Runs one scan on the calling thread in four stages: a metadata search, a folder walk, the build
 * of one model per candidate path, and the vendor loaders. The bundle path is the key that joins
 * them: it unites the two searches, finds a candidate's metadata record and system flag, and
 * matches a loader's model to a built one. Cancellation is polled between bundles and between
 * loaders, so a cancelled scan still returns what it has, with reachedLimits set.
 */
#include "applications/inventory/application_discovery_coordinator.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "applications/inventory/application_vendor_provider.h"
#include "platform/core/trace.h"
#include "platform/process/running_applications.h"
#include "platform/text/localization.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

using Record = SpotlightApplicationDiscovery::Record;

// The cast drops the fraction: 1.2345 s gives 1234.
std::int64_t millisecondsSince(platform::MonotonicTime start) {
    return static_cast<std::int64_t>(platform::secondsSince(start) * 1000);
}

// Calling an empty std::function throws, and discover's default argument is an empty one, hence
// the test.
void send(const ApplicationDiscoveryCoordinator::Progress& progress, const std::string& text) {
    if (progress)
        progress(text);
}

}  // namespace

// Several running copies of one application give one entry, since the result is a set.
std::set<std::string> runningApplicationBundleIDs() {
    std::set<std::string> identifiers;
    for (const platform::RunningApplication& application : platform::runningApplications()) {
        if (application.bundleIdentifier)
            identifiers.insert(*application.bundleIdentifier);
    }
    return identifiers;
}

std::pair<std::set<std::string>, SpotlightRecordIndex> indexSpotlightRecordsByPath(
    std::set<std::string> runningBundleIDs, const std::vector<Record>& records) {
    SpotlightRecordIndex index;
    for (const Record& record : records) {
        // try_emplace leaves an existing entry alone, so the earlier record is still there to
        // compare. With three records for one path, the winner of the first two meets the third.
        const auto [found, inserted] = index.try_emplace(record.url.path(), record);
        if (!inserted)
            found->second = Record::preferred(found->second, record);
    }
    return {std::move(runningBundleIDs), std::move(index)};
}

// An empty list of roots accepts no path, which would leave the scan without candidates.
bool isUnderCanonicalRoot(std::string_view path, const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        if (platform::isPathAtOrBelow(path, root))
            return true;
    }
    return false;
}

std::vector<AppResource> deduplicateResourcesByPath(const std::vector<AppResource>& resources) {
    std::vector<AppResource> kept;
    std::unordered_set<std::string> seen;
    for (const AppResource& resource : resources) {
        // insert tells whether the path is new, so the first resource with a path wins, whatever
        // the later ones hold: paths a, b, a keep the first a and b.
        if (seen.insert(resource.url.path()).second)
            kept.push_back(resource);
    }
    return kept;
}

ApplicationDiscoveryCoordinator::Result ApplicationDiscoveryCoordinator::discover(
    const Progress& progress) const {
    Result result;
    const platform::MonotonicTime start = platform::monotonicNow();

    // Spotlight stage.
    send(progress, platform::L("applications.discovery.progress.spotlight",
                               "Finding applications through Spotlight..."));
    const std::vector<Record> spotlightRecords = spotlight.run(applicationBundlePredicate());
    result.spotlightHits = static_cast<std::int64_t>(spotlightRecords.size());
    // Compared with the timeout below, which is in seconds: with a timeout of 10, a search of
    // 10000 ms or more counts as limited even if it brought records.
    result.spotlightDurationMs = millisecondsSince(start);
    for (const Record& record : spotlightRecords)
        result.spotlightRecordURLs.push_back(record.url);
    // An empty answer after the whole wait is a time-out, not an empty machine.
    if (result.spotlightHits >= spotlight.maxResults ||
        result.spotlightDurationMs >= static_cast<std::int64_t>(spotlight.timeout * 1000))
        result.reachedLimits = true;

    // Folder stage.
    const platform::MonotonicTime folderStart = platform::monotonicNow();
    send(progress, platform::L("applications.discovery.progress.filesystem",
                               "Scanning application directories..."));
    const auto folderRecords = filesystem.run();
    result.filesystemHits = static_cast<std::int64_t>(folderRecords.size());
    result.filesystemDurationMs = millisecondsSince(folderStart);
    // Reaching the cap exactly also counts, because a full list cannot be told from one that was
    // cut short.
    if (result.filesystemHits >= filesystem.maxResults)
        result.reachedLimits = true;

    std::vector<std::string> roots;
    for (const CanonicalApplicationRoot& root : canonicalApplicationRoots())
        roots.push_back(root.path);

    // These two tallies serve the trace only; take applies the root test again for the candidates.
    // accepted counts distinct paths, rejected counts records.
    std::unordered_set<std::string> accepted;
    std::int64_t rejected = 0;
    for (const Record& record : spotlightRecords) {
        if (isUnderCanonicalRoot(record.url.path(), roots))
            accepted.insert(record.url.path());
        else
            ++rejected;
    }
    platform::emitTrace(platform::TraceLine("apps.discovery.spotlightFilter")
                            .add("accepted", accepted.size())
                            .add("rejected", rejected)
                            .text() +
                        " (paths outside canonical roots)");

    // Only the walk knows this flag. A bundle that Spotlight alone found has no entry here and is
    // built as not being in a system location.
    std::unordered_map<std::string, bool> systemLocations;
    for (const auto& record : folderRecords)
        systemLocations[record.url.path()] = record.isSystemLocation;

    // Union: the Spotlight hits in their order, then what only the walk found.
    std::vector<std::string> candidates;
    std::unordered_set<std::string> taken;
    // Lets each path under the roots through once. If Spotlight names A and B and the walk finds B
    // and C, the candidates are A, B, C.
    const auto take = [&](const std::string& path) {
        if (isUnderCanonicalRoot(path, roots) && taken.insert(path).second)
            candidates.push_back(path);
    };
    for (const Record& record : spotlightRecords)
        take(record.url.path());
    for (const auto& record : folderRecords)
        take(record.url.path());

    // Builder stage.
    const platform::MonotonicTime builderStart = platform::monotonicNow();
    platform::emitTrace(
        platform::TraceLine("apps.builder.start").add("candidates", candidates.size()));
    // Both are taken once before the loop, so every model of a scan is built against the same
    // snapshot of running applications.
    const auto [running, index] =
        indexSpotlightRecordsByPath(runningApplicationBundleIDs(), spotlightRecords);
    // Read once for the whole scan: which bundle files a package installed.
    const platform::PackageManagerFileLists packages(
        &ApplicationVendorProvider::isBundleContentPath);
    std::vector<ApplicationModel> built;
    std::int64_t skipped = 0;
    // Carries a cancellation past the loop: the loaders are then skipped and reachedLimits is set.
    bool cancelled = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Asked before each bundle, so one already being read is finished first. At this point i
        // equals the number of bundles processed, built and skipped together.
        if (isCurrentScanCancelled()) {
            platform::emitTrace(platform::TraceLine("apps.builder.cancelled").add("processed", i));
            cancelled = true;
            break;
        }
        const std::string& path = candidates[i];
        send(progress, path);
        const auto flag = systemLocations.find(path);
        auto model = buildApplicationModel(platform::FileURL(path),
                                           flag != systemLocations.end() && flag->second, running,
                                           index, &packages);
        // A bundle that yields no model is counted and passed over; it does not end the scan.
        if (model)
            built.push_back(std::move(*model));
        else
            ++skipped;
        // i + 1 bundles are done here, so 120 candidates give two of these lines, at 50 and at
        // 100.
        if ((i + 1) % 50 == 0) {
            platform::emitTrace(platform::TraceLine("apps.builder.progress")
                                    .add("processed", std::to_string(i + 1) + "/" +
                                                          std::to_string(candidates.size()))
                                    .add("built", built.size())
                                    .add("skipped", skipped));
        }
    }
    result.builderDurationMs = millisecondsSince(builderStart);
    platform::emitTrace(platform::TraceLine("apps.builder.finish")
                            .add("built", built.size())
                            .add("skipped", skipped)
                            .add("elapsed", std::to_string(result.builderDurationMs) + "ms"));

    // Loader stage.
    const platform::MonotonicTime loaderStart = platform::monotonicNow();
    platform::emitTrace(platform::TraceLine("apps.loaders.start").add("count", loaders.size()));
    // Holds the paths of the built models and, as loaders run, of the added ones. The first model
    // to bring a new path is added; a later one with that path is dropped, as the merge below
    // looks only in built.
    std::unordered_set<std::string> known;
    for (const ApplicationModel& model : built)
        known.insert(model.url.path());
    std::vector<ApplicationModel> added;
    // Never empty, even when the caller gave no progress function, because send makes that test.
    // It refers to progress by reference, so a loader must not keep it beyond this call.
    const ApplicationLoader::Progress forward = [&progress](const std::string& text) {
        send(progress, text);
    };
    for (const auto& loader : loaders) {
        // Tested only between loaders: the models of a loader that has returned are still merged,
        // even if the cancellation came while it ran.
        if (cancelled || isCurrentScanCancelled())
            break;
        const platform::MonotonicTime loaderRun = platform::monotonicNow();
        std::vector<ApplicationModel> models = loader->loadApplications(forward);
        // Counts every model returned, whether it is then merged, added or dropped.
        result.loaderHits += static_cast<std::int64_t>(models.size());
        std::int64_t merged = 0;
        std::int64_t appended = 0;
        for (ApplicationModel& model : models) {
            const auto same = std::find_if(built.begin(), built.end(), [&](const auto& existing) {
                return existing.url.path() == model.url.path();
            });
            if (same != built.end()) {
                // The loader's model replaces the existing one in its place, and only the
                // resources are united. The existing ones go first, so they win where paths are
                // equal. The union must be complete before the assignment, which overwrites
                // same->resources.
                std::vector<AppResource> resources = same->resources;
                resources.insert(resources.end(), model.resources.begin(), model.resources.end());
                model.resources = deduplicateResourcesByPath(resources);
                *same = std::move(model);
                ++merged;
            } else if (known.insert(model.url.path()).second) {
                added.push_back(std::move(model));
                ++appended;
            }
        }
        platform::emitTrace(
            platform::TraceLine("apps.loaders." + loader->identifier())
                .add("found", models.size())
                .add("merged", merged)
                .add("added", appended)
                .add("elapsed", std::to_string(millisecondsSince(loaderRun)) + "ms"));
    }

    // Asked once more because a cancellation may have come during the last loader, after the
    // loop's final test.
    if (cancelled || isCurrentScanCancelled())
        result.reachedLimits = true;
    result.applications = std::move(built);
    // Moving the elements out does not change the vector's length, so added.size() in the trace
    // below still holds.
    for (ApplicationModel& model : added)
        result.applications.push_back(std::move(model));
    // Counts models, not candidates: 40 built and 3 added give 43, however many were skipped.
    result.unionSize = static_cast<std::int64_t>(result.applications.size());
    result.loaderDurationMs = millisecondsSince(loaderStart);
    platform::emitTrace(platform::TraceLine("apps.loaders.finish")
                            .add("total", result.loaderHits)
                            .add("added", added.size())
                            .add("elapsed", std::to_string(result.loaderDurationMs) + "ms"));
    return result;
}

}  // namespace brivane
