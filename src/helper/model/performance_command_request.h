// The one message the application sends to the privileged helper: the typed operation,
// the command line it expects to run, and identifiers for its own records.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helper/model/performance_privileged_operation.h"
#include "platform/core/uuid.h"

namespace brivane {

struct PerformanceCommandRequest {
    platform::Uuid requestID{};
    PerformancePrivilegedOperation operation;
    std::string commandPath{};
    std::vector<std::string> arguments{};
    bool requiresAdminAuthorization = false;
    std::optional<platform::Uuid> auditID{};
    std::optional<platform::Uuid> backupID{};

    bool operator==(const PerformanceCommandRequest&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceCommandRequest> {
    std::size_t operator()(const brivane::PerformanceCommandRequest& request) const noexcept;
};
