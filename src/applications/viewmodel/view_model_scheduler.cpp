/*
 * Runs view model tasks on the main queue, using a shared flag as the timer. The caller and the
 * queued closure hold the same FlagTimer, so dropping the returned pointer cancels nothing, and a
 * cancelled closure stays queued until its time, then returns without running the task.
 */
#include "applications/viewmodel/view_model_scheduler.h"

#include <atomic>

#include "platform/dispatch/main_queue.h"

namespace brivane {

namespace {

class FlagTimer final : public ViewModelTimer {
  public:
    void cancel() override { cancelled.store(true); }
    std::atomic<bool> cancelled{false};
};

class MainQueueScheduler final : public ViewModelScheduler {
  public:
    std::shared_ptr<ViewModelTimer> after(std::chrono::nanoseconds delay,
                                          platform::DispatchTask task) override {
        auto timer = std::make_shared<FlagTimer>();
        platform::mainQueue().asyncAfter(delay, [timer, task = std::move(task)] {
            if (!timer->cancelled.load())
                task();
        });
        return timer;
    }

    std::shared_ptr<ViewModelTimer> every(std::chrono::nanoseconds interval,
                                          platform::DispatchTask task) override {
        auto timer = std::make_shared<FlagTimer>();
        // The task sits behind a shared pointer so that each requeued closure runs the same object
        // and keeps its state.
        schedule(timer, interval, std::make_shared<platform::DispatchTask>(std::move(task)));
        return timer;
    }

  private:
    static void schedule(const std::shared_ptr<FlagTimer>& timer, std::chrono::nanoseconds interval,
                         const std::shared_ptr<platform::DispatchTask>& task) {
        platform::mainQueue().asyncAfter(interval, [timer, interval, task] {
            if (timer->cancelled.load())
                return;
            (*task)();
            // Queued only after the task returns, so the interval counts from the end of a run. A
            // task that cancels its own timer still queues one last closure, which sees the flag
            // and ends the chain.
            schedule(timer, interval, task);
        });
    }
};

}  // namespace

std::shared_ptr<ViewModelScheduler> mainQueueScheduler() {
    static const auto scheduler = std::make_shared<MainQueueScheduler>();
    return scheduler;
}

}  // namespace brivane
