// Launchd plists that applications carry inside their bundles, looked for in the
// installed applications in parallel and turned into background-item tasks. The result
// follows the applications' order, not the order the workers finish in.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helper/model/performance_task.h"
#include "performance/scan/items/performance_item_scan_services.h"
#include "performance/scan/launchd_runtime_probe.h"
#include "performance/scan/performance_capability.h"
#include "platform/core/clock.h"

namespace brivane {

// Looked at inside each application bundle, in this order; only the plists directly in
// them, never a nested bundle.
inline constexpr std::array<std::string_view, 4> kEmbeddedItemFolders = {
    "Contents/Library/LoginItems",
    "Contents/Library/LaunchAgents",
    "Contents/Library/LaunchDaemons",
    "Contents/Helpers",
};

// /Applications, /Applications/Utilities and ~/Applications, in that order, on this
// machine.
std::vector<std::string> applicationRoots();

using EmbeddedItemResults = std::vector<std::pair<std::string, PerformanceTask>>;

// One slot per application, filled by that application's worker.
class AppPerformanceResultCollector {
  public:
    explicit AppPerformanceResultCollector(std::size_t applications);

    // Puts the pairs of (plist path, task) in slot `index`; an index past the slots is
    // ignored.
    void store(std::size_t index, EmbeddedItemResults results);
    // What slot `index` holds, taken out; empty for an empty slot.
    EmbeddedItemResults take(std::size_t index);

  private:
    std::mutex lock_;
    std::vector<std::optional<EmbeddedItemResults>> storage_;
};

// The worker for application `index`: the plists of its embedded folders that give a
// task that is not blocked, until `deadline`. Reports each folder it lists. Stores what
// it found, also when the deadline cut it short.
void scanEmbeddedItemsOfApp(std::size_t index, const std::vector<std::string>& applications,
                            const std::optional<LaunchdRuntimeProbe::Snapshot>& snapshot,
                            const PerformanceCapabilityProgress& progress,
                            platform::MonotonicTime deadline,
                            AppPerformanceResultCollector& collector,
                            const LaunchdOwnershipResolver& ownership);

// Collects up to the limit's applications from the roots, examines them all at once on
// the platform's bounded pool and merges their tasks in application order, leaving out
// those whose plist is in `taken` and adding the rest to it. Stops collecting once the
// budget, counted from `start`, is spent or the calling thread's scan token is
// cancelled; cancellation also stops the merge. `progress` is called from the workers,
// several at once.
std::vector<PerformanceTask> scanEmbeddedAppItems(
    platform::MonotonicTime start, std::set<std::string>& taken,
    const std::optional<LaunchdRuntimeProbe::Snapshot>& snapshot,
    const PerformanceCapabilityProgress& progress, std::chrono::duration<double> budget,
    const PerformanceItemScanServices& services);

}  // namespace brivane
