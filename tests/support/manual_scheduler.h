// A scheduler on a virtual clock for view-model tests: main-thread work runs when the
// test advances the clock, background work when the test lets it (or at once, on the
// test's thread, with runBackgroundInline). Work may be posted from any thread, as to the
// live scheduler (an operation queue's job hands its result back); the running belongs
// to the test's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "platform/dispatch/scheduler.h"

namespace brivane::testing {

class ManualScheduler final : public platform::Scheduler {
  public:
    platform::MonotonicTime now() const override {
        std::lock_guard lock(mutex_);
        return platform::MonotonicTime{} + now_;
    }
    void postMain(platform::DispatchTask task) override {
        postMainAfter(std::chrono::nanoseconds::zero(), std::move(task));
    }
    void postMainAfter(std::chrono::nanoseconds delay, platform::DispatchTask task) override {
        if (delay < std::chrono::nanoseconds::zero())
            delay = std::chrono::nanoseconds::zero();
        std::lock_guard lock(mutex_);
        main_.emplace(Key{now_ + delay, next_++}, std::move(task));
    }
    void postBackground(platform::QualityOfService, platform::DispatchTask task) override {
        if (runBackgroundInline) {
            task();
            return;
        }
        std::lock_guard lock(mutex_);
        background_.push_back(std::move(task));
    }
    // Becomes background work when its time comes on the virtual clock.
    void postBackgroundAfter(platform::QualityOfService qos, std::chrono::nanoseconds delay,
                             platform::DispatchTask task) override {
        postMainAfter(delay, [this, qos, task = std::move(task)]() mutable {
            postBackground(qos, std::move(task));
        });
    }

    // Runs every main task due by now + `by`, in due order, moving the clock to each.
    void advance(std::chrono::nanoseconds by) {
        std::unique_lock lock(mutex_);
        const auto end = now_ + by;
        while (!main_.empty() && main_.begin()->first.due <= end) {
            auto node = main_.extract(main_.begin());
            now_ = node.key().due;
            lock.unlock();  // the task may post more
            node.mapped()();
            lock.lock();
        }
        now_ = end;
    }
    void advanceSeconds(double seconds) {
        advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(seconds)));
    }
    // The main tasks due now (and those they post for now).
    void runDue() { advance(std::chrono::nanoseconds::zero()); }
    // Runs the oldest background task; false when there is none.
    bool runOneBackground() {
        std::unique_lock lock(mutex_);
        if (background_.empty())
            return false;
        auto task = std::move(background_.front());
        background_.pop_front();
        lock.unlock();
        task();
        return true;
    }
    // Background and due main work until neither has anything left.
    void drain() {
        do {
            while (runOneBackground()) {
            }
            runDue();
        } while (pendingBackground() != 0);
    }

    std::size_t pendingBackground() const {
        std::lock_guard lock(mutex_);
        return background_.size();
    }
    std::size_t pendingMain() const {
        std::lock_guard lock(mutex_);
        return main_.size();
    }

    bool runBackgroundInline = false;

  private:
    struct Key {
        std::chrono::nanoseconds due;
        std::uint64_t sequence;
        bool operator<(const Key& other) const {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };
    mutable std::mutex mutex_;
    std::chrono::nanoseconds now_{0};
    std::uint64_t next_ = 0;
    std::map<Key, platform::DispatchTask> main_;
    std::deque<platform::DispatchTask> background_;
};

}  // namespace brivane::testing
