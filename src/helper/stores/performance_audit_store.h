// The audit records of live performance actions and restores, one JSON file each in
// one folder, and the queries that read them back (the last successful memory
// release drives its cool-down).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "helper/model/disabled_launch_item_backup_manifest.h"
#include "helper/model/performance_audit_record.h"
#include "helper/model/performance_command_request.h"
#include "helper/model/performance_dry_run_result.h"
#include "helper/model/performance_execution_mode.h"
#include "helper/model/performance_execution_outcome.h"
#include "helper/model/performance_rollback_outcome.h"
#include "helper/model/performance_storage_defaults.h"
#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"

namespace brivane {

class PerformanceAuditStore {
  public:
    explicit PerformanceAuditStore(
        platform::FileURL rootURL = PerformanceStorageDefaults::auditRootURL())
        : rootURL_(std::move(rootURL)) {}

    const platform::FileURL& rootURL() const { return rootURL_; }

    // A new record for a result and its plan, stamped now. Touches no file.
    PerformanceAuditRecord makeRecord(
        const PerformanceDryRunResult& result,
        PerformanceExecutionMode mode = PerformanceExecutionMode::dryRun,
        const std::optional<platform::Uuid>& backupID = std::nullopt) const;

    // A new record of a restore, stamped now; the action is the request's operation as
    // text, or "rollback" without a request. Touches no file.
    PerformanceAuditRecord makeRollbackRecord(
        const DisabledLaunchItemBackupManifest& manifest,
        const std::optional<PerformanceCommandRequest>& request, PerformanceRollbackOutcome outcome,
        std::string message) const;

    // Writes the record as <time>-<ID>.json, replacing the file atomically, and returns
    // its location. Throws platform::FileWriteError or the serializer's error; nothing
    // is counted as written then.
    platform::FileURL write(const PerformanceAuditRecord& record) const;

    // The latest "timestamp" of the records with this action (and mode and outcome,
    // when given). Unreadable or unmatched files are skipped; never fails.
    std::optional<platform::WallTime> latestRecordTimestamp(
        std::string_view action, std::optional<PerformanceExecutionMode> mode = std::nullopt,
        std::optional<PerformanceExecutionOutcome> outcome = std::nullopt) const noexcept;

    // The last live memory release that executed.
    std::optional<platform::WallTime> latestSuccessfulRAMReleaseTimestamp() const noexcept;

    // "2026-03-05T14-07-09-042Z-<upper-case id>.json".
    static std::string fileName(const PerformanceAuditRecord& record);

    // The main bundle's "CFBundleShortVersionString" (from its Info.plist), else "dev".
    static std::string applicationVersion();

  private:
    platform::FileURL rootURL_;
};

}  // namespace brivane
