// Whether a performance run rehearses, acts, or undoes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brivane {

enum class PerformanceExecutionMode : std::uint8_t {
    dryRun,
    live,
    rollback,
};

// The raw value is the case name.
std::string_view rawValue(PerformanceExecutionMode mode);
std::optional<PerformanceExecutionMode> performanceExecutionModeFromRawValue(std::string_view raw);

}  // namespace brivane
