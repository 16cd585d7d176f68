// A counting semaphore with timed waits, for handing a result from a callback to a waiting
// caller. A handle: copies share one count, so a late signal after a timed-out wait is safe.
#pragma once

#include <chrono>
#include <memory>

namespace brivane::platform {

class DispatchSemaphore {
  public:
    // Throws std::invalid_argument for a negative count.
    explicit DispatchSemaphore(long initial = 0);

    void signal() const;
    // Takes one from the count, waiting for it up to the timeout. False when it timed out.
    bool wait(std::chrono::nanoseconds timeout) const;
    void wait() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace brivane::platform
