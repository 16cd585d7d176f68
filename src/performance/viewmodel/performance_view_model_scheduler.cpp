/*
 * Hands each kind of work to a dispatch queue: main-thread posts and timers share the main queue,
 * blocking work goes to the global queue of the requested quality. The scheduler holds no state of
 * its own.
 */
#include "performance/viewmodel/performance_view_model_scheduler.h"

#include <chrono>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"

namespace brivane {

namespace {

class SystemScheduler final : public PerformanceViewModelScheduler {
  public:
    platform::WallTime now() const override { return platform::wallNow(); }
    void postToMain(std::function<void()> work) override {
        platform::mainQueue().async(std::move(work));
    }
    void runInBackground(platform::QualityOfService qos, std::function<void()> work) override {
        platform::globalQueue(qos).async(std::move(work));
    }
    void after(double seconds, std::function<void()> work) override {
        // Zero, negative and NaN delays all fail the comparison and become 0; 1.5 seconds becomes
        // 1,500,000,000 nanoseconds, any finer fraction being cut off.
        const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(seconds > 0 ? seconds : 0));
        platform::mainQueue().asyncAfter(delay, std::move(work));
    }
};

}  // namespace

std::shared_ptr<PerformanceViewModelScheduler> PerformanceViewModelScheduler::system() {
    return std::make_shared<SystemScheduler>();
}

}  // namespace brivane
