// The stages of a performance scan, in the order the scanning screen shows them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

enum class PerformanceScanPhase : std::uint8_t {
    systemProbe,
    maintenanceTasks,
    loginItems,
    backgroundItems,
};

inline constexpr std::array<PerformanceScanPhase, 4> kAllPerformanceScanPhases = {
    PerformanceScanPhase::systemProbe,
    PerformanceScanPhase::maintenanceTasks,
    PerformanceScanPhase::loginItems,
    PerformanceScanPhase::backgroundItems,
};

std::string_view rawValue(PerformanceScanPhase phase);
std::optional<PerformanceScanPhase> performanceScanPhaseFromRawValue(std::string_view raw);

// The localized headline of the phase.
std::string title(PerformanceScanPhase phase);

}  // namespace brivane
