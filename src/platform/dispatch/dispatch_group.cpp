/*
 * Counts members under one mutex; the leave that brings the count to zero wakes waiters and queues
 * the stored notifications. async wraps a task in an enter and a leave. A group may fill again
 * after it empties.
 */
#include "platform/dispatch/dispatch_group.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace brivane::platform {

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable emptied;
    std::size_t members = 0;
    std::vector<std::pair<DispatchQueue, DispatchTask>> notifications;
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() const {
    std::lock_guard lock(state_->mutex);
    ++state_->members;
}

void DispatchGroup::leave() const {
    std::vector<std::pair<DispatchQueue, DispatchTask>> due;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->members == 0) {
            throw std::logic_error("DispatchGroup::leave without a matching enter");
        }
        if (--state_->members > 0) {
            return;
        }
        // Swapped out under the lock, so each notification is queued once, for this emptying.
        due.swap(state_->notifications);
        state_->emptied.notify_all();
    }
    // Queued after unlocking, so no queue is called with the group's mutex held.
    for (auto& [queue, task] : due) {
        queue.async(std::move(task));
    }
}

void DispatchGroup::async(const DispatchQueue& queue, DispatchTask task) const {
    // Entered before queueing, so a wait right after async already counts this task.
    enter();
    try {
        queue.async([group = *this, task = std::move(task)] {
            struct Leave {
                const DispatchGroup& group;
                ~Leave() { group.leave(); }
            } leave{group};
            task();
        });
    } catch (...) {
        // Gives the membership back when queueing fails, or wait would never see zero.
        leave();
        throw;
    }
}

bool DispatchGroup::wait(std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return detail::waitUntil(state_->emptied, lock, detail::deadlineAfter(timeout),
                             [this] { return state_->members == 0; });
}

void DispatchGroup::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->emptied.wait(lock, [this] { return state_->members == 0; });
}

void DispatchGroup::notify(const DispatchQueue& queue, DispatchTask task) const {
    {
        // Test and append share one lock, so the last leave cannot fall between them and strand
        // the task.
        std::lock_guard lock(state_->mutex);
        if (state_->members > 0) {
            state_->notifications.emplace_back(queue, std::move(task));
            return;
        }
    }
    queue.async(std::move(task));
}

}  // namespace brivane::platform
