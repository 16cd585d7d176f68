// Timers of the view models: a one-shot delay and a repeating tick, both run on the main
// thread and stopped by cancel(). Tests install a scheduler whose time they move by hand.
#pragma once

#include <chrono>
#include <memory>

#include "platform/dispatch/dispatch_types.h"

namespace brivane {

class ViewModelTimer {
  public:
    virtual ~ViewModelTimer() = default;
    // After this returns the task does not run again (a run already under way ends).
    virtual void cancel() = 0;
};

class ViewModelScheduler {
  public:
    virtual ~ViewModelScheduler() = default;
    virtual std::shared_ptr<ViewModelTimer> after(std::chrono::nanoseconds delay,
                                                  platform::DispatchTask task) = 0;
    virtual std::shared_ptr<ViewModelTimer> every(std::chrono::nanoseconds interval,
                                                  platform::DispatchTask task) = 0;
};

// Over the main queue's delayed work.
std::shared_ptr<ViewModelScheduler> mainQueueScheduler();

}  // namespace brivane
