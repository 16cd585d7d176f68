// The cancel flag of one scan run. The side that starts a scan makes a token and
// cancels it to stop; code deep inside the scan finds the run's token through the
// worker thread's current token instead of having it passed down every call.
#pragma once

#include <memory>
#include <mutex>

namespace brivane {

class ScanCancellationToken {
  public:
    // Each scan makes a new token; held by shared pointer so every thread that
    // installed it keeps it alive.
    static std::shared_ptr<ScanCancellationToken> make();

    void cancel();
    bool isCancelled() const;

    // The token installed on the calling thread, or none.
    static std::shared_ptr<ScanCancellationToken> current();
    // Installs a token on the calling thread; none removes the entry.
    static void setCurrent(std::shared_ptr<ScanCancellationToken> token);

  private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
};

// True when the calling thread has a token and it is cancelled. There is no other
// per-task cancellation flag on this platform: the token is the only one.
bool isCurrentScanCancelled();

// Installs a run's token on the calling thread for the life of the object and then
// puts back whatever was installed before (removing the entry when there was none),
// so a pooled worker thread never carries one run's token into the next task.
class ScopedScanCancellationToken {
  public:
    explicit ScopedScanCancellationToken(std::shared_ptr<ScanCancellationToken> token);
    ~ScopedScanCancellationToken();
    ScopedScanCancellationToken(const ScopedScanCancellationToken&) = delete;
    ScopedScanCancellationToken& operator=(const ScopedScanCancellationToken&) = delete;

  private:
    std::shared_ptr<ScanCancellationToken> previous_;
};

}  // namespace brivane
