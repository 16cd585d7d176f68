// How risky a performance task is, as shown to the user.
#pragma once

#include <cstdint>

namespace brivane {

enum class PerformanceRiskLevel : std::int32_t {
    safe = 0,
    low = 1,
    medium = 2,
    high = 3,
    blocked = 4,
};

}  // namespace brivane
