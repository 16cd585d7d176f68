// What must happen before the application can talk to the helper, decided from two
// facts: the helper's registration status and whether the bundle holds its plist and
// executable. A plan names exactly one next action and says it in a sentence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "performance/client/performance_privileged_helper_installing.h"
#include "performance/client/performance_privileged_helper_state.h"

namespace brivane {

struct PerformancePrivilegedHelperReadiness {
    PerformancePrivilegedHelperState state;
    std::vector<std::string> bundleValidationFailures;

    // The state's message, then " Bundle validation failed: " and the failures joined
    // by single spaces when there are any.
    std::string message() const;

    bool operator==(const PerformancePrivilegedHelperReadiness&) const = default;
};

enum class PerformancePrivilegedHelperConnectionAction : std::uint8_t {
    connect,
    registerHelper,  // raw value "register"
    approveInSystemSettings,
    repairBundle,
    unavailable,
};

// The raw value is the case name ("register" for registerHelper).
std::string_view rawValue(PerformancePrivilegedHelperConnectionAction action);
std::optional<PerformancePrivilegedHelperConnectionAction>
performancePrivilegedHelperConnectionActionFromRawValue(std::string_view raw);

struct PerformancePrivilegedHelperConnectionPlan {
    PerformancePrivilegedHelperReadiness readiness;
    PerformancePrivilegedHelperConnectionAction action =
        PerformancePrivilegedHelperConnectionAction::unavailable;

    // Asks the installer for its state and the bundle's failures, then decides. Never
    // throws.
    static PerformancePrivilegedHelperConnectionPlan make(
        const PerformancePrivilegedHelperInstalling& installer, const std::string& appBundleURL);
    // Bundle failures outrank every status; then enabled connects, notRegistered and
    // notFound register, requiresApproval asks for approval, unavailable stays so.
    static PerformancePrivilegedHelperConnectionAction actionFor(
        const PerformancePrivilegedHelperReadiness& readiness);

    std::string message() const;

    bool operator==(const PerformancePrivilegedHelperConnectionPlan&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformancePrivilegedHelperReadiness> {
    std::size_t operator()(
        const brivane::PerformancePrivilegedHelperReadiness& value) const noexcept;
};
template <>
struct std::hash<brivane::PerformancePrivilegedHelperConnectionPlan> {
    std::size_t operator()(
        const brivane::PerformancePrivilegedHelperConnectionPlan& value) const noexcept;
};
