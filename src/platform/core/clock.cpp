/*
 * Reads the wall and monotonic clocks, going through replacement functions while at least one
 * override is alive. An atomic count of overrides picks the path: at zero the system clocks are
 * read directly, otherwise the function is copied under the mutex. Overrides nest by saving the
 * functions they replace, so they must be destroyed in reverse order of creation.
 */
#include "platform/core/clock.h"

#include <atomic>
#include <mutex>

namespace brivane::platform {

namespace {

struct Clocks {
    std::mutex mutex;
    std::function<WallTime()> wall;
    std::function<MonotonicTime()> monotonic;
    // The overrides in force: with none, the clocks are read without the lock, as a scan
    // reads the time for every log file it judges, from many threads.
    std::atomic<int> overrides{0};
};

Clocks& clocks() {
    static Clocks c;
    return c;
}

}  // namespace

WallTime wallNow() {
    auto& c = clocks();
    if (c.overrides.load(std::memory_order_acquire) == 0)
        return std::chrono::system_clock::now();
    // Called on a copy after the lock is released, so a replacement may itself read these clocks
    // without deadlocking.
    std::function<WallTime()> wall;
    {
        std::lock_guard lock(c.mutex);
        wall = c.wall;
    }
    return wall ? wall() : std::chrono::system_clock::now();
}

MonotonicTime monotonicNow() {
    auto& c = clocks();
    if (c.overrides.load(std::memory_order_acquire) == 0)
        return std::chrono::steady_clock::now();
    std::function<MonotonicTime()> monotonic;
    {
        std::lock_guard lock(c.mutex);
        monotonic = c.monotonic;
    }
    return monotonic ? monotonic() : std::chrono::steady_clock::now();
}

// `start` must come from the same clock that is in force now: a start at 2 s read at 3.5 s gives
// 1.5, but mixing real and replaced times gives a meaningless number.
double secondsSince(MonotonicTime start) {
    return std::chrono::duration<double>(monotonicNow() - start).count();
}

ClockOverride::ClockOverride(std::function<WallTime()> wall,
                             std::function<MonotonicTime()> monotonic) {
    auto& c = clocks();
    std::lock_guard lock(c.mutex);
    previousWall_ = c.wall;
    previousMonotonic_ = c.monotonic;
    // An empty argument keeps the function already in force, so inside an outer override that one
    // goes on answering.
    if (wall)
        c.wall = std::move(wall);
    if (monotonic)
        c.monotonic = std::move(monotonic);
    c.overrides.fetch_add(1, std::memory_order_release);
}

ClockOverride::~ClockOverride() {
    auto& c = clocks();
    std::lock_guard lock(c.mutex);
    c.wall = std::move(previousWall_);
    c.monotonic = std::move(previousMonotonic_);
    c.overrides.fetch_sub(1, std::memory_order_release);
}

ManualClock::ManualClock(WallTime wallStart, MonotonicTime monotonicStart)
    : wallStart_(wallStart), monotonicStart_(monotonicStart) {}

// Both readings add the same offset to their own start, so one `advance` of 2 s moves them
// together. The cast is needed because the system clock's tick may be coarser than a nanosecond.
WallTime ManualClock::wall() const {
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::nanoseconds(offsetNanoseconds_.load()));
}

MonotonicTime ManualClock::monotonic() const {
    return monotonicStart_ + std::chrono::nanoseconds(offsetNanoseconds_.load());
}

void ManualClock::advance(std::chrono::nanoseconds by) {
    offsetNanoseconds_ += by.count();
}

}  // namespace brivane::platform
