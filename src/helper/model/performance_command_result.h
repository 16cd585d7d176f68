// The outcome of one command inside the helper, and what the application's client
// hands its callers: exit status, captured output and, for a health check, who ran it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "helper/model/performance_privileged_helper_metadata.h"

namespace brivane {

struct PerformanceCommandResult {
    std::int32_t terminationStatus = 0;
    std::string standardOutput{};
    std::string standardError{};
    std::optional<PerformancePrivilegedHelperMetadata> helperMetadata{};

    bool operator==(const PerformanceCommandResult&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceCommandResult> {
    std::size_t operator()(const brivane::PerformanceCommandResult& result) const noexcept;
};
