/*
 * Offers two ways to run posted tasks: one forwards them to the main and global queues, the other
 * stores them until a caller drives it. In the virtual one, immediate work goes to ready_, delayed
 * work to timers_, and background work to held_ while holding is on. One mutex guards these lists
 * and the clock, and it is released before a task runs, so tasks may post more work.
 */
#include "platform/dispatch/scheduler.h"

#include <algorithm>
#include <utility>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"

namespace brivane::platform {
namespace {

class LiveScheduler final : public Scheduler {
  public:
    MonotonicTime now() const override { return monotonicNow(); }
    void postMain(DispatchTask task) override { mainQueue().async(std::move(task)); }
    void postMainAfter(std::chrono::nanoseconds delay, DispatchTask task) override {
        mainQueue().asyncAfter(delay, std::move(task));
    }
    void postBackground(QualityOfService qos, DispatchTask task) override {
        globalQueue(qos).async(std::move(task));
    }
    void postBackgroundAfter(QualityOfService qos, std::chrono::nanoseconds delay,
                             DispatchTask task) override {
        globalQueue(qos).asyncAfter(delay, std::move(task));
    }
};

}  // namespace

Scheduler& Scheduler::live() {
    // Never deleted, so tasks still running during process exit can use it.
    static LiveScheduler* const instance = new LiveScheduler();
    return *instance;
}

std::shared_ptr<Scheduler> defaultScheduler() {
    // The live scheduler lives as long as the process; the handle owns nothing.
    return std::shared_ptr<Scheduler>(&Scheduler::live(), [](Scheduler*) {});
}

VirtualScheduler::VirtualScheduler(MonotonicTime start) : now_(start) {}

MonotonicTime VirtualScheduler::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualScheduler::postMain(DispatchTask task) {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(task));
}

void VirtualScheduler::postMainAfter(std::chrono::nanoseconds delay, DispatchTask task) {
    std::lock_guard lock(mutex_);
    // A negative delay counts as zero, so the timer is due at once, not in the past. The growing
    // sequence number orders timers due at the same time.
    timers_.push_back(Timer{now_ + std::max(delay, std::chrono::nanoseconds::zero()), ++sequence_,
                            false, std::move(task)});
}

void VirtualScheduler::postBackground(QualityOfService, DispatchTask task) {
    std::lock_guard lock(mutex_);
    if (backgroundHeld_) {
        held_.push_back(std::move(task));
    } else {
        ready_.push_back(std::move(task));
    }
}

void VirtualScheduler::postBackgroundAfter(QualityOfService, std::chrono::nanoseconds delay,
                                           DispatchTask task) {
    std::lock_guard lock(mutex_);
    timers_.push_back(Timer{now_ + std::max(delay, std::chrono::nanoseconds::zero()), ++sequence_,
                            true, std::move(task)});
}

bool VirtualScheduler::runOneReady() {
    // Declared outside the locked block so the task is run and destroyed with the mutex free; the
    // mutex is not recursive.
    DispatchTask task;
    {
        std::lock_guard lock(mutex_);
        if (ready_.empty()) {
            return false;
        }
        task = std::move(ready_.front());
        ready_.pop_front();
    }
    detail::runReportingErrors("the virtual scheduler", task);
    return true;
}

std::size_t VirtualScheduler::runUntilIdle() {
    std::size_t ran = 0;
    // Tasks posted by the tasks run here are run and counted too, so one that keeps reposting
    // itself would keep this loop from ending.
    while (runOneReady()) {
        ++ran;
    }
    return ran;
}

void VirtualScheduler::advance(std::chrono::nanoseconds by) {
    MonotonicTime target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + by;
    }
    runUntilIdle();
    // The earliest timer is looked up afresh each round because tasks can add timers. Advancing by
    // 10 s with a timer due at 3 s whose task posts another 4 s later fires them at 3 s and 7 s,
    // then leaves the clock at 10 s.
    for (;;) {
        Timer timer;
        {
            std::lock_guard lock(mutex_);
            auto next = std::min_element(
                timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                    return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
                });
            if (next == timers_.end() || next->due > target) {
                now_ = target;
                break;
            }
            timer = std::move(*next);
            timers_.erase(next);
            now_ = std::max(now_, timer.due);
        }
        detail::runReportingErrors("the virtual scheduler", timer.task);
        runUntilIdle();
    }
    runUntilIdle();
}

bool VirtualScheduler::advanceUntil(const std::function<bool()>& done,
                                    std::chrono::nanoseconds limit) {
    const MonotonicTime end = now() + limit;
    runUntilIdle();
    // The check comes before the time test, so a condition met exactly at the limit still counts.
    while (!done()) {
        MonotonicTime next;
        {
            std::lock_guard lock(mutex_);
            if (now_ >= end) {
                return false;
            }
            // With timers at 2 s and 5 s and a limit of 4 s, the clock stops at 2 s, then 4 s, and
            // the second timer stays pending.
            next = end;
            for (const Timer& timer : timers_) {
                next = std::min(next, timer.due);
            }
            next = std::max(next, now_);
        }
        advance(next - now());
    }
    return true;
}

void VirtualScheduler::setBackgroundHeld(bool held) {
    std::lock_guard lock(mutex_);
    // Steers later posts only: jobs already in held_ stay there until run one by one.
    backgroundHeld_ = held;
}

std::size_t VirtualScheduler::heldBackgroundCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

bool VirtualScheduler::runOneHeldBackground() {
    DispatchTask task;
    {
        std::lock_guard lock(mutex_);
        if (held_.empty()) {
            return false;
        }
        task = std::move(held_.front());
        held_.pop_front();
    }
    detail::runReportingErrors("the virtual scheduler", task);
    runUntilIdle();
    return true;
}

bool VirtualScheduler::runNewestHeldBackground() {
    DispatchTask task;
    {
        std::lock_guard lock(mutex_);
        if (held_.empty()) {
            return false;
        }
        // Taking from the back lets a later job finish before an earlier one.
        task = std::move(held_.back());
        held_.pop_back();
    }
    detail::runReportingErrors("the virtual scheduler", task);
    runUntilIdle();
    return true;
}

std::size_t VirtualScheduler::pendingTimerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

}  // namespace brivane::platform
