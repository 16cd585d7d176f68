// Wall and monotonic clocks, replaceable by a test so time-outs and time stamps can be
// driven without waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace brivane::platform {

using WallTime = std::chrono::system_clock::time_point;
using MonotonicTime = std::chrono::steady_clock::time_point;

WallTime wallNow();
MonotonicTime monotonicNow();

// Seconds on the monotonic clock as a double, for durations in trace lines.
double secondsSince(MonotonicTime start);

// Replaces the clocks until the returned override is destroyed. An empty function
// leaves that clock real.
class ClockOverride {
  public:
    ClockOverride(std::function<WallTime()> wall, std::function<MonotonicTime()> monotonic);
    ~ClockOverride();
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;

  private:
    std::function<WallTime()> previousWall_;
    std::function<MonotonicTime()> previousMonotonic_;
};

// A clock a test moves by hand.
class ManualClock {
  public:
    explicit ManualClock(WallTime wallStart = WallTime{},
                         MonotonicTime monotonicStart = MonotonicTime{});
    WallTime wall() const;
    MonotonicTime monotonic() const;
    void advance(std::chrono::nanoseconds by);

  private:
    std::atomic<std::int64_t> offsetNanoseconds_{0};
    WallTime wallStart_;
    MonotonicTime monotonicStart_;
};

}  // namespace brivane::platform
