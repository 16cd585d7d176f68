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

// An omitted path becomes "/junk/" plus the name, so junkLeaf("a", 10) sits at "/junk/a". Passing
// nullopt gives the same default, so a leaf without a path has to be built with makeScanNode
// directly.
inline ScanNodePtr junkLeaf(const std::string& name, std::int64_t size, bool selected = true,
                            std::optional<std::string> path = std::nullopt,
                            std::string category = "Caches") {
    // Designated initialisers must follow the order in which the fields are declared; those left
    // out keep their defaults.
    return makeScanNode({.name = name,
                         .path = path ? path : std::optional<std::string>("/junk/" + name),
                         .category = std::move(category),
                         .size = size,
                         .isDefaultSelected = selected});
}

// The group gets no path or category, and its own size is 0 unless given, so by default the bytes
// come from its children.
inline ScanNodePtr junkGroup(const std::string& name, ScanNodeList children,
                             std::int64_t ownSize = 0) {
    return makeScanNode({.name = name, .size = ownSize, .children = std::move(children)});
}

// A finding that is a folder with an empty child list.
inline ScanNodePtr emptyFolder(const std::string& name, std::int64_t size, bool selected) {
    // The child list is present but empty, whereas junkLeaf leaves it unset. Queries have to treat
    // both as leaves.
    return makeScanNode({.name = name,
                         .path = "/junk/" + name,
                         .category = "Caches",
                         .size = size,
                         .isDefaultSelected = selected,
                         .children = ScanNodeList{}});
}

inline ScanEngineResult resultWith(ScanNodeList roots) {
    // Starting from empty() leaves everything but the roots as in a scan that found nothing.
    ScanEngineResult result = ScanEngineResult::empty();
    result.rootNodes = std::move(roots);
    return result;
}

// A finished removal's report: `successes` items of `freedEach` bytes named ok-0, ok-1, ...,
// `failures` named bad-N ("In use") and `protections` named kept-N ("Protected").
inline JunkFileRemovalReport removalReport(
    JunkCleanupManagerCategory category, int successes, int failures, int protections,
    JunkRemovalTerminationReason reason = JunkRemovalTerminationReason::completed,
    std::int64_t freedEach = 1'000'000, std::int64_t estimated = 9'000'000) {
    // A count of zero leaves its list empty.
    JunkFileRemovalReport report;
    report.category = category;
    const auto numbered = [](const char* stem, int i) { return stem + std::to_string(i); };
    for (int i = 0; i < successes; ++i) {
        // With successes 2 this adds ok-0 at /t/ok-0 and ok-1 at /t/ok-1. The ids are random, so
        // tests should compare names or paths instead.
        report.successes.push_back({platform::Uuid::random(), numbered("ok-", i),
                                    "/t/" + numbered("ok-", i), freedEach, std::nullopt});
    }
    for (int i = 0; i < failures; ++i) {
        report.failures.push_back(
            {platform::Uuid::random(), numbered("bad-", i), "/t/" + numbered("bad-", i), "In use"});
    }
    for (int i = 0; i < protections; ++i) {
        report.protections.push_back({platform::Uuid::random(), numbered("kept-", i),
                                      "/t/" + numbered("kept-", i), "Protected"});
    }
    report.terminationReason = reason;
    // Passed through, not summed: two successes at the default size free 2,000,000 bytes while the
    // estimate stays 9,000,000, so a test can tell which figure is shown.
    report.estimatedRemovedBytes = estimated;
    return report;
}

// Services whose every outside call is a harmless double; tests replace what they use.
inline JunkCleanupServices quietServices(std::shared_ptr<platform::VirtualScheduler> scheduler) {
    // The scheduler is shared, so a caller that keeps its own pointer can move the clock the
    // services use.
    JunkCleanupServices services;
    services.scheduler = std::move(scheduler);
    // Returns at once without reporting a path or reading the token, so tests of progress or
    // cancellation need their own runner.
    services.runFullScan = [](const ScanProgress&, const std::shared_ptr<ScanCancellationToken>&) {
        return ScanEngineResult::empty();
    };
    services.checkFullDiskAccess = [] { return true; };
    // A test of dry-run behaviour has to replace this.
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
    // This is the real clock: advancing the virtual scheduler does not move it, so a test that
    // depends on dates must supply its own.
    services.wallNow = [] { return std::chrono::system_clock::now(); };
    services.journalPath = [] { return std::string("/nonexistent/journal.jsonl"); };
    services.ackedRunsPath = [] { return std::string("/nonexistent/journal.acked"); };
    services.exportDiagnostics = [](const std::string&) { return std::optional<std::string>(); };
    return services;
}

}  // namespace brivane::testing
