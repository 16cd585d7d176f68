// Where a view model sends its timed and background work: later on the main thread,
// or off it. The product's scheduler uses the main queue and the global queues; a test
// hands in one on a virtual clock, so delays, countdowns and timers run without sleeps.
#pragma once

#include <chrono>
#include <memory>

#include "platform/dispatch/dispatch_types.h"

namespace brivane::platform {

class Scheduler {
  public:
    virtual ~Scheduler() = default;
    // Runs `task` on the main thread no earlier than `delay` from now; zero means the
    // next turn of the main queue. Tasks with equal due times run in posting order.
    virtual void onMainAfter(std::chrono::nanoseconds delay, DispatchTask task) = 0;
    // Runs `task` off the main thread, at the given class.
    virtual void inBackground(QualityOfService qos, DispatchTask task) = 0;
    // The monotonic clock the delays are measured on, in seconds.
    virtual double nowSeconds() const = 0;

    void onMain(DispatchTask task) {
        onMainAfter(std::chrono::nanoseconds::zero(), std::move(task));
    }
};

// The main queue and the global queues, on the platform's monotonic clock.
std::shared_ptr<Scheduler> defaultScheduler();

}  // namespace brivane::platform
