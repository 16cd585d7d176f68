// The one step the application can take by itself before talking to the helper:
// registering it when it is bundled but not registered. A registration the system
// answers with an error, but after which the helper is enabled or waits for approval,
// is a normal outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "performance/client/performance_privileged_helper_connection_plan.h"
#include "performance/client/performance_privileged_helper_installing.h"

namespace brivane {

enum class PerformancePrivilegedHelperPreparationOutcome : std::uint8_t {
    ready,
    registered,
    requiresApproval,
    invalidBundle,
    unavailable,
};

std::string_view rawValue(PerformancePrivilegedHelperPreparationOutcome outcome);
std::optional<PerformancePrivilegedHelperPreparationOutcome>
performancePrivilegedHelperPreparationOutcomeFromRawValue(std::string_view raw);

struct PerformancePrivilegedHelperPreparationResult {
    PerformancePrivilegedHelperPreparationOutcome outcome =
        PerformancePrivilegedHelperPreparationOutcome::unavailable;
    PerformancePrivilegedHelperConnectionPlan initialPlan;
    // The same plan as initialPlan when nothing was done.
    PerformancePrivilegedHelperConnectionPlan finalPlan;

    bool operator==(const PerformancePrivilegedHelperPreparationResult&) const = default;
};

// Plans, registers at most once (only for a register plan) and plans again after it.
// Rethrows the registration error unchanged unless the new plan connects or asks for
// approval.
PerformancePrivilegedHelperPreparationResult preparePrivilegedHelper(
    PerformancePrivilegedHelperInstalling& installer, const std::string& appBundleURL);

}  // namespace brivane

template <>
struct std::hash<brivane::PerformancePrivilegedHelperPreparationResult> {
    std::size_t operator()(
        const brivane::PerformancePrivilegedHelperPreparationResult& value) const noexcept;
};
