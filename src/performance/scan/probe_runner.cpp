/*
 * Converts a probe's time-out from floating-point seconds to integer nanoseconds, settling
 * unusable values before the cast.
 */
#include "performance/scan/probe_runner.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace brivane {

namespace detail {

std::optional<std::chrono::nanoseconds> probeWaitDuration(double timeout) {
    // NaN <= 0 is false, so NaN needs its own test.
    if (std::isnan(timeout) || timeout <= 0)
        return std::nullopt;
    const double milliseconds = std::trunc(timeout * 1000);
    constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
    constexpr double kLongestCountable =
        static_cast<double>(std::numeric_limits<std::int64_t>::max() / kNanosecondsPerMillisecond);
    // Must precede the cast, which is undefined for infinity; below 9,223,372,036,854 ms the
    // product fits in 64 bits.
    if (milliseconds >= kLongestCountable)
        return std::chrono::nanoseconds::max();
    return std::chrono::nanoseconds(static_cast<std::int64_t>(milliseconds) *
                                    kNanosecondsPerMillisecond);
}

}  // namespace detail
}  // namespace brivane
