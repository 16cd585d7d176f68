/*
 * Finds launchd plists inside installed applications in three steps: collect the bundles up to a
 * limit, examine them concurrently, then merge the results. Each worker call stores its finds
 * under its application's index, and the merge goes by index, so the order does not depend on
 * which worker ends first. Workers hand over tasks only through the locked collector and watch the
 * deadline. The scan token is read outside them, while collecting and while merging.
 */
#include "performance/scan/items/embedded_app_items_scan.h"

#include <exception>

#include "performance/scan/items/background_item_task_builder.h"
#include "performance/scan/items/folder_entries.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/dispatch/concurrent_perform.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

bool hasExtension(const std::string& path, std::string_view extension) {
    return platform::FileURL(path).pathExtension() == extension;
}

// Turns fractional seconds into whole nanoseconds: 2.5 becomes 2,500,000,000.
std::chrono::nanoseconds asDuration(std::chrono::duration<double> budget) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(budget);
}

std::vector<std::string> collectApplications(platform::MonotonicTime start,
                                             std::chrono::duration<double> budget,
                                             std::size_t limit,
                                             const PerformanceCapabilityProgress& progress) {
    std::vector<std::string> applications;
    for (const std::string& root : applicationRoots()) {
        if (isCurrentScanCancelled() || platform::monotonicNow() - start >= asDuration(budget))
            break;
        if (!isExistingFolder(root))
            continue;
        capability_task::report(progress, root);
        const auto entries = visibleFolderEntries(root);
        if (!entries)
            continue;
        for (const std::string& entry : *entries) {
            // The limit covers all roots together: with a limit of 3, a root holding 2
            // applications and a next one holding 5 give 2 and 1. This leaves the inner loop, and
            // the same test below leaves the outer one.
            if (applications.size() >= limit)
                break;
            if (hasExtension(entry, "app"))
                applications.push_back(entry);
        }
        if (applications.size() >= limit)
            break;
    }
    return applications;
}

}  // namespace

std::vector<std::string> applicationRoots() {
    return {
        platform::systemPath("/Applications"),
        platform::systemPath("/Applications/Utilities"),
        platform::homePath("Applications"),
    };
}

// One empty slot per application, made up front, so storing never resizes the vector.
AppPerformanceResultCollector::AppPerformanceResultCollector(std::size_t applications)
    : storage_(applications) {}

// An index past the end is ignored, and a second store for the same index replaces the first.
void AppPerformanceResultCollector::store(std::size_t index, EmbeddedItemResults results) {
    std::lock_guard guard(lock_);
    if (index < storage_.size())
        storage_[index] = std::move(results);
}

EmbeddedItemResults AppPerformanceResultCollector::take(std::size_t index) {
    std::lock_guard guard(lock_);
    if (index >= storage_.size() || !storage_[index])
        return {};
    EmbeddedItemResults results = std::move(*storage_[index]);
    // Moving out of an optional leaves it holding an emptied value, so the reset is what marks the
    // slot as taken; a second take then returns nothing.
    storage_[index].reset();
    return results;
}

void scanEmbeddedItemsOfApp(std::size_t index, const std::vector<std::string>& applications,
                            const std::optional<LaunchdRuntimeProbe::Snapshot>& snapshot,
                            const PerformanceCapabilityProgress& progress,
                            platform::MonotonicTime deadline,
                            AppPerformanceResultCollector& collector,
                            const LaunchdOwnershipResolver& ownership) {
    // An application reached after the deadline stores nothing, and its untouched slot reads as an
    // empty result in the merge.
    if (index >= applications.size() || platform::monotonicNow() >= deadline)
        return;
    // Declared outside the try block so that tasks found before an exception or the deadline are
    // still stored at the end.
    EmbeddedItemResults results;
    try {
        for (const std::string_view folder : kEmbeddedItemFolders) {
            if (platform::monotonicNow() >= deadline)
                break;
            const std::string path = applications[index] + "/" + std::string(folder);
            if (!isExistingFolder(path))
                continue;
            capability_task::report(progress, path);
            const auto entries = visibleFolderEntries(path);
            if (!entries)
                continue;
            for (const std::string& entry : *entries) {
                if (!hasExtension(entry, "plist"))
                    continue;
                // Leaves this folder's loop only; the check at the top of the folder loop then
                // stops the rest, since the deadline stays passed.
                if (platform::monotonicNow() >= deadline)
                    break;
                auto task = makeBackgroundItemTask(entry, snapshot, ownership);
                if (task && task->risk() != PerformanceRiskLevel::blocked)
                    results.emplace_back(entry, std::move(*task));
            }
        }
    } catch (const std::exception&) {
        // One application that cannot be read costs only its own remaining items.
    }
    if (!results.empty())
        collector.store(index, std::move(results));
}

std::vector<PerformanceTask> scanEmbeddedAppItems(
    platform::MonotonicTime start, std::set<std::string>& taken,
    const std::optional<LaunchdRuntimeProbe::Snapshot>& snapshot,
    const PerformanceCapabilityProgress& progress, std::chrono::duration<double> budget,
    const PerformanceItemScanServices& services) {
    const std::vector<std::string> applications =
        collectApplications(start, budget, services.backgroundLimits.maximumApplications, progress);

    AppPerformanceResultCollector collector(applications.size());
    // Counted from the start of the whole background scan: with a budget of 10 seconds and 7
    // already spent on the launch folders, the applications get 3.
    const platform::MonotonicTime deadline = start + asDuration(budget);
    // Fetched once before the parallel part, so the workers share one resolver.
    const LaunchdOwnershipResolver& ownership = services.ownershipResolver();
    platform::concurrentPerform(applications.size(), [&](std::size_t index) {
        scanEmbeddedItemsOfApp(index, applications, snapshot, progress, deadline, collector,
                               ownership);
    });

    std::vector<PerformanceTask> tasks;
    for (std::size_t index = 0; index < applications.size(); ++index) {
        // If the scan was cancelled while the workers ran, this stops at the first slot and their
        // finds are dropped.
        if (isCurrentScanCancelled())
            break;
        for (auto& [path, task] : collector.take(index)) {
            // The set is touched only here, after the parallel part, so it needs no lock. It
            // already holds the launch folders' paths, blocked items included, and of two equal
            // paths the lower application index wins.
            if (taken.insert(path).second)
                tasks.push_back(std::move(task));
        }
    }
    return tasks;
}

}  // namespace brivane
