// The launchd agents and daemons installed on the machine, from the user's and the
// system's launch folders and then from inside the installed applications, each turned
// into a background-item task, all under one time budget.
#pragma once

#include <string>
#include <vector>

#include "helper/model/performance_optimization_report.h"
#include "performance/scan/items/performance_item_scan_services.h"
#include "performance/scan/performance_capability.h"

namespace brivane {

// ~/Library/LaunchAgents, /Library/LaunchAgents and /Library/LaunchDaemons, in that
// order, on this machine.
std::vector<std::string> backgroundItemRoots();

// Stable sort by file name in the file browser's order (letter case ignored, numbers by
// value); equal names keep their order.
void sortPlistURLsByFileName(std::vector<std::string>& paths);

// The background-item phase of a performance scan. Reports each root folder (also a
// missing one) and each plist it reads, then the embedded items' folders; when the
// budget runs out, reports the time-limit text once and adds no embedded items. A plist
// path appears at most once; blocked items are left out; at most the limit's number of
// items come back. Stops at the next check when the calling thread's scan token is
// cancelled, with what it has. Never throws.
PerformanceOptimizationReport scanBackgroundItems(const PerformanceItemScanServices& services,
                                                  const PerformanceCapabilityProgress& progress);

}  // namespace brivane
