// Where main-thread work, background work and timers run, and what time it is, as one
// replaceable object. The live scheduler uses the main queue, the global queues and the
// monotonic clock; the virtual one keeps everything in lists on a clock a test moves, so
// code with pauses and time-outs of minutes runs in a test in milliseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/clock.h"
#include "platform/dispatch/dispatch_types.h"

namespace brivane::platform {

class Scheduler {
  public:
    virtual ~Scheduler() = default;

    virtual MonotonicTime now() const = 0;
    // On the main thread, later.
    virtual void postMain(DispatchTask task) = 0;
    virtual void postMainAfter(std::chrono::nanoseconds delay, DispatchTask task) = 0;
    // On a worker of the given class.
    virtual void postBackground(QualityOfService qos, DispatchTask task) = 0;
    virtual void postBackgroundAfter(QualityOfService qos, std::chrono::nanoseconds delay,
                                     DispatchTask task) = 0;

    // The main queue, the global queues and the monotonic clock.
    static Scheduler& live();

    // now() in seconds of the same clock, for code that measures in seconds.
    double nowSeconds() const {
        return std::chrono::duration<double>(now().time_since_epoch()).count();
    }
};

// The live scheduler as a shared handle, for holders that also take a test's scheduler.
std::shared_ptr<Scheduler> defaultScheduler();

// Nothing runs by itself: runUntilIdle runs what is due, advance moves the clock and
// fires the timers in due order. Background work runs on the calling thread too, unless
// held, so a test decides when a "still running" job finishes. Callable from any thread;
// the running itself belongs to one thread (the test's).
class VirtualScheduler final : public Scheduler {
  public:
    explicit VirtualScheduler(MonotonicTime start = MonotonicTime{} + std::chrono::hours(1));

    MonotonicTime now() const override;
    void postMain(DispatchTask task) override;
    void postMainAfter(std::chrono::nanoseconds delay, DispatchTask task) override;
    void postBackground(QualityOfService qos, DispatchTask task) override;
    void postBackgroundAfter(QualityOfService qos, std::chrono::nanoseconds delay,
                             DispatchTask task) override;

    // Runs ready work until none is left; returns how many tasks ran.
    std::size_t runUntilIdle();
    // Moves the clock by `by`, firing each timer at its own time, with the ready work
    // after each.
    void advance(std::chrono::nanoseconds by);
    // Advances timer by timer until `done` holds (checked after each step) or `limit`
    // has passed; returns done().
    bool advanceUntil(const std::function<bool()>& done, std::chrono::nanoseconds limit);

    // While held, background work waits in its own list instead of running; timers of
    // the background queues still fire at their time.
    void setBackgroundHeld(bool held);
    std::size_t heldBackgroundCount() const;
    // Runs the oldest held job (on the calling thread); false when there is none.
    bool runOneHeldBackground();
    // The same for the newest held job.
    bool runNewestHeldBackground();

    std::size_t pendingTimerCount() const;

  private:
    struct Timer {
        MonotonicTime due;
        std::uint64_t sequence = 0;
        bool background = false;
        DispatchTask task;
    };

    bool runOneReady();

    mutable std::mutex mutex_;
    MonotonicTime now_;
    std::uint64_t sequence_ = 0;
    std::deque<DispatchTask> ready_;
    std::deque<DispatchTask> held_;
    std::vector<Timer> timers_;
    bool backgroundHeld_ = false;
};

}  // namespace brivane::platform
