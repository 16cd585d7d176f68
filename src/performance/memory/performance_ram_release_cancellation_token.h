// The token that stops a memory release.
#pragma once

#include <mutex>

namespace brivane {

// Shared by whoever may stop a release and the release itself; once cancelled, it stays so.
class PerformanceRAMReleaseCancellationToken {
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
