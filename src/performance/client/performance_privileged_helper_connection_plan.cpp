/*
 * Turns the installer's state and the bundle check into one next action and a sentence for it.
 * make gathers both facts into a readiness value, actionFor decides from that value alone, and
 * message falls back to the readiness details where a fixed sentence would say too little. Raw
 * names and hashes for these types are here too.
 */
#include "performance/client/performance_privileged_helper_connection_plan.h"

#include <array>

#include "helper/model/model_hash.h"
#include "platform/core/enum_names.h"

namespace brivane {

namespace {

using Action = PerformancePrivilegedHelperConnectionAction;
using Status = PerformancePrivilegedHelperStatus;

// The names stand in the enum's declaration order, so a new action needs its name at the same
// position. The second is "register", a reserved C++ word, which is why the enumerator is called
// registerHelper.
constexpr std::array<std::string_view, 5> kActionNames = {
    "connect", "register", "approveInSystemSettings", "repairBundle", "unavailable"};

}  // namespace

std::string_view rawValue(PerformancePrivilegedHelperConnectionAction action) {
    return platform::enumName(kActionNames, action);
}

std::optional<PerformancePrivilegedHelperConnectionAction>
performancePrivilegedHelperConnectionActionFromRawValue(std::string_view raw) {
    return platform::enumFromName<Action>(kActionNames, raw);
}

std::string PerformancePrivilegedHelperReadiness::message() const {
    std::string text = state.message;
    // With state message "M" and failures "A." and "B.", the result is "M Bundle validation
    // failed: A. B."; without failures it is just "M".
    if (!bundleValidationFailures.empty()) {
        text += " Bundle validation failed:";
        for (const std::string& failure : bundleValidationFailures)
            text += " " + failure;
    }
    return text;
}

PerformancePrivilegedHelperConnectionPlan PerformancePrivilegedHelperConnectionPlan::make(
    const PerformancePrivilegedHelperInstalling& installer, const std::string& appBundleURL) {
    PerformancePrivilegedHelperReadiness readiness{installer.currentState(),
                                                   installer.validateBundle(appBundleURL)};
    // Decided before the return moves readiness away. Inside the braces it would run after the
    // move, when the failures may already be gone and a broken bundle could look connectable.
    const Action action = actionFor(readiness);
    return {std::move(readiness), action};
}

Action PerformancePrivilegedHelperConnectionPlan::actionFor(
    const PerformancePrivilegedHelperReadiness& readiness) {
    // Tested before the status, so even an enabled helper gives repairBundle when one file is
    // missing.
    if (!readiness.bundleValidationFailures.empty())
        return Action::repairBundle;
    switch (readiness.state.status) {
        case Status::enabled:
            return Action::connect;
        case Status::notRegistered:
        case Status::notFound:
            return Action::registerHelper;
        case Status::requiresApproval:
            return Action::approveInSystemSettings;
        case Status::unavailable:
            break;
    }
    return Action::unavailable;
}

std::string PerformancePrivilegedHelperConnectionPlan::message() const {
    switch (action) {
        case Action::connect:
            return "Privileged helper is ready for XPC.";
        case Action::registerHelper:
            return "Privileged helper is bundled and can be registered.";
        case Action::approveInSystemSettings:
            return "Privileged helper requires approval in System Settings.";
        // These two actions have no single cause, so the state's message and any failures are
        // shown instead.
        case Action::repairBundle:
        case Action::unavailable:
            break;
    }
    return readiness.message();
}

}  // namespace brivane

std::size_t std::hash<brivane::PerformancePrivilegedHelperReadiness>::operator()(
    const brivane::PerformancePrivilegedHelperReadiness& value) const noexcept {
    // Covers the same two fields as operator==, so the two must be changed together: equal values
    // have to hash alike.
    return brivane::model_hash::values(value.state, value.bundleValidationFailures);
}

std::size_t std::hash<brivane::PerformancePrivilegedHelperConnectionPlan>::operator()(
    const brivane::PerformancePrivilegedHelperConnectionPlan& value) const noexcept {
    return brivane::model_hash::values(value.readiness, static_cast<int>(value.action));
}
