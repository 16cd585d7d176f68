// Small builders shared by the junk view-model tests: findings trees, services with
// doubles on a virtual clock.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "platform/dispatch/scheduler.h"
#include "scan/scan_node.h"

namespace brivane::testing {

inline ScanNodePtr junkLeaf(const std::string& name, std::int64_t size, bool selected = true,
                            std::optional<std::string> path = std::nullopt,
                            std::string category = "Caches") {
    return makeScanNode({.name = name,
                         .path = path ? path : std::optional<std::string>("/junk/" + name),
                         .category = std::move(category),
                         .size = size,
                         .isDefaultSelected = selected});
}

inline ScanNodePtr junkGroup(const std::string& name, ScanNodeList children,
                             std::int64_t ownSize = 0) {
    return makeScanNode({.name = name, .size = ownSize, .children = std::move(children)});
}

// A finding that is a folder with an empty child list.
inline ScanNodePtr emptyFolder(const std::string& name, std::int64_t size, bool selected) {
    return makeScanNode({.name = name,
                         .path = "/junk/" + name,
                         .category = "Caches",
                         .size = size,
                         .isDefaultSelected = selected,
                         .children = ScanNodeList{}});
}

inline ScanEngineResult resultWith(ScanNodeList roots) {
    ScanEngineResult result = ScanEngineResult::empty();
    result.rootNodes = std::move(roots);
    return result;
}

// Services whose every outside call is a harmless double; tests replace what they use.
inline JunkCleanupServices quietServices(std::shared_ptr<platform::VirtualScheduler> scheduler) {
    JunkCleanupServices services;
    services.scheduler = std::move(scheduler);
    services.runFullScan = [](const ScanProgress&, const std::shared_ptr<ScanCancellationToken>&) {
        return ScanEngineResult::empty();
    };
    services.checkFullDiskAccess = [] { return true; };
    services.isDryRun = [] { return false; };
    services.runningAppOwners = [](const std::vector<std::string>&) {
        return std::vector<RunningAppOwner>{};
    };
    services.beginDiagnosticsSession = [] {};
    services.recordDiagnostics = [](const JunkRemovalExecutionReport&) {};
    services.deleteRuntimes = [](const std::vector<std::string>&, bool,
                                 const SimulatorRemovalProgress&) {
        return SimulatorRuntimeRemovalReport{};
    };
    services.wallNow = [] { return std::chrono::system_clock::now(); };
    services.journalPath = [] { return std::string("/nonexistent/journal.jsonl"); };
    services.ackedRunsPath = [] { return std::string("/nonexistent/journal.acked"); };
    services.exportDiagnostics = [](const std::string&) { return std::optional<std::string>(); };
    return services;
}

}  // namespace brivane::testing
