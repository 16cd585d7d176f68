// The cancel flag shared by the engine and every task of one clutter run, with an
// optional second source (the Smart Care module's own cancellation).
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace brivane {

class ClutterCancellationToken {
  public:
    // Asked on the polling thread, without the lock; must be safe on any thread.
    using ExternalCheck = std::function<bool()>;

    explicit ClutterCancellationToken(ExternalCheck externalCheck = {});
    static std::shared_ptr<ClutterCancellationToken> make(ExternalCheck externalCheck = {});

    ClutterCancellationToken(const ClutterCancellationToken&) = delete;
    ClutterCancellationToken& operator=(const ClutterCancellationToken&) = delete;

    // From any thread, any number of times; a cancelled token stays cancelled.
    void cancel();
    bool isCancelled() const;
    // Throws CancellationError when isCancelled() says so.
    void throwIfCancelled() const;

  private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
    const ExternalCheck externalCheck_;
};

using ClutterCancellationTokenPtr = std::shared_ptr<ClutterCancellationToken>;

}  // namespace brivane
