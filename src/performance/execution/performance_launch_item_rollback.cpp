// Restoring a disabled launch item: the backup is read and checked against its digest,
// then the helper puts the plist back and loads it into its original domain. Every
// attempt past a readable manifest leaves an audit record.
#include <exception>

#include "helper/model/performance_privileged_operation_policy.h"
#include "performance/client/performance_privileged_client_error.h"
#include "performance/execution/performance_execution_coordinator.h"
#include "performance/execution/performance_live_execution_error.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

// Must be called inside a catch block: outside one std::current_exception() gives a null pointer,
// which rethrow_exception does not accept. Rethrowing sorts the exception by type, and the
// project's own Error comes first so that its description() is used rather than what().
std::string describe(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const Error& error) {
        return error.description();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error.";
    }
}

}  // namespace

// Checks come in order of cost to the system: manifest, payload digest, request, and only then the
// helper. An unreadable manifest returns at once with no audit record, since a record is built
// from the manifest; every later end falls through to the record below.
PerformanceRollbackResult PerformanceExecutionCoordinator::rollback(
    const std::string& manifestPath) const {
    PerformanceRollbackResult result;
    DisabledLaunchItemBackupManifest manifest;
    try {
        manifest = backupStore.readManifest(platform::FileURL(manifestPath));
    } catch (...) {
        result.outcome = PerformanceRollbackOutcome::invalidBackup;
        result.message = describe(std::current_exception());
        return result;
    }
    result.manifest = manifest;

    // Stays empty when the payload check or the policy refuses. Both run branches are then
    // skipped, and the record is built without a request from the outcome already set.
    std::optional<PerformanceCommandRequest> request;
    const bool dryRunOnly =
        environment.executionMode && environment.executionMode() == ExecutionMode::dryRun;
    // Runs before the dry-run test, so a rehearsal also reports a damaged backup as invalidBackup
    // instead of the dry-run message.
    if (!backupStore.verifyBackupPayload(manifest)) {
        result.outcome = PerformanceRollbackOutcome::invalidBackup;
        result.message = "Backup payload is missing or its sha256 does not match the manifest.";
    } else {
        try {
            request = PerformancePrivilegedOperationPolicy::rollbackRequest(manifest);
        } catch (...) {
            result.outcome = PerformanceRollbackOutcome::failed;
            result.message = describe(std::current_exception());
        }
    }

    if (request && dryRunOnly) {
        // Nothing is restored and nothing written; the record shows what would have run.
        result.outcome = PerformanceRollbackOutcome::denied;
        result.message = kDryRunMessage;
    } else if (request) {
        try {
            const PerformanceCommandResult command = commandRunner(*request);
            const std::int32_t status = command.terminationStatus;
            // The helper's own text is preferred in each branch: standard output on success,
            // standard error otherwise. The fixed sentences only fill in for an empty one. Status
            // 82 and 80 get outcomes of their own; any other nonzero status, such as 1, becomes
            // failed.
            if (status == 0) {
                result.outcome = PerformanceRollbackOutcome::restored;
                result.message = !command.standardOutput.empty() ? command.standardOutput
                                                                 : "Launch item restored.";
            } else if (status == 82) {
                result.outcome = PerformanceRollbackOutcome::invalidPlist;
                result.message =
                    !command.standardError.empty()
                        ? command.standardError
                        : platform::L("performance.rollback.invalid_plist",
                                      "The original plist is an invalid placeholder file (missing "
                                      "Label), so launchd cannot load it. Discard this backup.");
            } else if (status == 80) {
                result.outcome = PerformanceRollbackOutcome::originalPathOccupied;
                result.message =
                    !command.standardError.empty()
                        ? command.standardError
                        : platform::L("performance.rollback.original_path_occupied",
                                      "A file already exists at the original location, so restore "
                                      "was cancelled to avoid overwriting it.");
            } else {
                result.outcome = PerformanceRollbackOutcome::failed;
                result.message =
                    !command.standardError.empty()
                        ? command.standardError
                        : "Rollback command failed with status " + std::to_string(status) + ".";
            }
        } catch (const PerformanceLiveExecutionError& error) {
            // Thrown by a coordinator that has no helper to run through, so the restore was
            // refused rather than tried and failed.
            result.outcome = PerformanceRollbackOutcome::denied;
            result.message = error.reason();
        } catch (const PerformancePrivilegedClientError& error) {
            // An unavailable helper likewise counts as denied; the client's other errors count as
            // failed.
            result.outcome =
                error.errorCase() == PerformancePrivilegedClientError::Case::helperUnavailable
                    ? PerformanceRollbackOutcome::denied
                    : PerformanceRollbackOutcome::failed;
            result.message = error.description();
        } catch (...) {
            result.outcome = PerformanceRollbackOutcome::failed;
            result.message = describe(std::current_exception());
        }
    }

    result.auditRecord =
        auditStore.makeRollbackRecord(manifest, request, result.outcome, result.message);
    // The caller still gets the record in the result, but it is not written to the audit store.
    if (dryRunOnly)
        return result;
    // By now the helper may have restored the item, so a failed write is noted beside the outcome
    // and does not change it.
    try {
        result.auditRecordURL = auditStore.write(*result.auditRecord).path();
    } catch (...) {
        result.auditWriteError = describe(std::current_exception());
    }
    return result;
}

}  // namespace brivane
