// The result of rehearsing or running one plan: the verdict, its explanation, and the
// helper, backup and audit record that went with it. Fixed once built.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "helper/model/disabled_launch_item_backup_manifest.h"
#include "helper/model/performance_action_plan.h"
#include "helper/model/performance_audit_record.h"
#include "helper/model/performance_execution_outcome.h"
#include "helper/model/performance_privileged_helper_metadata.h"
#include "platform/core/uuid.h"

namespace brivane {

// Keeps its id beside the parameters it was built from. There are no setters, and most accessors
// hand out references into the object, so those must not outlive it.
class PerformanceDryRunResult {
  public:
    struct Parameters {
        // The one member without an initialiser here; those after it may be left out of a
        // designated initialiser.
        PerformanceActionPlan plan;
        // Left out, it is value-initialised to the case of value 0, wouldExecute, so a caller that
        // reports a refusal or a real run has to set it.
        PerformanceExecutionOutcome outcome{};
        std::string message{};
        std::map<std::string, std::string> auditMetadata = {};
        std::optional<PerformancePrivilegedHelperMetadata> helperMetadata{};
        std::optional<DisabledLaunchItemBackupManifest> backupManifest{};
        std::optional<PerformanceAuditRecord> auditRecord{};
        // Nothing in this class ties this text to backupManifest: either may be present without
        // the other, so test each before use.
        std::optional<std::string> backupManifestURL{};
        std::optional<std::string> auditRecordURL{};
    };

    // Gives the result a fresh random id.
    explicit PerformanceDryRunResult(Parameters parameters)
        : id_(platform::Uuid::random()), p_(std::move(parameters)) {}

    const platform::Uuid& id() const { return id_; }
    const PerformanceActionPlan& plan() const { return p_.plan; }
    PerformanceExecutionOutcome outcome() const { return p_.outcome; }
    const std::string& message() const { return p_.message; }
    // Copied into the audit record's metadata.
    const std::map<std::string, std::string>& auditMetadata() const { return p_.auditMetadata; }
    const std::optional<PerformancePrivilegedHelperMetadata>& helperMetadata() const {
        return p_.helperMetadata;
    }
    const std::optional<DisabledLaunchItemBackupManifest>& backupManifest() const {
        return p_.backupManifest;
    }
    const std::optional<PerformanceAuditRecord>& auditRecord() const { return p_.auditRecord; }
    const std::optional<std::string>& backupManifestURL() const { return p_.backupManifestURL; }
    const std::optional<std::string>& auditRecordURL() const { return p_.auditRecordURL; }

    // Every field, the id included.
    bool operator==(const PerformanceDryRunResult& other) const;

  private:
    // Drawn once in the constructor and carried along by copies: a copy equals its original.
    platform::Uuid id_;
    Parameters p_;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceDryRunResult> {
    // Takes the id alone. Equal results have equal ids and so hash alike, as unordered containers
    // require.
    std::size_t operator()(const brivane::PerformanceDryRunResult& result) const noexcept {
        return std::hash<brivane::platform::Uuid>{}(result.id());
    }
};
