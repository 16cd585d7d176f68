/*
 * Brings the helper as far as the application can by itself and reports the plan before and after.
 * A first plan that asks for anything but registration is answered at once with that plan in both
 * places. Otherwise the helper is registered, and a second plan, not the registration call,
 * decides between success and the held error.
 */
#include "performance/client/performance_privileged_helper_preparation.h"

#include <array>
#include <exception>

#include "helper/model/model_hash.h"
#include "platform/core/enum_names.h"

namespace brivane {

namespace {

using Action = PerformancePrivilegedHelperConnectionAction;
using PreparationOutcome = PerformancePrivilegedHelperPreparationOutcome;
using Plan = PerformancePrivilegedHelperConnectionPlan;

// Same order as the outcome enum: requiresApproval is value 2 and index 2.
constexpr std::array<std::string_view, 5> kOutcomeNames = {
    "ready", "registered", "requiresApproval", "invalidBundle", "unavailable"};

}  // namespace

std::string_view rawValue(PerformancePrivilegedHelperPreparationOutcome outcome) {
    return platform::enumName(kOutcomeNames, outcome);
}

std::optional<PerformancePrivilegedHelperPreparationOutcome>
performancePrivilegedHelperPreparationOutcomeFromRawValue(std::string_view raw) {
    return platform::enumFromName<PreparationOutcome>(kOutcomeNames, raw);
}

PerformancePrivilegedHelperPreparationResult preparePrivilegedHelper(
    PerformancePrivilegedHelperInstalling& installer, const std::string& appBundleURL) {
    const Plan initialPlan = Plan::make(installer, appBundleURL);
    switch (initialPlan.action) {
        case Action::connect:
            return {PreparationOutcome::ready, initialPlan, initialPlan};
        // Never a second request while approval is pending.
        case Action::approveInSystemSettings:
            return {PreparationOutcome::requiresApproval, initialPlan, initialPlan};
        case Action::repairBundle:
            return {PreparationOutcome::invalidBundle, initialPlan, initialPlan};
        case Action::unavailable:
            return {PreparationOutcome::unavailable, initialPlan, initialPlan};
        // The one action that leaves the switch and changes the system.
        case Action::registerHelper:
            break;
    }
    // The error is kept rather than handled, since the system may report one and still have
    // enabled the helper. Only the new plan can tell.
    std::exception_ptr registrationError;
    try {
        installer.registerHelper();
    } catch (...) {
        registrationError = std::current_exception();
    }
    const Plan finalPlan = Plan::make(installer, appBundleURL);
    // Tested before the error, so a helper that now connects is ready even if registering it
    // threw.
    if (finalPlan.action == Action::connect)
        return {PreparationOutcome::ready, initialPlan, finalPlan};
    // With an error held, a plan that waits for approval gives registered, while one that still
    // asks to register rethrows the error.
    if (registrationError && finalPlan.action != Action::approveInSystemSettings)
        std::rethrow_exception(registrationError);
    // Pending approval after this registration is reported as registered; requiresApproval is kept
    // for approval that was already pending at the start.
    return {PreparationOutcome::registered, initialPlan, finalPlan};
}

}  // namespace brivane

std::size_t std::hash<brivane::PerformancePrivilegedHelperPreparationResult>::operator()(
    const brivane::PerformancePrivilegedHelperPreparationResult& value) const noexcept {
    return brivane::model_hash::values(static_cast<int>(value.outcome), value.initialPlan,
                                       value.finalPlan);
}
