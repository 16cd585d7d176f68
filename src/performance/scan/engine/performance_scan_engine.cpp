/*
 * Runs the performance phases in order, merges their reports and turns the resulting tasks into
 * scan items, a tree and summary lines. The tree needs a URL for each item, yet many tasks are not
 * files: login and background items with an absolute target use that path, and the others get an
 * invented path made of section, capability and target. Protected items are filtered out before
 * anything is counted or built. Progress from all phases passes through one lock, and cancellation
 * is checked here between phases, where it ends the scan with an exception.
 */
#include "performance/scan/engine/performance_scan_engine.h"

#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "helper/model/performance_scan_phase.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/text/localization.h"
#include "scan/protected_item_filter.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_tree_builder.h"

namespace brivane {

namespace {

// The identities of findings that are not files live below this folder, which no file
// is ever looked for in.
constexpr std::string_view kTaskIdentityRoot = "/.brivane-performance-task";

// Refers to a list inside a report, so it must not outlive that report.
struct Section {
    std::string_view name;
    const std::vector<PerformanceTask>& tasks;
};

// Only these kinds may use their target as the item's URL. A maintenance task gets an invented
// identity even when its target is an absolute path.
bool isFileKind(PerformanceTaskKind kind) {
    return kind == PerformanceTaskKind::loginItem || kind == PerformanceTaskKind::backgroundItem;
}

// One path component that reads back as `text`: no "/" inside, never "", "." or ".."
// (which the path's standard form would drop or take back), and no "#", which numbers
// repeats.
std::string identityComponent(std::string_view text) {
    // Cannot clash with a text that really is "%00", since its percent sign is escaped and it
    // becomes "%2500".
    if (text.empty())
        return "%00";
    // Dots are escaped only when there is nothing else: ".." becomes "%2E%2E", while "a.b" stays
    // as it is.
    const bool onlyDots = text.find_first_not_of('.') == std::string_view::npos;
    std::string component;
    for (const char c : text) {
        // Escaping the escape sign keeps different texts apart: "/" gives "%2F", while a literal
        // "%2F" gives "%252F".
        if (c == '%')
            component += "%25";
        else if (c == '/')
            component += "%2F";
        else if (c == '#')
            component += "%23";
        else if (c == '.' && onlyDots)
            component += "%2E";
        else
            component += c;
    }
    return component;
}

// What the row shows: the last component of the target as a path ("/" for the root).
std::string lastComponent(const std::string& text) {
    const std::string standard = platform::standardizePath(text);
    if (standard == "/")
        return standard;
    const std::size_t slash = standard.rfind('/');
    // "/usr/bin/mdutil" shows as "mdutil"; a title without a slash is shown whole.
    return slash == std::string::npos ? standard : standard.substr(slash + 1);
}

ScanItem makeScanItem(const PerformanceTask& task, std::string_view section,
                      std::map<std::string, int>& identities) {
    // The row of a task without a target is named after its title.
    const std::string target = platform::expandingTilde(
        task.targetPath().empty() ? std::string_view(task.title()) : task.targetPath());

    ScanItem item;
    if (isFileKind(task.kind()) && target.starts_with('/')) {
        item.url = platform::FileURL(target);
    } else {
        // A target "/usr/bin/mdutil" ends up as the single component "%2Fusr%2Fbin%2Fmdutil" below
        // its section and capability.
        std::string identity = std::string(kTaskIdentityRoot) + "/" + std::string(section) + "/" +
                               std::string(rawValue(task.capabilityID())) + "/" +
                               identityComponent(target);
        // Counted under the bare identity, before the suffix is added: the first stays plain, the
        // second gets "#2", the third "#3". Since "#" is escaped inside the target, a numbered
        // identity cannot equal that of another target.
        if (const int seen = identities[identity]++; seen > 0)
            identity += "#" + std::to_string(seen + 1);
        item.url = platform::FileURL(identity);
        item.displayName = lastComponent(target);
    }
    // Performance tasks free no counted space, so the total summed over the items stays 0.
    item.size = 0;
    item.group = PerformanceScanEngine::treeGroup(task);
    item.category = PerformanceScanEngine::treeCategory(task);
    item.subCategory = task.appName();
    item.isDefaultSelected = task.isSelected();
    item.predicateResult = PredicateResult::accept;
    item.requiresPrivilegedRemoval = false;
    return item;
}

// A phase's report: the memory-release capability's tasks as the quick actions.
PerformanceOptimizationReport systemProbe(const PerformanceOptimizationScanner& scanner,
                                          const PerformanceCapabilityProgress& progress) {
    PerformanceOptimizationReport report;
    // The maintenance phase scans this same capability again; the section name in the identity
    // keeps equal tasks from the two lists apart.
    report.quickActions = scanner.ramPressureCapability.scan(scanner.newContext(), progress);
    report.generatedAt = platform::wallNow();
    return report;
}

PerformanceOptimizationReport runPhase(PerformanceScanPhase phase,
                                       const PerformanceOptimizationScanner& scanner,
                                       const PerformanceCapabilityProgress& progress) {
    switch (phase) {
        case PerformanceScanPhase::systemProbe:
            return systemProbe(scanner, progress);
        case PerformanceScanPhase::maintenanceTasks:
            return scanner.scanMaintenanceTasks(progress);
        case PerformanceScanPhase::loginItems:
            return scanner.scanLoginItems(progress);
        // Leaves the switch for the return below, so the function has a return on every path.
        case PerformanceScanPhase::backgroundItems:
            break;
    }
    return scanner.scanBackgroundItems(progress);
}

}  // namespace

PerformanceScanEngine::PerformanceScanEngine(PerformanceOptimizationScanner scanner)
    : scanner_(std::move(scanner)) {}

std::string PerformanceScanEngine::name() const {
    return platform::L("smart_care.module.performance.name", "Performance Optimization");
}

std::string PerformanceScanEngine::treeGroup(const PerformanceTask& task) {
    switch (task.kind()) {
        case PerformanceTaskKind::backgroundItem:
            return platform::L("performance.scan_engine.group.background_items",
                               "Background Items");
        case PerformanceTaskKind::loginItem:
            return platform::L("performance.scan_engine.group.login_items", "Login Items");
        default:
            break;
    }
    return platform::L("performance.scan_engine.group.maintenance_tasks", "Maintenance Tasks");
}

std::string PerformanceScanEngine::treeCategory(const PerformanceTask& task) {
    // The safety decision goes before the kind: a login item that requires confirmation is listed
    // under "Requires Confirmation", not "Login Items".
    switch (task.safetyDecision().kind()) {
        case PerformanceSafetyDecision::Case::requiresConfirmation:
            return platform::L("performance.scan_engine.category.requires_confirmation",
                               "Requires Confirmation");
        case PerformanceSafetyDecision::Case::requiresAdminAuthorization:
            return platform::L("performance.scan_engine.category.requires_admin",
                               "Requires Admin Authorization");
        default:
            break;
    }
    switch (task.kind()) {
        case PerformanceTaskKind::releaseRAM:
            return platform::L("performance.scan_engine.category.release_memory", "Memory Release");
        case PerformanceTaskKind::loginItem:
            return platform::L("performance.scan_engine.category.login_items", "Login Items");
        case PerformanceTaskKind::backgroundItem:
            // A preselected background item is labelled stale, one left unselected manageable.
            if (task.isSelected())
                return platform::L("performance.scan_engine.category.background_items.stale",
                                   "Stale Background Items");
            return platform::L("performance.scan_engine.category.background_items.manageable",
                               "Manageable Background Items");
        default:
            break;
    }
    return platform::L("performance.scan_engine.category.maintenance_tasks",
                       "Performance Maintenance");
}

std::vector<ScanItem> PerformanceScanEngine::scanItems(
    const PerformanceOptimizationReport& report) {
    // This order is the order of the items, and the names become part of the invented URLs, so
    // changing a name changes those identities.
    const Section sections[] = {
        {"quickActions", report.quickActions},
        {"maintenanceTasks", report.maintenanceTasks},
        {"loginItems", report.loginItems},
        {"backgroundItems", report.backgroundItems},
    };
    // One map serves all sections and lives for one call, so numbering starts afresh with each
    // report.
    std::map<std::string, int> identities;
    std::vector<ScanItem> items;
    for (const Section& section : sections) {
        for (const PerformanceTask& task : section.tasks)
            items.push_back(makeScanItem(task, section.name, identities));
    }
    return items;
}

ScanEngineResult PerformanceScanEngine::scan(const ScanProgress& progress) {
    // The embedded-item workers report from their own threads; the caller gets one call
    // at a time.
    std::mutex progressLock;
    // Holds the lock and the caller's closure by reference, so no worker may call it after this
    // method returns. The lock is not recursive: a progress closure that reports again on the same
    // thread would deadlock.
    const PerformanceCapabilityProgress serialized = [&](const std::string& label) {
        if (!progress)
            return;
        std::lock_guard guard(progressLock);
        progress(label);
    };

    PerformanceOptimizationReport report = PerformanceOptimizationReport::empty();
    for (const PerformanceScanPhase phase : kAllPerformanceScanPhases) {
        // Checked before each phase starts. Throwing drops the findings of the phases already
        // merged, so the caller gets no partial result.
        if (isCurrentScanCancelled())
            throw PerformanceScanCancellationError();
        report = report.merging(runPhase(phase, scanner_, serialized));
    }

    ScanEngineResult result;
    // Filtering comes before the test for emptiness, so a scan that found only protected items
    // gives the same summary as one that found nothing.
    result.items = filterProtectedScanItems(scanItems(report));
    if (result.items.empty()) {
        result.summaryLine1 =
            platform::L("smart_care.performance.empty.summary", "Performance looks good");
        result.summaryLine2 =
            platform::L("performance.scan_engine.empty.status", "No optimization needed");
        return result;
    }
    result.rootNodes = buildScanTree(result.items);
    for (const ScanItem& item : result.items)
        result.totalSize += item.size;
    // The count is passed twice, first to choose between singular and plural and then as the
    // number to print, cast to the type that "%lld" expects.
    result.summaryLine1 = platform::Lpf("smart_care.performance.task_count",
                                        static_cast<std::int64_t>(result.items.size()), "%lld task",
                                        "%lld tasks", static_cast<long long>(result.items.size()));
    result.summaryLine2 = platform::L("smart_care.performance.run_status", "Ready to run");
    return result;
}

}  // namespace brivane
