// The helper's one answer to a request: the request's identifier and capability, the
// exit status (or a reserved status of the helper's own) and the captured output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "helper/model/performance_privileged_capability.h"
#include "helper/model/performance_privileged_helper_metadata.h"
#include "platform/core/uuid.h"

namespace brivane {

struct PerformancePrivilegedResponse {
    platform::Uuid requestID{};
    PerformancePrivilegedCapability capability = PerformancePrivilegedCapability::invalid;
    std::int32_t terminationStatus = 0;
    std::string standardOutput{};
    std::string standardError{};
    // Only in the reply to a health check.
    std::optional<PerformancePrivilegedHelperMetadata> helperMetadata{};

    bool operator==(const PerformancePrivilegedResponse&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformancePrivilegedResponse> {
    std::size_t operator()(const brivane::PerformancePrivilegedResponse& response) const noexcept;
};
