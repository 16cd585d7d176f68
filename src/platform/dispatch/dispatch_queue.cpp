#include "platform/dispatch/dispatch_queue.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/thread_pool.h"

namespace brivane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The serial queues the current thread holds (draining one, or inside its sync), to refuse a
// sync that would wait for itself.
thread_local std::vector<const void*> heldSerialQueues;

class HoldGuard {
  public:
    explicit HoldGuard(const void* queue) { heldSerialQueues.push_back(queue); }
    ~HoldGuard() { heldSerialQueues.pop_back(); }
    HoldGuard(const HoldGuard&) = delete;
    HoldGuard& operator=(const HoldGuard&) = delete;
};

class ConcurrentQueue final : public detail::QueueImpl,
                              public std::enable_shared_from_this<ConcurrentQueue> {
  public:
    using QueueImpl::QueueImpl;

    void async(DispatchTask task) override {
        detail::ThreadPool::shared().submit(qos(),
                                            [self = shared_from_this(), task = std::move(task)] {
                                                detail::runReportingErrors(self->label(), task);
                                            });
    }

    void sync(const std::function<void()>& work) override { work(); }
};

// Tasks run one at a time in submission order. The queue is "owned" while a drain job on the
// pool, or a sync caller, is running its tasks; ownership passes from a drain to a sync caller
// when the caller's turn comes, so a sync never ties up a pool thread while it waits.
class SerialQueue final : public detail::QueueImpl,
                          public std::enable_shared_from_this<SerialQueue> {
  public:
    using QueueImpl::QueueImpl;

    void async(DispatchTask task) override {
        std::unique_lock lock(mutex_);
        items_.push_back(Item{std::move(task), nullptr});
        if (!owned_) {
            owned_ = true;
            lock.unlock();
            scheduleDrain();
        }
    }

    void sync(const std::function<void()>& work) override {
        if (std::find(heldSerialQueues.begin(), heldSerialQueues.end(), this) !=
            heldSerialQueues.end()) {
            throw std::logic_error("sync onto the serial queue " + label() +
                                   " from its own task would deadlock");
        }
        {
            std::unique_lock lock(mutex_);
            if (!owned_) {
                owned_ = true;
            } else {
                Waiter waiter;
                items_.push_back(Item{nullptr, &waiter});
                waiter.turn.wait(lock, [&waiter] { return waiter.granted; });
            }
        }
        struct Release {
            SerialQueue* queue;
            ~Release() { queue->release(); }
        } release{this};
        HoldGuard hold(this);
        work();
    }

  private:
    struct Waiter {
        std::condition_variable turn;
        bool granted = false;
    };
    struct Item {
        DispatchTask task;
        Waiter* waiter = nullptr;  // a sync caller waiting for its turn, on its own stack
    };

    // A drain gives its thread back to the pool after this many tasks, so one busy serial queue
    // cannot keep higher-priority work waiting.
    static constexpr int tasksPerDrain = 32;

    void scheduleDrain() {
        detail::ThreadPool::shared().submit(qos(), [self = shared_from_this()] { self->drain(); });
    }

    void drain() {
        HoldGuard hold(this);
        for (int ran = 0;; ++ran) {
            Item item;
            {
                std::lock_guard lock(mutex_);
                if (items_.empty()) {
                    owned_ = false;
                    return;
                }
                if (ran == tasksPerDrain) {
                    break;
                }
                item = std::move(items_.front());
                items_.pop_front();
                if (item.waiter != nullptr) {
                    item.waiter->granted = true;
                    item.waiter->turn.notify_one();
                    return;  // the sync caller owns the queue now
                }
            }
            detail::runReportingErrors(label(), item.task);
        }
        scheduleDrain();
    }

    // The end of a sync: hand the queue on to whatever was queued meanwhile.
    void release() {
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) {
                owned_ = false;
                return;
            }
        }
        scheduleDrain();
    }

    std::mutex mutex_;
    std::deque<Item> items_;
    bool owned_ = false;
};

// One thread holds the delayed tasks and queues each when its time comes. Never destroyed,
// like the pool: delayed work may still be pending at exit.
class DelayedSubmitter {
  public:
    static DelayedSubmitter& shared() {
        static DelayedSubmitter* const submitter = new DelayedSubmitter();
        return *submitter;
    }

    void schedule(Clock::time_point when, std::shared_ptr<detail::QueueImpl> queue,
                  DispatchTask task) {
        std::lock_guard lock(mutex_);
        if (!started_) {
            std::thread([this] { run(); }).detach();
            started_ = true;
        }
        const bool earliest = entries_.empty() || when < entries_.begin()->first;
        entries_.emplace(when, Entry{std::move(queue), std::move(task)});
        if (earliest) {
            changed_.notify_one();
        }
    }

  private:
    struct Entry {
        std::shared_ptr<detail::QueueImpl> queue;
        DispatchTask task;
    };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (entries_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const auto first = entries_.begin();
            if (Clock::now() < first->first) {
                changed_.wait_until(lock, first->first);
                continue;
            }
            Entry entry = std::move(first->second);
            entries_.erase(first);
            lock.unlock();
            detail::runReportingErrors(entry.queue->label(),
                                       [&entry] { entry.queue->async(std::move(entry.task)); });
            entry = Entry{};
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Clock::time_point, Entry> entries_;  // equal times keep submission order
    bool started_ = false;
};

std::shared_ptr<detail::QueueImpl> makeQueue(std::string label, QueueKind kind,
                                             QualityOfService qos) {
    if (kind == QueueKind::serial) {
        return std::make_shared<SerialQueue>(std::move(label), kind, qos);
    }
    return std::make_shared<ConcurrentQueue>(std::move(label), kind, qos);
}

}  // namespace

DispatchQueue::DispatchQueue(std::string label, QueueKind kind, QualityOfService qos)
    : impl_(makeQueue(std::move(label), kind, qos)) {}

void DispatchQueue::async(DispatchTask task) const {
    impl_->async(std::move(task));
}

void DispatchQueue::asyncAfter(std::chrono::nanoseconds delay, DispatchTask task) const {
    if (delay <= delay.zero()) {
        impl_->async(std::move(task));
        return;
    }
    DelayedSubmitter::shared().schedule(detail::deadlineAfter(delay), impl_, std::move(task));
}

DispatchQueue globalQueue(QualityOfService qos) {
    static const std::array<DispatchQueue, 5>* const queues = new std::array<DispatchQueue, 5>{
        DispatchQueue("com.brivane.global.userInteractive", QueueKind::concurrent,
                      QualityOfService::userInteractive),
        DispatchQueue("com.brivane.global.userInitiated", QueueKind::concurrent,
                      QualityOfService::userInitiated),
        DispatchQueue("com.brivane.global.default", QueueKind::concurrent,
                      QualityOfService::standard),
        DispatchQueue("com.brivane.global.utility", QueueKind::concurrent,
                      QualityOfService::utility),
        DispatchQueue("com.brivane.global.background", QueueKind::concurrent,
                      QualityOfService::background),
    };
    return (*queues)[static_cast<std::size_t>(qos)];
}

}  // namespace brivane::platform
