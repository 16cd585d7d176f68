/*
 * Adapts the application update checkers and the performance coordinator to the smaller types
 * Smart Care works with. An update check is run in full, then its updates and failures are
 * converted one by one. A performance task runs on a per-call copy of the coordinator, and its
 * report is reduced to one outcome with an optional message.
 */
#include "smartcare/smart_care_live_parts.h"

#include "applications/updates/updater_scan_task.h"
#include "performance/client/performance_privileged_helper_command_runner.h"
#include "scan/cancellation_error.h"

namespace brivane {

namespace {

SmartCareUpdateSource sourceOf(const ApplicationUpdate::UpdateSource& source) {
    using Kind = ApplicationUpdate::UpdateSource::Kind;
    SmartCareUpdateSource converted;
    // Mapped by name, so the two enums need not share order or values. A new kind needs its own
    // case here, or the result keeps its default kind.
    switch (source.kind) {
        case Kind::sparkle:
            converted.kind = SmartCareUpdateSource::Kind::sparkle;
            break;
        case Kind::macAppStore:
            converted.kind = SmartCareUpdateSource::Kind::macAppStore;
            break;
        case Kind::vendorManifest:
            converted.kind = SmartCareUpdateSource::Kind::vendorManifest;
            break;
        case Kind::unknown:
            converted.kind = SmartCareUpdateSource::Kind::unknown;
            break;
    }
    if (source.url)
        converted.address = source.url->absoluteString();
    return converted;
}

}  // namespace

SmartCareUpdateCheck StandardApplicationUpdateChecker::check(
    const std::vector<ApplicationModel>& applications, const ScanProgress& progress) {
    const ApplicationUpdateCheck found = checkForApplicationUpdates(applications, progress);
    SmartCareUpdateCheck check;
    // Apps whose check failed are passed on with the reason, apart from the updates, so they are
    // not mistaken for up to date.
    for (const UpdateCheckFailure& failure : found.failures)
        check.unchecked.emplace_back(failure.app.displayName, failure.reason);
    std::vector<SmartCareApplicationUpdate>& updates = check.updates;
    for (const ApplicationUpdate& update : found.updates) {
        SmartCareApplicationUpdate converted;
        converted.appURL = update.app.url;
        converted.appName = update.app.displayName;
        converted.currentVersion = update.currentVersion;
        converted.availableVersion = update.availableVersion;
        converted.updateSizeBytes = update.updateSizeBytes;
        converted.source = sourceOf(update.source);
        if (update.releaseNotesURL)
            converted.releaseNotesURL = update.releaseNotesURL->absoluteString();
        converted.releaseNotesText = update.releaseNotesText;
        updates.push_back(std::move(converted));
    }
    return check;
}

// The arguments go by position, so a change in what the coordinator takes must be matched here.
CoordinatorPerformanceTaskExecutor::CoordinatorPerformanceTaskExecutor()
    : CoordinatorPerformanceTaskExecutor(PerformanceExecutionCoordinator{
          PerformanceAuditStore(),
          DisabledItemBackupStore(),
          makePrivilegedHelperCommandRunner(),
          PerformanceExecutionCoordinator::defaultRAMReleaseRunner(),
          {},
          makePrivilegedHelperReadinessCheck()}) {}

CoordinatorPerformanceTaskExecutor::CoordinatorPerformanceTaskExecutor(
    PerformanceExecutionCoordinator coordinator)
    : coordinator_(std::move(coordinator)) {}

PerformanceTaskOutcome CoordinatorPerformanceTaskExecutor::execute(
    const PerformanceTask& task, ExecutionMode mode,
    const std::shared_ptr<ScanCancellationToken>& token) {
    // The token is looked at once, before anything runs: a stop by then gives denied with no
    // message. A null token means the call cannot be cancelled.
    if (token && token->isCancelled())
        return {PerformanceExecutionOutcome::denied, std::nullopt};
    // The mode is set on a copy, so one call's dry run or live choice never carries over to the
    // next. The lambda holds the mode by value and stays valid however long the coordinator keeps
    // it.
    PerformanceExecutionCoordinator coordinator = coordinator_;
    coordinator.environment.executionMode = [mode] { return mode; };
    const PerformanceExecutionReport report = mode == ExecutionMode::dryRun
                                                  ? coordinator.dryRun({task})
                                                  : coordinator.executeLive({task});
    // A report without results counts as failed rather than as success, and front() below needs at
    // least one element.
    if (report.results.empty())
        return {PerformanceExecutionOutcome::failed, std::nullopt};
    // One task went in, so the first result is the one that answers for it. An empty message
    // becomes no message.
    const PerformanceDryRunResult& result = report.results.front();
    return {result.outcome(), result.message().empty() ? std::nullopt
                                                        : std::optional(result.message())};
}

}  // namespace brivane
