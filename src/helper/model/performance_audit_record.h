// The audit trace of one performance action or restore: what was done, to what, by
// which command, with which outcome, and by which helper.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helper/model/performance_privileged_helper_metadata.h"
#include "platform/core/clock.h"
#include "platform/core/uuid.h"

namespace brivane {

struct PerformanceAuditRecord {
    platform::Uuid id{};
    platform::WallTime timestamp{};
    std::string appVersion{};
    std::string mode{};  // "dryRun", "live" or "rollback"
    platform::Uuid taskID{};
    std::string taskTitle{};
    std::string action{};
    std::string targetPath{};
    std::optional<std::string> commandPath{};
    std::vector<std::string> arguments{};
    std::string outcome{};
    std::string message{};
    std::map<std::string, std::string> metadata{};
    std::optional<platform::Uuid> backupID{};
    std::optional<PerformancePrivilegedHelperMetadata> helperMetadata{};

    bool operator==(const PerformanceAuditRecord&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceAuditRecord> {
    std::size_t operator()(const brivane::PerformanceAuditRecord& record) const noexcept;
};
