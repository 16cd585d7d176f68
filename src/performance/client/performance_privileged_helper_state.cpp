/*
 * Gives the helper's registration status its text names in both directions and hashes the whole
 * state.
 */
#include "performance/client/performance_privileged_helper_state.h"

#include <array>

#include "helper/model/model_hash.h"
#include "platform/core/enum_names.h"

namespace brivane {

namespace {

// Must keep the order of the status enum, for example enabled is value 2 and index 2.
constexpr std::array<std::string_view, 5> kStatusNames = {"unavailable", "notRegistered", "enabled",
                                                          "requiresApproval", "notFound"};

}  // namespace

std::string_view rawValue(PerformancePrivilegedHelperStatus status) {
    return platform::enumName(kStatusNames, status);
}

std::optional<PerformancePrivilegedHelperStatus> performancePrivilegedHelperStatusFromRawValue(
    std::string_view raw) {
    return platform::enumFromName<PerformancePrivilegedHelperStatus>(kStatusNames, raw);
}

}  // namespace brivane

// Covers the same four fields as the defaulted equality, so equal states hash alike; the status
// goes in as an int.
std::size_t std::hash<brivane::PerformancePrivilegedHelperState>::operator()(
    const brivane::PerformancePrivilegedHelperState& state) const noexcept {
    return brivane::model_hash::values(state.serviceName, state.plistName,
                                       static_cast<int>(state.status), state.message);
}
