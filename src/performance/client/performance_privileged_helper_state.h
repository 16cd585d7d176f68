// The privileged helper's registration as the service manager reports it: the status
// and the text a user reads for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

enum class PerformancePrivilegedHelperStatus : std::uint8_t {
    unavailable,
    notRegistered,
    enabled,
    requiresApproval,
    notFound,
};

// The raw value is the case name.
std::string_view rawValue(PerformancePrivilegedHelperStatus status);
std::optional<PerformancePrivilegedHelperStatus> performancePrivilegedHelperStatusFromRawValue(
    std::string_view raw);

struct PerformancePrivilegedHelperState {
    std::string serviceName;
    std::string plistName;
    PerformancePrivilegedHelperStatus status = PerformancePrivilegedHelperStatus::unavailable;
    std::string message;

    bool operator==(const PerformancePrivilegedHelperState&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformancePrivilegedHelperState> {
    std::size_t operator()(const brivane::PerformancePrivilegedHelperState& state) const noexcept;
};
