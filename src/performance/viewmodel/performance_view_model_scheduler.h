// Where the view model's work runs and when: the main thread, a background queue, a
// main-thread timer, and the clock. The application uses the dispatch queues; a test
// uses a scheduler it drives by hand on a virtual clock.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/clock.h"
#include "platform/dispatch/dispatch_types.h"

namespace brivane {

class PerformanceViewModelScheduler {
  public:
    virtual ~PerformanceViewModelScheduler() = default;

    virtual platform::WallTime now() const = 0;
    // Queues work for the main thread; callable from any thread.
    virtual void postToMain(std::function<void()> work) = 0;
    // Runs blocking work away from the main thread.
    virtual void runInBackground(platform::QualityOfService qos, std::function<void()> work) = 0;
    // Runs work on the main thread once `seconds` have passed (at once for 0 or less).
    virtual void after(double seconds, std::function<void()> work) = 0;

    // The dispatch queues and the wall clock.
    static std::shared_ptr<PerformanceViewModelScheduler> system();
};

// A flag shared by a unit of work and whoever may cancel it; once set it stays set.
class PerformanceTaskHandle {
  public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

  private:
    bool cancelled_ = false;  // main thread only
};

}  // namespace brivane
