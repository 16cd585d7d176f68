// Who answered a privileged request: the helper's protocol, bundle identity, build and
// process. Carried in health-check replies, dry-run results and audit records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace brivane {

struct PerformancePrivilegedHelperMetadata {
    std::int64_t protocolVersion = 0;
    std::string helperIdentifier{};
    std::string helperVersion{};
    std::string helperBuild{};
    std::string executablePath{};
    std::uint32_t uid = 0;
    std::int32_t pid = 0;

    bool operator==(const PerformancePrivilegedHelperMetadata&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformancePrivilegedHelperMetadata> {
    std::size_t operator()(
        const brivane::PerformancePrivilegedHelperMetadata& metadata) const noexcept;
};
