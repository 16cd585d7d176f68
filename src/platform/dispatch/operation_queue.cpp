/*
 * Runs queued operations on detached threads that share one reference-counted State, so workers
 * can outlive the queue object. Adding an operation or changing the limit starts workers under
 * State's mutex; each then takes operations from the front of pending until none is left or the
 * workers outnumber the limit. Operations run with the mutex released, so they may call back into
 * the queue.
 */
#include "platform/dispatch/operation_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace brivane::platform {

struct OperationQueue::State : std::enable_shared_from_this<State> {
    std::string name;
    mutable std::mutex mutex;
    std::condition_variable finished;
    std::deque<DispatchTask> pending;
    int maxConcurrent = defaultMaxConcurrentOperationCount;
    std::size_t workers = 0;    // threads started and not yet ended
    std::size_t executing = 0;  // operations running now; never above the limit when added

    std::size_t limitLocked() const {
        if (maxConcurrent < 0) {
            // hardware_concurrency may return 0 when the count is unknown, hence the floor of 2.
            return std::max<std::size_t>(2, std::thread::hardware_concurrency());
        }
        return static_cast<std::size_t>(maxConcurrent);
    }

    bool idleLocked() const { return pending.empty() && executing == 0; }

    // Starts workers while the limit allows and there is work no worker will take.
    void startWorkersLocked() {
        // With 1 worker executing and 1 operation added, 1 < 1 + 1 starts a second worker if the
        // limit allows; until that one takes its operation, 2 < 1 + 1 fails and no third starts.
        while (workers < limitLocked() && workers < executing + pending.size()) {
            ++workers;
            try {
                std::thread([self = shared_from_this()] { self->work(); }).detach();
            } catch (const std::system_error&) {
                --workers;
                if (workers == 0) {
                    throw;  // nothing would ever run the operation
                }
                return;
            }
        }
    }

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            // After the limit drops from 4 to 2, the first two of four workers to return here
            // leave (4 > 2, 3 > 2).
            if (pending.empty() || workers > limitLocked()) {
                --workers;
                return;
            }
            DispatchTask operation = std::move(pending.front());
            pending.pop_front();
            ++executing;
            lock.unlock();
            detail::runReportingErrors(name.empty() ? "an operation queue" : name, operation);
            // Destroyed before relocking because captured values may call the queue, and while
            // executing still counts it, so waiters do not return earlier.
            operation = nullptr;
            lock.lock();
            --executing;
            if (idleLocked()) {
                finished.notify_all();
            }
        }
    }
};

OperationQueue::OperationQueue(std::string name, int maxConcurrentOperationCount)
    : state_(std::make_shared<State>()) {
    state_->name = std::move(name);
    state_->maxConcurrent = maxConcurrentOperationCount;
}

OperationQueue::~OperationQueue() = default;

const std::string& OperationQueue::name() const {
    return state_->name;
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    std::lock_guard lock(state_->mutex);
    state_->maxConcurrent = count;
    state_->startWorkersLocked();
}

void OperationQueue::addOperation(DispatchTask operation) {
    std::lock_guard lock(state_->mutex);
    state_->pending.push_back(std::move(operation));
    state_->startWorkersLocked();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(state_->mutex);
    state_->finished.wait(lock, [this] { return state_->idleLocked(); });
}

void OperationQueue::cancelAllOperations() {
    std::deque<DispatchTask> dropped;
    {
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->pending);
        // With nothing executing, no worker would reach its own notify, so waiters are woken here.
        if (state_->idleLocked()) {
            state_->finished.notify_all();
        }
    }
    // Destroyed here, outside the lock: what they captured may touch the queue.
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->pending.size() + state_->executing;
}

}  // namespace brivane::platform
