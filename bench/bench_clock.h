// The clock the benchmarks read their figures from.
#pragma once

#include <chrono>

namespace brivane::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace brivane::bench
