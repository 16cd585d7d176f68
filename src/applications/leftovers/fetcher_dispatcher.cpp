/*
 * Runs in two stages over a list of applications. The first calls the fetchers in order for an
 * application, merges their results and records the identity of the files found; the second
 * measures those files through the size provider. Both stages hand one work item per application
 * to a bounded queue, and workers write into a slot at the application's own index under a mutex,
 * which keeps the input order whatever finishes first. A slot left empty by cancellation is filled
 * from the input. Tallies and timings feed the trace lines and do not alter the results.
 */
#include "applications/leftovers/fetcher_dispatcher.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "applications/inventory/application_discovery_coordinator.h"
#include "applications/leftovers/fetcher_support.h"
#include "platform/core/clock.h"
#include "platform/core/trace.h"
#include "platform/fs/held_entry.h"
#include "platform/text/format_string.h"
#include "scan/byte_count_format.h"
#include "scan/file_size.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

// These limits only decide whether a trace line is written; neither stops any work. A fetcher is
// reported from 81 ms on, an application only above 300 ms, so exactly 300 ms stays silent.
constexpr std::int64_t kSlowFetcherMilliseconds = 81;
constexpr std::int64_t kSlowApplicationMilliseconds = 300;
constexpr std::size_t kProgressEvery = 25;

void addInto(std::map<std::string, std::int64_t>& total,
             const std::map<std::string, std::int64_t>& part) {
    // A key missing from the total starts at 0, so the first application to report a fetcher needs
    // no special case.
    for (const auto& [key, value] : part)
        total[key] += value;
}

// Largest first; entries with equal values in no particular order.
std::vector<std::pair<std::string, std::int64_t>> byValueDescending(
    const std::map<std::string, std::int64_t>& values) {
    std::vector<std::pair<std::string, std::int64_t>> entries(values.begin(), values.end());
    // The map hands its entries over in key order and the sort is stable, so equal values stay
    // sorted by identifier.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return entries;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

// Runs `work(i)` for every index on a queue of its own and waits for all of them. The
// caller's scan token is installed on the workers.
void forEachOnPool(std::size_t count, const std::string& label, int limit,
                   const std::function<void(std::size_t)>& work) {
    // Read here, on the calling thread, and captured by value, since the workers have to be given
    // the token before isCurrentScanCancelled can answer for this scan.
    const auto token = ScanCancellationToken::current();
    platform::OperationQueue queue(label, limit);
    for (std::size_t i = 0; i < count; ++i) {
        // `work` is captured by reference, and so are the locals inside the callers' lambdas. That
        // holds only because this function does not return before the queue has finished.
        queue.addOperation([i, token, &work] {
            const ScopedScanCancellationToken installed(token);
            work(i);
        });
    }
    queue.waitUntilAllOperationsAreFinished();
}

// A registration (a login item, a Dock entry) is a record, not a file of its own: its path
// is the bundle or lies inside it, whose bytes the bundle's size already counts. Only the
// other resources are measured, so an application's estimate counts each byte once.
std::vector<AppResource> sizeOwnFiles(const ResourceSizeProvider& provider,
                                      const std::vector<AppResource>& resources,
                                      const std::function<bool()>& isCancelled) {
    std::vector<AppResource> files;
    // Remembers the original index of each file. For a file, a login item and another file,
    // `files` has two entries and `where` holds 0 and 2, so the sizes go back to positions 0 and 2
    // and the login item stays as it was.
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        if (!isRegistration(resources[i].kind)) {
            files.push_back(resources[i]);
            where.push_back(i);
        }
    }
    // Starting from a full copy lets registrations keep the size their fetcher gave them.
    std::vector<AppResource> sized = resources;
    if (files.empty())
        return sized;
    files = provider.sizeResources(files, isCancelled);
    // Bounded by both lengths: if the provider returns fewer entries than it was given, the
    // remaining files keep their earlier size.
    for (std::size_t n = 0; n < where.size() && n < files.size(); ++n)
        sized[where[n]] = std::move(files[n]);
    return sized;
}

}  // namespace

std::vector<ApplicationModel> FetcherDispatcher::run(
    const std::vector<ApplicationModel>& applications, const FetcherContext& context) const {
    const platform::MonotonicTime start = platform::monotonicNow();
    platform::emitTrace(platform::TraceLine("apps.dispatcher.start")
                            .add("apps", applications.size())
                            .add("fetchers", fetchers.size()));

    // Guards `stored`, `total` and `processed`, which the workers share. The fetching itself
    // happens outside the lock, or the applications would run one after another.
    std::mutex lock;
    std::vector<std::optional<ApplicationModel>> stored(applications.size());
    Tallies total;
    std::size_t processed = 0;
    forEachOnPool(applications.size(), queueLabel, maxConcurrentApplications, [&](std::size_t i) {
        // The slot stays empty and the application is not counted as processed; the loop at the
        // end puts the input in its place.
        if (isCurrentScanCancelled())
            return;
        const platform::MonotonicTime itemStart = platform::monotonicNow();
        Fetched fetched = fetchResources(applications[i], context);
        const std::int64_t elapsed = wholeMillisecondsSince(itemStart);
        std::size_t processedNow = 0;
        {
            std::lock_guard guard(lock);
            stored[i] = std::move(fetched.application);
            ++processed;
            addInto(total.hits, fetched.tallies.hits);
            addInto(total.bytes, fetched.tallies.bytes);
            addInto(total.skips, fetched.tallies.skips);
            // Taken under the lock, so each count is seen by exactly one worker and a progress
            // line cannot appear twice or be missed.
            processedNow = processed;
        }
        if (elapsed > kSlowApplicationMilliseconds) {
            std::vector<std::string> slowest;
            // Holds only fetchers that ran for this application; those that declined are counted
            // under skips instead.
            for (const auto& [identifier, ms] : byValueDescending(fetched.tallies.milliseconds)) {
                if (slowest.size() == 3)
                    break;
                slowest.push_back(identifier + "=" + std::to_string(ms) + "ms");
            }
            platform::emitTrace(platform::TraceLine("apps.dispatcher.slow")
                                    .add("bundleID", applications[i].bundleID)
                                    .add("elapsed", std::to_string(elapsed) + "ms")
                                    .add("slowest", "[" + joined(slowest, " ") + "]"));
        }
        // For 60 applications the lines appear at 25, 50 and 60. After a cancellation the last one
        // may not appear, as skipped applications do not raise the count.
        if (processedNow % kProgressEvery == 0 || processedNow == applications.size()) {
            platform::emitTrace(platform::TraceLine("apps.dispatcher.progress")
                                    .add("processed", std::to_string(processedNow) + "/" +
                                                          std::to_string(applications.size())));
        }
    });

    std::int64_t totalHits = 0;
    std::vector<std::string> summary;
    // Fetchers that found nothing have no entry in the hits, so the summary leaves them out. The
    // byte figures come from the sizes the fetchers set, before the second stage measures
    // anything.
    for (const auto& [identifier, hits] : byValueDescending(total.hits)) {
        totalHits += hits;
        const auto bytes = total.bytes.find(identifier);
        summary.push_back(identifier + "=" + std::to_string(hits) + "/" +
                          formatByteCount(bytes == total.bytes.end() ? 0 : bytes->second));
    }
    std::vector<std::string> skipped;
    for (const auto& [identifier, count] : byValueDescending(total.skips)) {
        if (count > 0)
            skipped.push_back(identifier + "=" + std::to_string(count));
    }
    platform::emitTrace(
        platform::TraceLine("apps.dispatcher.finish")
            .add("elapsed", platform::formatString("%.2fs", platform::secondsSince(start)))
            .add("totalHits", totalHits)
            .add("summary", "[" + joined(summary, " ") + "]")
            .add("skipped", "[" + joined(skipped, " ") + "]"));

    std::vector<ApplicationModel> fetched;
    fetched.reserve(applications.size());
    // Restores the input order and length: one result per application, with the untouched input
    // wherever no worker stored anything.
    for (std::size_t i = 0; i < applications.size(); ++i)
        fetched.push_back(stored[i] ? std::move(*stored[i]) : applications[i]);
    // Without a provider the second stage is skipped and resources keep the sizes from their
    // fetchers.
    if (!context.resourceSizeProvider)
        return fetched;
    return sizeApplications(fetched, *context.resourceSizeProvider);
}

FetcherDispatcher::Fetched FetcherDispatcher::fetchResources(const ApplicationModel& application,
                                                             const FetcherContext& context) const {
    Fetched fetched{application, {}};
    if (application.isRestricted)
        return fetched;
    std::vector<AppResource> resources;
    resources.reserve(16);
    // Counted from this application's own start, not from the start of the run, so time spent
    // waiting in the queue costs it nothing.
    const platform::MonotonicTime deadline = platform::monotonicNow() + perApplicationDeadline;
    for (std::size_t index = 0; index < fetchers.size(); ++index) {
        const AppResourceFetcher& fetcher = *fetchers[index];
        // Leaves the loop, not the function: what was found so far is still merged and given its
        // identity below.
        if (isCurrentScanCancelled())
            break;
        // Checked only between fetchers. With the default of 3000 ms, a fetcher that starts at
        // 2900 ms and takes 500 ms still finishes and its results are kept; the next one does not
        // start.
        if (platform::monotonicNow() >= deadline) {
            std::vector<std::string> skipped;
            const auto first =
                std::find_if(fetchers.begin(), fetchers.end(), [&](const auto& candidate) {
                    return candidate->identifier() == fetcher.identifier();
                });
            // Lists the current fetcher and those after it, none of which has run for this
            // application.
            for (auto it = first; it != fetchers.end(); ++it)
                skipped.push_back((*it)->identifier());
            platform::emitTrace(platform::TraceLine("apps.dispatcher.app.deadline")
                                    .add("bundleID", application.bundleID)
                                    .add("skipped", "[" + joined(skipped, ",") + "]"));
            break;
        }
        const std::string& identifier = fetcher.identifier();
        if (!fetcher.shouldFetch(application, context)) {
            // Counts only a refusal by shouldFetch. Fetchers dropped by the deadline appear in the
            // deadline trace, not in this tally.
            fetched.tallies.skips[identifier] += 1;
            continue;
        }
        const platform::MonotonicTime fetchStart = platform::monotonicNow();
        std::vector<AppResource> found = fetcher.fetch(application, context);
        const std::int64_t ms = wholeMillisecondsSince(fetchStart);
        fetched.tallies.milliseconds[identifier] += ms;
        if (!found.empty()) {
            fetched.tallies.hits[identifier] += static_cast<std::int64_t>(found.size());
            std::int64_t bytes = 0;
            for (const AppResource& resource : found)
                bytes = addSaturating(bytes, resource.size);
            fetched.tallies.bytes[identifier] += bytes;
        }
        if (ms >= kSlowFetcherMilliseconds) {
            platform::emitTrace(platform::TraceLine("apps.fetcher.slow")
                                    .add("id", identifier)
                                    .add("bundleID", application.bundleID)
                                    .add("elapsed", std::to_string(ms) + "ms")
                                    .add("found", found.size()));
        }
        // Appended in fetcher order, which the merge by path relies on to let the earlier fetcher
        // win. `found` is emptied of its contents here, so its count and bytes have to be taken
        // before.
        resources.insert(resources.end(), std::make_move_iterator(found.begin()),
                         std::make_move_iterator(found.end()));
    }
    // Replaces whatever resources the passed-in application already carried; nothing from an
    // earlier run is mixed in.
    fetched.application.resources = deduplicateResourcesByPath(resources);
    // Each file as found now, so a removal later takes only that file, never one made
    // in its place meanwhile. A registration is a record in another file: never moved.
    for (AppResource& resource : fetched.application.resources) {
        if (!isRegistration(resource.kind))
            resource.scannedIdentity = platform::entryIdentityAt(resource.url.path());
    }
    return fetched;
}

std::vector<ApplicationModel> FetcherDispatcher::sizeApplications(
    const std::vector<ApplicationModel>& applications, const ResourceSizeProvider& provider) const {
    const platform::MonotonicTime start = platform::monotonicNow();
    platform::emitTrace(
        platform::TraceLine("apps.dispatcher.sizing.start").add("apps", applications.size()));
    std::mutex lock;
    std::vector<std::optional<ApplicationModel>> stored(applications.size());
    std::int64_t bytes = 0;
    std::int64_t sized = 0;
    // Indices of the applications worth a work item. If only applications 0, 3 and 5 qualify, the
    // queue gets items 0 to 2, and item 1 reads and stores at index 3.
    std::vector<std::size_t> toSize;
    for (std::size_t i = 0; i < applications.size(); ++i) {
        if (!applications[i].resources.empty() && !applications[i].isRestricted)
            toSize.push_back(i);
    }
    forEachOnPool(toSize.size(), queueLabel + ".sizing", maxConcurrentApplications,
                  [&](std::size_t n) {
                      // An application not reached before cancellation keeps its fetched resources
                      // with the sizes they had.
                      if (isCurrentScanCancelled())
                          return;
                      const std::size_t i = toSize[n];
                      // A copy, because the input is const; only the finished copy goes into the
                      // slot.
                      ApplicationModel application = applications[i];
                      application.resources =
                          sizeOwnFiles(provider, application.resources, isCurrentScanCancelled);
                      // Summed before the lock is taken, so workers hold it only to add their
                      // totals and store the result. The sum saturates and does not overflow on
                      // extreme sizes.
                      std::int64_t applicationBytes = 0;
                      for (const AppResource& resource : application.resources)
                          applicationBytes = addSaturating(applicationBytes, resource.size);
                      std::lock_guard guard(lock);
                      bytes = addSaturating(bytes, applicationBytes);
                      // Counts the application's whole resource list, including registrations that
                      // were not measured.
                      sized += static_cast<std::int64_t>(application.resources.size());
                      stored[i] = std::move(application);
                  });
    platform::emitTrace(
        platform::TraceLine("apps.dispatcher.sizing.finish")
            .add("elapsed", platform::formatString("%.2fs", platform::secondsSince(start)))
            .add("sizedRes", sized)
            .add("totalBytes", formatByteCount(bytes)));
    std::vector<ApplicationModel> result;
    result.reserve(applications.size());
    // Restricted applications, those without resources and those cut off by cancellation have an
    // empty slot and come back as they were passed in.
    for (std::size_t i = 0; i < applications.size(); ++i)
        result.push_back(stored[i] ? std::move(*stored[i]) : applications[i]);
    return result;
}

}  // namespace brivane
