// Shared by the performance view model and one running batch: the view model cancels,
// the batch reads it before each task. Once cancelled, it stays cancelled.
#pragma once

#include <mutex>

namespace brivane {

class PerformanceBatchCancellationToken {
  public:
    void cancel() {
        std::lock_guard guard(lock_);
        cancelled_ = true;
    }
    bool isCancelled() const {
        std::lock_guard guard(lock_);
        return cancelled_;
    }

  private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
};

}  // namespace brivane
