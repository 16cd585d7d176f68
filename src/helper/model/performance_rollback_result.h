// The result of restoring one disabled launch item, with the audit record written for
// it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "helper/model/disabled_launch_item_backup_manifest.h"
#include "helper/model/performance_audit_record.h"
#include "helper/model/performance_rollback_outcome.h"

namespace brivane {

struct PerformanceRollbackResult {
    std::optional<DisabledLaunchItemBackupManifest> manifest{};
    PerformanceRollbackOutcome outcome = PerformanceRollbackOutcome::failed;
    std::string message{};
    std::optional<PerformanceAuditRecord> auditRecord{};
    std::optional<std::string> auditRecordURL{};
    // Why the audit record could not be written, when it could not.
    std::optional<std::string> auditWriteError{};

    bool operator==(const PerformanceRollbackResult&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceRollbackResult> {
    std::size_t operator()(const brivane::PerformanceRollbackResult& result) const noexcept;
};
