#include "platform/dispatch/scheduler.h"

#include <utility>

#include "platform/core/clock.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"

namespace brivane::platform {

namespace {

class DispatchScheduler final : public Scheduler {
  public:
    void onMainAfter(std::chrono::nanoseconds delay, DispatchTask task) override {
        mainQueue().asyncAfter(delay, std::move(task));
    }
    void inBackground(QualityOfService qos, DispatchTask task) override {
        globalQueue(qos).async(std::move(task));
    }
    double nowSeconds() const override {
        return std::chrono::duration<double>(monotonicNow().time_since_epoch()).count();
    }
};

}  // namespace

std::shared_ptr<Scheduler> defaultScheduler() {
    static const std::shared_ptr<Scheduler> scheduler = std::make_shared<DispatchScheduler>();
    return scheduler;
}

}  // namespace brivane::platform
