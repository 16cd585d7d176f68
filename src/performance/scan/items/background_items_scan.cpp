/*
 * Goes through the launch folders in a fixed order, builds a task from each plist through the task
 * builder, then lets the embedded-application scan add its own. Both stages share the start time,
 * the budget, the runtime snapshot and the set of taken paths, so the second neither restarts the
 * clock nor lists a path again. Cancellation and the budget are checked between plists, so work
 * begun on one runs to its end. The limit on the total is applied last, which favours items from
 * the launch folders.
 */
#include "performance/scan/items/background_items_scan.h"

#include <algorithm>
#include <set>
#include <utility>

#include "performance/scan/items/background_item_task_builder.h"
#include "performance/scan/items/embedded_app_items_scan.h"
#include "performance/scan/items/folder_entries.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

// A missing or unreadable folder counts as finished, so the next root is still read. The other two
// values end the loop over the roots, and outOfTime alone leads to the time-limit text.
enum class RootScanEnd { finished, cancelled, outOfTime };

}  // namespace

std::vector<std::string> backgroundItemRoots() {
    return {
        platform::homePath("Library/LaunchAgents"),
        platform::systemPath("/Library/LaunchAgents"),
        platform::systemPath("/Library/LaunchDaemons"),
    };
}

void sortPlistURLsByFileName(std::vector<std::string>& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return platform::finderCompare(platform::FileURL(a).lastPathComponent(),
                                       platform::FileURL(b).lastPathComponent()) < 0;
    });
}

PerformanceOptimizationReport scanBackgroundItems(const PerformanceItemScanServices& services,
                                                  const PerformanceCapabilityProgress& progress) {
    const BackgroundItemScanLimits& limits = services.backgroundLimits;
    // Taken before the runtime snapshot, so the time spent capturing that counts against the
    // budget too.
    const platform::MonotonicTime start = platform::monotonicNow();
    const auto budget = std::chrono::duration_cast<std::chrono::nanoseconds>(limits.budget);
    const auto outOfTime = [&] { return platform::monotonicNow() - start >= budget; };

    const std::optional<LaunchdRuntimeProbe::Snapshot> snapshot = services.captureRuntimeSnapshot();
    const LaunchdOwnershipResolver& ownership = services.ownershipResolver();
    std::set<std::string> taken;
    std::vector<PerformanceTask> tasks;

    // Reads one root; what ended it decides whether the next one is read.
    const auto scanRoot = [&](const std::string& root) {
        capability_task::report(progress, root);
        if (!isExistingFolder(root))
            return RootScanEnd::finished;
        auto entries = visibleFolderEntries(root);
        if (!entries)
            return RootScanEnd::finished;
        std::erase_if(*entries, [](const std::string& entry) {
            return platform::FileURL(entry).pathExtension() != "plist";
        });
        sortPlistURLsByFileName(*entries);
        // Sorting comes before the cut, so the names decide which plists are kept and not the
        // order of the listing: with a limit of 2, the files c, a and b give a and b.
        const std::size_t count = std::min(entries->size(), limits.plistsPerRoot);
        for (std::size_t i = 0; i < count; ++i) {
            if (isCurrentScanCancelled())
                return RootScanEnd::cancelled;
            if (outOfTime())
                return RootScanEnd::outOfTime;
            const std::string& plist = (*entries)[i];
            capability_task::report(progress, plist);
            auto task = makeBackgroundItemTask(plist, snapshot, ownership);
            // A path is recorded only once it has given a task. The builder sets the target path
            // to the plist's own path, the same key the embedded scan inserts.
            if (!task || !taken.insert(task->targetPath()).second)
                continue;
            // A blocked item stays taken, so no embedded copy of it is listed either.
            if (task->risk() != PerformanceRiskLevel::blocked)
                tasks.push_back(std::move(*task));
        }
        return RootScanEnd::finished;
    };

    bool timedOut = false;
    for (const std::string& root : backgroundItemRoots()) {
        // Checked before the budget, so a scan that is both cancelled and late ends without the
        // time-limit text.
        if (isCurrentScanCancelled())
            break;
        if (outOfTime()) {
            timedOut = true;
            break;
        }
        if (const RootScanEnd end = scanRoot(root); end != RootScanEnd::finished) {
            timedOut = end == RootScanEnd::outOfTime;
            break;
        }
    }
    if (timedOut)
        capability_task::report(progress,
                                platform::L("performance.background_items.scan_timed_out",
                                            "Background item scan reached the time limit"));

    // Called even after the loop stopped early: it tests the token and the same start and budget
    // before its first folder, and then returns nothing.
    std::vector<PerformanceTask> embedded =
        scanEmbeddedAppItems(start, taken, snapshot, progress, limits.budget, services);
    tasks.insert(tasks.end(), std::make_move_iterator(embedded.begin()),
                 std::make_move_iterator(embedded.end()));
    // With a limit of 100, 80 tasks from the launch folders and 30 embedded ones keep all 80 and
    // the first 20 embedded.
    if (tasks.size() > limits.maximumItems)
        tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(limits.maximumItems), tasks.end());

    PerformanceOptimizationReport report;
    report.backgroundItems = std::move(tasks);
    report.generatedAt = platform::wallNow();
    return report;
}

}  // namespace brivane
