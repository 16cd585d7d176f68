// A dispatch group counts work in flight so a caller can wait for all of it, with a time-out,
// or be told when it is done. A handle: copies share one group, and work that still holds a copy
// keeps it alive, so abandoning a wait after a time-out is safe.
#pragma once

#include <chrono>
#include <memory>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/dispatch_types.h"

namespace brivane::platform {

class DispatchGroup {
  public:
    DispatchGroup();

    void enter() const;
    // Throws std::logic_error when there is no matching enter.
    void leave() const;

    // Runs task on queue as a member of the group (leaves even when the task throws).
    void async(const DispatchQueue& queue, DispatchTask task) const;

    // Waits until every member has left. False when the timeout passed first.
    bool wait(std::chrono::nanoseconds timeout) const;
    void wait() const;

    // Queues task on queue once the group is empty: at once when it is empty now.
    void notify(const DispatchQueue& queue, DispatchTask task) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace brivane::platform
