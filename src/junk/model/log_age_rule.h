// Whether one log file is old enough to count as junk: crash reports after 6 hours,
// ".log" and ".txt" files after 24 hours, anything else whatever its age. The scan
// counts by it, and the removal removes only what it still counts.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/core/clock.h"

namespace brivane {

inline constexpr std::chrono::seconds kCrashReportMinimumAge{21600};
inline constexpr std::chrono::seconds kLogFileMinimumAge{86400};

bool logFileCountsByAge(std::string_view path, platform::WallTime modified, platform::WallTime now);

}  // namespace brivane
