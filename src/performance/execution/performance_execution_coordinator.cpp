/*
 * Turns maintenance tasks into plans, decides whether each may act, and reports what happened. The
 * dry and live entry points all lead to runBatch, which passes the tasks one at a time to runTask.
 * That builds the plan, prepares a backup preview, weighs the safety decision against the kind of
 * run, calls executeAction when the action may run, and makes the audit record. The preview must
 * come before the action, and the record after it, because the record states the outcome. A failed
 * audit write is reported beside the results and does not stop the batch.
 */
#include "performance/execution/performance_execution_coordinator.h"

#include <unistd.h>

#include "helper/model/performance_privileged_operation_policy.h"
#include "helper/model/performance_tool_paths.h"
#include "performance/execution/performance_action_result_texts.h"
#include "performance/execution/performance_live_execution_error.h"
#include "platform/core/locations.h"

namespace brivane {

namespace {

using Policy = PerformancePrivilegedOperationPolicy;
using Decision = PerformanceSafetyDecision::Case;

std::string tool(std::string_view path) {
    return platform::systemPath(path);
}

// A prefix longer than the text gives false: substr shortens the count to what is there, and
// position 0 is valid even for empty text.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new task kind lacks a case. A value
// outside the listed kinds falls through to blocked, which keeps an unknown task from running
// anything.
PerformanceActionKind PerformanceExecutionCoordinator::actionKind(PerformanceTaskKind kind) {
    switch (kind) {
        case PerformanceTaskKind::releaseRAM:
            return PerformanceActionKind::releaseMemory;
        case PerformanceTaskKind::repairDiskPermissions:
            return PerformanceActionKind::blocked;
        case PerformanceTaskKind::maintenance:
            return PerformanceActionKind::runMaintenance;
        case PerformanceTaskKind::flushDNS:
            return PerformanceActionKind::flushDNS;
        case PerformanceTaskKind::speedUpMail:
            return PerformanceActionKind::vacuumMailIndex;
        case PerformanceTaskKind::releasePurgeableSpace:
            return PerformanceActionKind::releasePurgeableSpace;
        case PerformanceTaskKind::reindexSpotlight:
            return PerformanceActionKind::reindexSpotlight;
        case PerformanceTaskKind::clearFontCaches:
            return PerformanceActionKind::clearFontCaches;
        case PerformanceTaskKind::loginItem:
            return PerformanceActionKind::disableLoginItem;
        case PerformanceTaskKind::backgroundItem:
            return PerformanceActionKind::disableLaunchdItem;
    }
    return PerformanceActionKind::blocked;
}

// Names the exceptions: login items go through scripting, memory is released in-process, and a
// blocked action runs nothing. A newly added action therefore counts as a helper action until it
// is listed here. runTask uses this to decide whether a rehearsal should ask if the helper is
// available.
bool PerformanceExecutionCoordinator::goesThroughHelper(PerformanceActionKind action) {
    return action != PerformanceActionKind::disableLoginItem &&
           action != PerformanceActionKind::releaseMemory &&
           action != PerformanceActionKind::blocked;
}

// Plists in the user's or the system's LaunchAgents folder belong to the login session of the
// current user, so their domain ends in the user id, such as 501. Everything else is taken to be
// in the system domain. The tilde is expanded first because the folders compared against are full
// paths.
std::string PerformanceExecutionCoordinator::launchdDomain(const std::string& targetPath) {
    const std::string expanded = platform::expandingTilde(targetPath);
    const std::string userAgents =
        platform::homeDirectory() + "/" + std::string(Policy::userLaunchAgentsFolder);
    // The closing slash keeps a sibling folder whose name merely begins the same way from
    // matching.
    const std::string systemAgents = Policy::systemLaunchAgentsPath() + "/";
    if (startsWith(expanded, userAgents) || startsWith(expanded, systemAgents))
        return std::string(Policy::guiDomainPrefix) + std::to_string(::getuid());
    return std::string(Policy::systemDomain);
}

// Only describes the action: nothing is run, moved or backed up here. executeAction later turns
// the plan into the request that is run.
PerformanceActionPlan PerformanceExecutionCoordinator::makePlan(const PerformanceTask& task) const {
    PerformanceActionPlan::Parameters p{.safetyDecision = task.safetyDecision()};
    p.taskID = task.id();
    p.taskTitle = task.title();
    p.action = actionKind(task.kind());
    p.targetPath = task.targetPath();
    p.loginItemOrigin = task.loginItemOrigin();

    // A command carried by the task replaces the default entirely, path and arguments together.
    // The defaults below apply only when the task brings none.
    if (task.executionCommand()) {
        p.commandPath = task.executionCommand()->path;
        p.arguments = task.executionCommand()->arguments;
    } else {
        switch (task.kind()) {
            case PerformanceTaskKind::releaseRAM:
                p.commandPath = tool(PerformanceToolPaths::purge);
                break;
            case PerformanceTaskKind::flushDNS:
                p.commandPath = tool(PerformanceToolPaths::dscacheutil);
                p.arguments = {"-flushcache"};
                break;
            case PerformanceTaskKind::reindexSpotlight:
                p.commandPath = tool(PerformanceToolPaths::mdutil);
                // For mdutil, -E erases the volume's index so that it is built again.
                p.arguments = {"-E", Policy::startupVolumePath()};
                break;
            case PerformanceTaskKind::clearFontCaches:
                p.commandPath = tool(PerformanceToolPaths::atsutil);
                p.arguments = {"databases", "-remove"};
                break;
            case PerformanceTaskKind::backgroundItem:
                p.commandPath = tool(PerformanceToolPaths::launchctl);
                // launchctl bootout takes the domain first and then the plist path. A wrong domain
                // would address a service that is not loaded there.
                p.arguments = {"bootout", launchdDomain(task.targetPath()), task.targetPath()};
                break;
            default:
                break;
        }
    }

    const PerformanceSafetyDecision& decision = task.safetyDecision();
    // At most one of the two flags is true. A decision that requires confirmation leaves both
    // false, so neither flag alone tells whether a confirmed run would act; runTask goes by the
    // decision itself.
    p.requiresAdminAuthorization = decision.kind() == Decision::requiresAdminAuthorization;
    p.wouldExecute =
        decision.kind() == Decision::allowAuto || decision.kind() == Decision::allowManual;
    if (decision.kind() == Decision::blocked)
        p.blockedReason = decision.message();

    // These texts only tell the reader of the plan what is meant to happen. The backup itself
    // comes from the manifest that runTask prepares.
    switch (task.kind()) {
        case PerformanceTaskKind::speedUpMail:
            p.backupPlan =
                "Verify Mail database integrity and free space before VACUUM; no file deletion.";
            p.rollbackPlan =
                "No destructive changes planned; abort before VACUUM if integrity check fails.";
            break;
        case PerformanceTaskKind::loginItem:
            p.backupPlan = "Record original login item reference before disabling.";
            p.rollbackPlan =
                "Recreate or re-enable login item from saved reference when supported.";
            break;
        case PerformanceTaskKind::backgroundItem:
            p.backupPlan =
                "Move plist to ~/Library/Application Support/Brivane/Disabled Launch Items and "
                "preserve owner, group, mode, mtime, sha256.";
            p.rollbackPlan = "Restore plist metadata and launchctl bootstrap original domain.";
            break;
        default:
            break;
    }
    return PerformanceActionPlan(std::move(p));
}

// Passes no callbacks and no token, so this run reports no events and cannot be cancelled. The
// same holds for the two live variants below.
PerformanceExecutionReport PerformanceExecutionCoordinator::dryRun(
    const std::vector<PerformanceTask>& tasks) const {
    return runBatch(tasks, Run::dryRun, {}, nullptr, nullptr);
}

// Without confirmation only the allowed tasks act. Those that need confirmation or administrator
// authorization come back with that outcome and the reason, untouched.
PerformanceExecutionReport PerformanceExecutionCoordinator::executeLive(
    const std::vector<PerformanceTask>& tasks) const {
    return runBatch(tasks, Run::live, {}, nullptr, nullptr);
}

// The caller must already have the user's consent: tasks that need confirmation or administrator
// authorization run here as well. Blocked tasks still do not.
PerformanceExecutionReport PerformanceExecutionCoordinator::executeLiveConfirmed(
    const std::vector<PerformanceTask>& tasks) const {
    return runBatch(tasks, Run::liveConfirmed, {}, nullptr, nullptr);
}

// The event callback is passed on by address. That holds because runBatch finishes before this
// call returns and keeps no pointer to it.
PerformanceExecutionReport PerformanceExecutionCoordinator::executeLiveWithEvents(
    const std::vector<PerformanceTask>& tasks, bool confirmed,
    const PerformanceRAMReleaseProgressCallback& ramProgress,
    const PerformanceTaskExecutionEventCallback& onEvent,
    const std::shared_ptr<PerformanceBatchCancellationToken>& cancellationToken) const {
    return runBatch(tasks, confirmed ? Run::liveConfirmed : Run::live, ramProgress, &onEvent,
                    cancellationToken);
}

// Runs the tasks in order on the calling thread. Every task that is started gives one result and
// one finished event; tasks skipped after a cancellation give only a skipped event. If three tasks
// are given and the token is cancelled during the first, the report holds one result and the other
// two are announced as skipped.
PerformanceExecutionReport PerformanceExecutionCoordinator::runBatch(
    const std::vector<PerformanceTask>& tasks, Run run,
    const PerformanceRAMReleaseProgressCallback& ramProgress,
    const PerformanceTaskExecutionEventCallback* onEvent,
    const std::shared_ptr<PerformanceBatchCancellationToken>& cancellationToken) const {
    // The process-wide dry run turns every live batch into a rehearsal.
    if (run != Run::dryRun && environment.executionMode &&
        environment.executionMode() == ExecutionMode::dryRun) {
        run = Run::dryRun;
    }
    // Both a null pointer, as the entry points without events pass, and an empty function mean
    // that nobody listens.
    const auto emit = [onEvent](const PerformanceTaskExecutionEvent& event) {
        if (onEvent && *onEvent)
            (*onEvent)(event);
    };
    const auto clock = [this] { return environment.now ? environment.now() : platform::wallNow(); };

    PerformanceExecutionReport report;
    report.mode =
        run == Run::dryRun ? PerformanceExecutionMode::dryRun : PerformanceExecutionMode::live;
    for (std::size_t index = 0; index < tasks.size(); ++index) {
        // Checked only between tasks, so this loop never abandons a task halfway. Each remaining
        // task is still announced, which lets a listener settle all its rows.
        if (cancellationToken && cancellationToken->isCancelled()) {
            for (std::size_t rest = index; rest < tasks.size(); ++rest)
                emit(PerformanceTaskExecutionEvent::skipped(tasks[rest].id()));
            break;
        }
        const PerformanceTask& task = tasks[index];
        emit(PerformanceTaskExecutionEvent::started(task.id()));
        std::optional<std::string> auditWriteError;
        PerformanceDryRunResult result = runTask(task, run, ramProgress, auditWriteError);
        // Keyed by task id, so if two tasks share an id, the later error replaces the earlier one.
        if (auditWriteError)
            report.auditWriteErrors[task.id()] = *auditWriteError;
        // The report takes its copy first, because the event below moves the result away.
        report.results.push_back(result);
        emit(PerformanceTaskExecutionEvent::finished(task.id(), std::move(result)));
    }
    report.generatedAt = clock();
    return report;
}

// Takes one task from plan to audit record. The outcome and message come either from the decision
// alone or from executeAction, and both paths meet in the same result and record.
PerformanceDryRunResult PerformanceExecutionCoordinator::runTask(
    const PerformanceTask& task, Run run, const PerformanceRAMReleaseProgressCallback& ramProgress,
    std::optional<std::string>& auditWriteError) const {
    const PerformanceActionPlan plan = makePlan(task);
    // Taken before anything runs, so it describes the item as it was. executeAction writes this
    // same preview as the backup and, after an error, compares its hash with the plist still in
    // place.
    const std::optional<DisabledLaunchItemBackupManifest> preview =
        backupStore.prepareManifest(plan);
    const PerformanceSafetyDecision& decision = plan.safetyDecision();
    const std::string reason = decision.message().value_or("");

    PerformanceActionExecutionResult action;
    bool runs = false;
    switch (decision.kind()) {
        case Decision::allowAuto:
        case Decision::allowManual:
            runs = run != Run::dryRun;
            if (!runs) {
                // What the live run would meet: a helper that cannot take it refuses it.
                std::optional<std::string> unavailable;
                if (goesThroughHelper(plan.action()) && helperUnavailableReason)
                    unavailable = helperUnavailableReason();
                // The rehearsal predicts a refusal instead of promising success when the helper
                // reports that it cannot take the action.
                action.outcome = unavailable ? PerformanceExecutionOutcome::denied
                                             : PerformanceExecutionOutcome::wouldExecute;
                action.message = unavailable ? *unavailable : std::string(kDryRunMessage);
            }
            break;
        case Decision::requiresConfirmation:
        case Decision::requiresAdminAuthorization:
            // A dry run lands in the branch below too, so it reports the missing consent and not
            // that the action would execute.
            runs = run == Run::liveConfirmed;
            if (!runs) {
                action.outcome = decision.kind() == Decision::requiresConfirmation
                                     ? PerformanceExecutionOutcome::requiresConfirmation
                                     : PerformanceExecutionOutcome::requiresAdminAuthorization;
                action.message = reason;
            }
            break;
        // No kind of run lifts this decision, not even a confirmed one.
        case Decision::blocked:
            action.outcome = PerformanceExecutionOutcome::blocked;
            action.message = reason;
            break;
    }
    if (runs)
        action = executeAction(plan, preview, ramProgress);

    PerformanceDryRunResult::Parameters parameters{plan};
    parameters.outcome = action.outcome;
    parameters.message = action.message;
    parameters.auditMetadata = action.auditMetadata;
    parameters.helperMetadata = action.helperMetadata;
    parameters.backupManifest = preview;
    parameters.backupManifestURL = action.backupManifestPath;
    // The audit record is made from a result, so a first one is built without it. The same
    // parameters then receive the record and build the result that is returned.
    const PerformanceDryRunResult first(parameters);

    const PerformanceExecutionMode mode =
        run == Run::dryRun ? PerformanceExecutionMode::dryRun : PerformanceExecutionMode::live;
    // A live record names a backup only when one was written and kept; a dry run's names
    // the one it planned, as its record says it only rehearsed.
    const bool namesBackup =
        preview && (mode == PerformanceExecutionMode::dryRun || action.backupManifestPath);
    const std::optional<platform::Uuid> backupID =
        namesBackup ? std::optional<platform::Uuid>(preview->id) : std::nullopt;
    // Made even when it will not be written, so the returned result carries its record in either
    // case.
    parameters.auditRecord = auditStore.makeRecord(first, mode, backupID);
    // A dry run keeps its record too, marked as one, so its log has something to show.
    if (mode == PerformanceExecutionMode::dryRun && !keepsDryRunRecords)
        return PerformanceDryRunResult(std::move(parameters));
    // By now the action has already happened, so a failed write must not change its outcome. The
    // error goes back through auditWriteError, and the result keeps the record but has no URL for
    // it.
    try {
        parameters.auditRecordURL = auditStore.write(*parameters.auditRecord).path();
    } catch (const Error& error) {
        auditWriteError = error.description();
    } catch (const std::exception& error) {
        auditWriteError = error.what();
    }
    return PerformanceDryRunResult(std::move(parameters));
}

// Throws instead of returning a failed status, so fromError reports the task as denied. The
// message ends with capability= and command= fields, which reasonInWords removes for the screen
// while the full text stays available for the log.
PerformanceCommandRunner PerformanceExecutionCoordinator::disabledCommandRunner() {
    return [](const PerformanceCommandRequest& request) -> PerformanceCommandResult {
        throw PerformanceLiveExecutionError::liveExecutionDisabled(
            "Live execution is disabled until the privileged XPC helper is installed and "
            "validated. capability=" +
            std::string(rawValue(request.operation.capability())) +
            " command=" + request.commandPath);
    };
}

// With this runner, memory release stays switched off until another runner is put in its place.
PerformanceRAMReleaseRunner PerformanceExecutionCoordinator::defaultRAMReleaseRunner() {
    return PerformanceRAMReleaseProductGatePolicy::disabledRunner();
}

std::string PerformanceExecutionCoordinator::performanceLogPath() {
    return platform::homePath("Library/Logs/Brivane/performance.log");
}

// Forwards to the shared texts, so a caller here gets the same sentence that executeAction puts in
// its result.
std::string PerformanceExecutionCoordinator::successMessage(
    const PerformanceActionPlan& plan, const PerformanceCommandResult& result) {
    return PerformanceActionResultTexts::successMessage(plan, result);
}

std::string PerformanceExecutionCoordinator::purgeableSpaceMessage(
    const PerformanceVolumeCapacitySnapshot& before,
    const std::optional<PerformanceVolumeCapacitySnapshot>& after) {
    return PerformanceActionResultTexts::purgeableSpaceMessage(before, after);
}

LoginItemRemovalResult PerformanceExecutionCoordinator::removeLoginItem(
    const PerformanceActionPlan& plan) const {
    // Works on a copy, so filling in the clock leaves the environment unchanged. A clock set for
    // login items wins over the coordinator's; if neither is set, the member stays empty and
    // removal takes the system's own.
    LoginItemRemovalServices services = environment.loginItems;
    if (!services.now)
        services.now = environment.now;
    return LoginItemRemoval::remove(plan, services);
}

}  // namespace brivane
