// The worker threads behind the global and labelled queues: one process-wide pool, started
// lazily, that grows past its core size only when waiting work has stalled (a task blocks)
// and never past its cap.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/dispatch/dispatch_types.h"

namespace brivane::platform::detail {

struct ThreadPoolLimits {
    // Threads started as soon as waiting work needs them.
    std::size_t coreThreads = defaultCoreThreads();
    // The pool never runs more threads than this.
    std::size_t maximumThreads = 64;
    // Work waiting, no thread idle and no task started for this long: add one thread.
    std::chrono::milliseconds stallInterval{50};
    // Threads beyond the core size end after idling this long.
    std::chrono::milliseconds idleTimeout{10'000};

    static std::size_t defaultCoreThreads();
};

class ThreadPool {
  public:
    explicit ThreadPool(ThreadPoolLimits limits = {});
    // Runs what is still queued, then waits for every thread to end. The shared pool is never
    // destroyed: work may still be running, or blocked, when the process exits.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    static ThreadPool& shared();

    void submit(QualityOfService qos, DispatchTask task);

    std::size_t threadCount() const;

  private:
    void workerLoop();
    void monitorLoop();
    void spawnWorkerLocked();
    void wakeMonitorLocked();
    bool starvedLocked() const;

    const ThreadPoolLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable monitorWake_;
    std::condition_variable threadEnded_;
    std::array<std::deque<DispatchTask>, 5> queues_;  // by QualityOfService
    std::size_t pending_ = 0;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    std::uint64_t started_ = 0;  // tasks taken so far, to see a stall
    bool monitorRunning_ = false;
    bool stopping_ = false;
};

}  // namespace brivane::platform::detail
