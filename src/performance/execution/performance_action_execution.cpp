// The one place the coordinator changes the machine: a login item through scripting,
// memory in-process, and everything else as one canonical command through the helper,
// a background item backed up first (the backup kept only where the item may have
// moved). Every error becomes an outcome and a message.
#include <exception>

#include "helper/model/performance_privileged_operation_policy.h"
#include "performance/client/performance_privileged_client_error.h"
#include "performance/execution/performance_action_result_texts.h"
#include "performance/execution/performance_execution_coordinator.h"
#include "performance/execution/performance_live_execution_error.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

// The text for exit status 79, where the item was stopped but its plist stayed. It sends the user
// to Disabled Items, so that branch must keep the backup.
std::string partialDisableText(const std::string& standardError) {
    return platform::Lf("performance.execution.background_item.partial_disable",
                        "Stopped the item, but could not remove its plist: %@. It will load again "
                        "after restart. Restore it from Disabled Items, then remove it manually.",
                        standardError);
}

// The text for exit status 81. It offers no restore, and the branch that uses it drops the backup.
std::string targetRevertedText(const std::string& taskTitle) {
    return platform::Lf("performance.execution.background_item.target_reverted",
                        "The service for \u201C%@\u201D immediately recreated its plist after "
                        "being disabled, so it cannot be disabled reliably. Uninstall the app "
                        "first.",
                        taskTitle);
}

// The outcome of an error that ended an action: a refusal is denied, anything else failed.
PerformanceActionExecutionResult fromError(std::exception_ptr thrown) {
    PerformanceActionExecutionResult result;
    result.outcome = PerformanceExecutionOutcome::failed;
    // Rethrowing lets the handlers sort the error by its type. The first handler that matches
    // wins, so the specific types must stay above Error and std::exception.
    try {
        std::rethrow_exception(thrown);
    } catch (const PerformanceRAMReleaseLiveGateError& error) {
        result.outcome = PerformanceExecutionOutcome::denied;
        result.message = error.reason();
    } catch (const PerformanceLiveExecutionError& error) {
        result.outcome = PerformanceExecutionOutcome::denied;
        result.message = error.reason();
    } catch (const PerformancePrivilegedClientError& error) {
        // Only an unavailable helper counts as a refusal; any other client error keeps the failed
        // outcome set above. The difference matters to executeAction, which drops the backup of a
        // denied action without comparing hashes.
        if (error.errorCase() == PerformancePrivilegedClientError::Case::helperUnavailable)
            result.outcome = PerformanceExecutionOutcome::denied;
        result.message = error.description();
    } catch (const Error& error) {
        result.message = error.description();
    } catch (const std::exception& error) {
        result.message = error.what();
    } catch (...) {
        result.message = "Unknown error.";
    }
    return result;
}

}  // namespace

// Runs one plan that runTask has already let through. The preview is only a description until
// writeBackupBundle stores it, and the result carries a backup path only when the stored copy is
// kept.
PerformanceActionExecutionResult PerformanceExecutionCoordinator::executeAction(
    const PerformanceActionPlan& plan,
    const std::optional<DisabledLaunchItemBackupManifest>& manifestPreview,
    const PerformanceRAMReleaseProgressCallback& ramProgress) const {
    // Read again for each action, although runBatch has checked it, so a switch to dry run in the
    // middle of a batch still stops the remaining changes. An unset executionMode counts as live.
    if (environment.executionMode && environment.executionMode() == ExecutionMode::dryRun) {
        PerformanceActionExecutionResult rehearsal;
        rehearsal.outcome = PerformanceExecutionOutcome::wouldExecute;
        rehearsal.message = kDryRunMessage;
        return rehearsal;
    }
    // Login items leave here, before a launch item backup could be written: the removal keeps a
    // record of its own and returns that record's path.
    if (plan.action() == PerformanceActionKind::disableLoginItem) {
        LoginItemRemovalResult removal = removeLoginItem(plan);
        return {removal.outcome, std::move(removal.message), std::move(removal.auditMetadata),
                std::nullopt, std::move(removal.manifestPath)};
    }

    // Declared outside the try block so that the handler can discard the backup. It stays empty
    // when there was no preview or when writing the backup threw.
    std::optional<platform::FileURL> manifestURL;
    try {
        // The backup has to exist before the command can move the plist. If writing it throws, the
        // command is never run.
        if (manifestPreview)
            manifestURL = backupStore.writeBackupBundle(*manifestPreview).manifestURL;

        if (plan.action() == PerformanceActionKind::releaseMemory)
            return releaseMemory(plan, ramProgress);

        // The first reading must be taken before the command, or there is nothing to compare with.
        // It stays empty for other actions and when no capacity can be read; success then falls
        // back to successMessage.
        std::optional<PerformanceVolumeCapacitySnapshot> before;
        if (plan.action() == PerformanceActionKind::releasePurgeableSpace &&
            environment.volumeCapacity) {
            before = environment.volumeCapacity(plan.targetPath());
        }

        // The request carries the id of the preview, which ties the command to the backup just
        // written.
        const PerformanceCommandRequest request = PerformancePrivilegedOperationPolicy::request(
            plan, std::nullopt,
            manifestPreview ? std::optional<platform::Uuid>(manifestPreview->id) : std::nullopt);
        const PerformanceCommandResult command = commandRunner(request);

        PerformanceActionExecutionResult result;
        result.helperMetadata = command.helperMetadata;
        // Does nothing when no backup was written. Branches that call it leave backupManifestPath
        // unset, so the live audit record names no backup.
        const auto discardBackup = [&] {
            if (manifestURL)
                backupStore.discardManifest(*manifestURL);
        };
        switch (command.terminationStatus) {
            case 0:
                result.outcome = PerformanceExecutionOutcome::executed;
                if (before) {
                    // The space is released in the background, so the second reading waits for the
                    // settle time. Without a sleep function it is taken at once.
                    if (environment.sleep)
                        environment.sleep(environment.purgeableSettleSeconds);
                    const auto after = environment.volumeCapacity
                                           ? environment.volumeCapacity(plan.targetPath())
                                           : std::nullopt;
                    result.message =
                        PerformanceActionResultTexts::purgeableSpaceMessage(*before, after);
                } else {
                    result.message = PerformanceActionResultTexts::successMessage(plan, command);
                }
                result.backupManifestPath =
                    manifestURL ? std::optional(manifestURL->path()) : std::nullopt;
                break;
            case 79:
                result.outcome = PerformanceExecutionOutcome::partiallyExecuted;
                result.message = partialDisableText(command.standardError);
                result.backupManifestPath =
                    manifestURL ? std::optional(manifestURL->path()) : std::nullopt;
                break;
            case 81:
                result.outcome = PerformanceExecutionOutcome::targetReverted;
                result.message = targetRevertedText(plan.taskTitle());
                discardBackup();
                break;
            // Any other status is a failure. The command's error text is preferred; with none,
            // status 5 gives "Command failed with status 5."
            default:
                result.outcome = PerformanceExecutionOutcome::failed;
                result.message = !command.standardError.empty()
                                     ? command.standardError
                                     : "Command failed with status " +
                                           std::to_string(command.terminationStatus) + ".";
                if (plan.action() == PerformanceActionKind::disableLaunchdItem)
                    discardBackup();
                break;
        }
        return result;
    } catch (...) {
        // Covers everything thrown in the try block: the backup, the memory release, the capacity
        // readings, the request and the command. A failed action whose preview has no hash, or
        // whose plist no longer matches it, keeps its backup, since the item may have moved.
        PerformanceActionExecutionResult result = fromError(std::current_exception());
        // A disable that was refused, or that failed with its plist still in place as it
        // was copied, moved nothing: its backup would list the item as disabled.
        if (manifestURL && manifestPreview &&
            (result.outcome == PerformanceExecutionOutcome::denied ||
             (manifestPreview->sha256 &&
              DisabledItemBackupStore::sha256(manifestPreview->originalPath) ==
                  manifestPreview->sha256))) {
            backupStore.discardManifest(*manifestURL);
        }
        return result;
    }
}

}  // namespace brivane
