// An operation queue: runs added operations in order of addition, at most
// maxConcurrentOperationCount at a time, on worker threads of its own that it starts as work
// needs them and ends when it runs out.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/dispatch/dispatch_types.h"

namespace brivane::platform {

class OperationQueue {
  public:
    // A negative count leaves the limit to the queue: one operation per processor.
    static constexpr int defaultMaxConcurrentOperationCount = -1;

    explicit OperationQueue(std::string name = {},
                            int maxConcurrentOperationCount = defaultMaxConcurrentOperationCount);
    // Operations already added still run; the workers keep what they need alive.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const;

    int maxConcurrentOperationCount() const;
    // Lowering the limit does not stop running operations; no new one starts until fewer run.
    // Zero holds every operation until the limit is raised.
    void setMaxConcurrentOperationCount(int count);

    void addOperation(DispatchTask operation);

    // Blocks until no operation is waiting or running. Called from one of this queue's own
    // operations it would wait for itself.
    void waitUntilAllOperationsAreFinished();

    // Drops the operations that have not started; running ones finish (they watch a
    // cancellation token of their own when they should stop early).
    void cancelAllOperations();

    // Operations waiting or running.
    std::size_t operationCount() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace brivane::platform
