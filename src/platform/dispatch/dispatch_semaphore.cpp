/*
 * Keeps a count under a mutex: signal adds one and wakes a waiter, and wait takes one once the
 * count is above zero.
 */
#include "platform/dispatch/dispatch_semaphore.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "platform/dispatch/dispatch_types.h"

namespace brivane::platform {

struct DispatchSemaphore::State {
    std::mutex mutex;
    std::condition_variable signalled;
    long count = 0;
};

DispatchSemaphore::DispatchSemaphore(long initial) : state_(std::make_shared<State>()) {
    if (initial < 0) {
        throw std::invalid_argument("a semaphore cannot start below zero");
    }
    state_->count = initial;
}

void DispatchSemaphore::signal() const {
    std::lock_guard lock(state_->mutex);
    ++state_->count;
    state_->signalled.notify_one();
}

bool DispatchSemaphore::wait(std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // The lock is held on return, so with count 1 and two waiters, one takes it to 0 and the other
    // keeps waiting. A zero timeout still succeeds on a positive count.
    if (!detail::waitUntil(state_->signalled, lock, detail::deadlineAfter(timeout),
                           [this] { return state_->count > 0; })) {
        return false;
    }
    --state_->count;
    return true;
}

void DispatchSemaphore::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->signalled.wait(lock, [this] { return state_->count > 0; });
    --state_->count;
}

}  // namespace brivane::platform
