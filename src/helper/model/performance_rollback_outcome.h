// The verdict on restoring one disabled launch item.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brivane {

enum class PerformanceRollbackOutcome : std::uint8_t {
    restored,
    denied,
    failed,
    invalidBackup,         // payload missing, or its SHA-256 is not the manifest's
    originalPathOccupied,  // something already sits at the original path
    invalidPlist,          // the saved plist has no Label
};

std::string_view caseName(PerformanceRollbackOutcome outcome);
std::optional<PerformanceRollbackOutcome> performanceRollbackOutcomeFromCaseName(
    std::string_view name);

}  // namespace brivane
