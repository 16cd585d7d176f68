/*
 * Three engines run a narrowed scan and turn its findings into ScanItems, a tree built from them
 * and two summary lines. The items also carry what later steps need: a task id, encoded update
 * metadata or a file identity. The performance engine hands its tasks to a registry shared with
 * the clean step. The apps engine runs discovery and then the update check, testing for
 * cancellation after each, while the clutter engine passes the current scan's token on to the
 * engine it wraps.
 */
#include "smartcare/smart_care_scan_engines.h"

#include <set>

#include "applications/inventory/application_discovery_coordinator.h"
#include "applications/updates/application_update.h"
#include "applications/vendors/default_application_loaders.h"
#include "platform/text/localization.h"
#include "scan/cancellation_error.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_tree_builder.h"
#include "smartcare/smart_care_clean_actions.h"

namespace brivane {
namespace {

// Uses the same text key as the performance module's name, so the group and the module read alike.
std::string performanceGroup() {
    return platform::L("smart_care.module.performance.name", "Performance Optimization");
}

}  // namespace

// Wraps the scanner in a function and delegates to the other constructor, so scan() has a single
// path whether the source is the real scanner or a supplied function.
SmartCarePerformanceScanEngine::SmartCarePerformanceScanEngine(
    PerformanceOptimizationScanner scanner, std::shared_ptr<PerformanceTaskRegistry> registry)
    : SmartCarePerformanceScanEngine(
          [scanner = std::move(scanner)](const PerformanceCapabilityProgress& progress) {
              return scanner.scanMaintenanceTasks(progress);
          },
          std::move(registry)) {}

SmartCarePerformanceScanEngine::SmartCarePerformanceScanEngine(
    MaintenanceScan scan, std::shared_ptr<PerformanceTaskRegistry> registry)
    : scan_(std::move(scan)), registry_(std::move(registry)) {}

ScanItem makePerformanceTaskItem(const PerformanceTask& task) {
    ScanItem item;
    // A task without a target path uses its title as the path, so the URL is still built from some
    // text. The task is identified by semanticValue below, not by this URL.
    item.url = platform::FileURL(task.targetPath().empty() ? task.title() : task.targetPath());
    item.size = 0;
    item.group = performanceGroup();
    item.category = task.title();
    item.subCategory = task.appName();
    item.isDefaultSelected = true;
    item.predicateResult = PredicateResult::accept;
    // Names the very task the clean step is to run.
    item.semanticCategory = kPerformanceTaskSemanticCategory;
    item.semanticValue = task.id().string();
    return item;
}

// Keeps a task only if it is of one of the two wanted kinds and also available now. A DNS flush
// that is not available is dropped, as is an available task of another kind.
ScanEngineResult SmartCarePerformanceScanEngine::scan(const ScanProgress& progress) {
    const PerformanceOptimizationReport report = scan_(progress);
    std::vector<PerformanceTask> kept;
    for (const auto& task : report.maintenanceTasks) {
        const bool wanted = task.kind() == PerformanceTaskKind::flushDNS ||
                            task.kind() == PerformanceTaskKind::releasePurgeableSpace;
        if (wanted && task.availability().kind() == PerformanceTaskAvailability::Case::available) {
            kept.push_back(task);
        }
    }
    // Runs for an empty list too, so that tasks from an earlier scan are replaced even when this
    // one finds none. An engine built without a registry skips the step.
    if (registry_)
        registry_->replace(kept);
    ScanEngineResult result;
    for (const auto& task : kept)
        result.items.push_back(makePerformanceTaskItem(task));
    if (!result.items.empty()) {
        result.rootNodes = buildScanTree(result.items);
        // The count is passed twice: first to choose between the singular and plural text, then as
        // the value printed for %lld. One item gives "1 task" in English, two give "2 tasks".
        result.summaryLine1 = platform::Lpf(
            "smart_care.performance.task_count", static_cast<std::int64_t>(result.items.size()),
            "%lld task", "%lld tasks", static_cast<std::int64_t>(result.items.size()));
        result.summaryLine2 = platform::L("smart_care.performance.run_status", "Ready to run");
    } else {
        result.summaryLine1 =
            platform::L("smart_care.performance.empty.summary", "Performance looks good");
        result.summaryLine2 = platform::L("smart_care.performance.empty.status", "No tasks to run");
    }
    result.totalSize = 0;
    return result;
}

// The exception passes through SmartCareAppsScanEngine::scan(), which does not catch it, so no "up
// to date" result can come from this checker.
SmartCareUpdateCheck UnavailableApplicationUpdateChecker::check(
    const std::vector<ApplicationModel>&, const ScanProgress&) {
    throw Error(platform::L("smart_care.apps.update_check_unavailable",
                            "Update checking is not available."));
}

ScanItem makeUpdateItem(const SmartCareApplicationUpdate& update) {
    ScanItem item;
    item.url = update.appURL;
    // An unknown download size counts as 0, so the total is the sum of the known sizes.
    item.size = update.updateSizeBytes.value_or(0);
    item.group = platform::L("smart_care.apps.group.updaters", "Updaters");
    item.category = update.appName;
    // Shows both versions in one text: "4.1" and "4.2" become "4.1 → 4.2".
    item.subCategory = update.currentVersion + " \u2192 " + update.availableVersion;
    item.isDefaultSelected = true;
    item.predicateResult = PredicateResult::accept;
    // Here displayName holds encoded metadata (source and release notes) rather than a name.
    // Whoever shows the item must decode it first; the application's name is in category.
    item.displayName = encodeUpdateMetadata(
        SmartCareUpdateMetadata{update.source, update.releaseNotesURL, update.releaseNotesText});
    return item;
}

SmartCareAppsScanEngine::SmartCareAppsScanEngine(std::shared_ptr<ApplicationUpdateChecker> checker)
    : SmartCareAppsScanEngine(
          [](const ScanProgress& progress) {
              // A new coordinator is set up for each scan, so no discovery state is carried over
              // from one scan to the next.
              ApplicationDiscoveryCoordinator coordinator;
              coordinator.spotlight.maxResults = 5000;
              coordinator.spotlight.timeout = 5.0;
              coordinator.filesystem.descendIntoUtilities = true;
              coordinator.filesystem.maxResults = 5000;
              coordinator.loaders = defaultApplicationLoaders();
              return coordinator.discover(progress).applications;
          },
          std::move(checker)) {}

// The checker must not be null, because scan() calls it without a test.
SmartCareAppsScanEngine::SmartCareAppsScanEngine(Discovery discovery,
                                                 std::shared_ptr<ApplicationUpdateChecker> checker)
    : discovery_(std::move(discovery)), checker_(std::move(checker)) {}

ScanEngineResult SmartCareAppsScanEngine::scan(const ScanProgress& progress) {
    // Lets the messages below be sent without testing each time whether a progress callback was
    // given.
    auto report = [&progress](const std::string& text) {
        if (progress)
            progress(text);
    };
    report(
        platform::L("smart_care.apps.progress.discovering", "Finding installed applications..."));
    const std::vector<ApplicationModel> applications = discovery_(progress);
    report(
        platform::L("smart_care.apps.progress.checking_updates", "Checking important updates..."));
    // Stops before the update check starts, so a scan cancelled during discovery does not go on to
    // the slower network work.
    if (isCurrentScanCancelled())
        throw CancellationError();
    const SmartCareUpdateCheck check = checker_->check(applications, progress);
    // A cancellation during the check ends in an exception too, so a partial answer is not
    // reported as a finished scan.
    if (isCurrentScanCancelled())
        throw CancellationError();

    ScanEngineResult result;
    for (const auto& update : check.updates) {
        result.items.push_back(makeUpdateItem(update));
        // Adds the size stored in the item, where an unknown size is already 0. Updates of 30 MB
        // and of unknown size give a total of 30 MB.
        result.totalSize += result.items.back().size;
    }
    const auto unchecked = static_cast<std::int64_t>(check.unchecked.size());
    // Set whether or not updates were found, since applications that could not be checked leave
    // the result incomplete in both cases.
    if (unchecked > 0)
        result.incompleteNote = uncheckedApplicationsDetail(check.unchecked, "; ");
    // Three outcomes follow. Two updates and one unchecked application give the update count, with
    // the unchecked title added to the second line. No updates and one unchecked give that title
    // and the reasons. Only when both lists are empty are the applications called up to date.
    if (!result.items.empty()) {
        result.rootNodes = buildScanTree(result.items);
        result.summaryLine1 =
            platform::Lpf("smart_care.apps.update_count",
                          static_cast<std::int64_t>(result.items.size()), "%lld important update",
                          "%lld important updates", static_cast<std::int64_t>(result.items.size()));
        result.summaryLine2 =
            platform::L("smart_care.apps.manual_update_status", "Manual update required");
        if (unchecked > 0)
            result.summaryLine2 += " \u00B7 " + uncheckedApplicationsTitle(unchecked);
    } else if (unchecked > 0) {
        // Nothing found is no proof of up to date when a check could not run.
        result.totalSize = 0;
        result.summaryLine1 = uncheckedApplicationsTitle(unchecked);
        // One line: the card's status is the text after the first line break.
        result.summaryLine2 = result.incompleteNote;
    } else {
        result.totalSize = 0;
        result.summaryLine1 =
            platform::L("smart_care.apps.empty.summary", "Applications are up to date");
        result.summaryLine2 = platform::L("smart_care.apps.empty.status", "No updates needed");
    }
    return result;
}

SmartCareClutterScanEngine::SmartCareClutterScanEngine(std::shared_ptr<ClutterScanEngine> engine)
    : engine_(std::move(engine)) {}

// Takes the findings as a plain list and uses no engine, so the conversion can be called without
// running a scan.
ScanEngineResult SmartCareClutterScanEngine::resultFromDuplicates(
    const std::vector<ClutterFileItem>& duplicates) {
    ScanEngineResult result;
    std::set<std::string> groups;
    for (const auto& duplicate : duplicates) {
        ScanItem item;
        item.url = duplicate.url;
        item.size = duplicate.size;
        item.linkCount = duplicate.linkCount;
        item.group = platform::L("smart_care.clutter.group.duplicates", "Duplicates");
        item.category = duplicate.category;
        item.subCategory = duplicate.subCategory;
        item.isDefaultSelected = duplicate.isDefaultSelected;
        item.predicateResult = PredicateResult::accept;
        // What the clean re-checks before it moves the file.
        item.semanticCategory = kClutterFileSemanticCategory;
        item.semanticValue = clutterFileIdentity(duplicate.url.path());
        // Only preselected files count towards the total, and with freedBytes() instead of the
        // listed size. A duplicate that is listed but not preselected adds nothing.
        if (item.isDefaultSelected)
            result.totalSize += item.freedBytes();
        // Collects distinct group names, leaving out those that begin with "s_" and items without
        // one. Subcategories "a", "a", "b" and "s_x" give a count of 2, although four items are
        // listed.
        if (item.subCategory && item.subCategory->rfind("s_", 0) != 0)
            groups.insert(*item.subCategory);
        // The move comes last because the total and the group name above are still read from the
        // item.
        result.items.push_back(std::move(item));
    }
    if (!result.items.empty()) {
        result.rootNodes = buildScanTree(result.items);
        result.summaryLine1 = platform::Lpf(
            "smart_care.clutter.duplicate_group_count", static_cast<std::int64_t>(groups.size()),
            "%lld duplicate download group", "%lld duplicate download groups",
            static_cast<std::int64_t>(groups.size()));
        result.summaryLine2 = platform::L("smart_care.clutter.removable_status", "Removable");
    } else {
        result.summaryLine1 =
            platform::L("smart_care.clutter.empty.summary", "No duplicate downloads");
        result.summaryLine2 = platform::L("smart_care.clutter.empty.status", "Nothing to remove");
    }
    return result;
}

ScanEngineResult SmartCareClutterScanEngine::scan(const ScanProgress& progress) {
    // The token is looked up on the thread that runs the scan and captured by shared pointer, so
    // the check keeps it alive for as long as the engine may ask. Without a current token the
    // check stays empty.
    std::shared_ptr<ScanCancellationToken> scanToken = ScanCancellationToken::current();
    ClutterCancellationToken::ExternalCheck check;
    if (scanToken)
        check = [scanToken] { return scanToken->isCancelled(); };
    auto token = ClutterCancellationToken::make(std::move(check));
    const ClutterScanOutput output =
        engine_->run(ClutterScanProfile::smartCare, ClutterScanScope::home(), token, progress);
    // Only the duplicates of the run are used; other findings in the output are left out of this
    // module.
    return resultFromDuplicates(output.duplicates);
}

}  // namespace brivane
