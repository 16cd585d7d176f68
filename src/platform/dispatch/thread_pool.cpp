#include "platform/dispatch/thread_pool.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

namespace brivane::platform::detail {

std::size_t ThreadPoolLimits::defaultCoreThreads() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

namespace {

// A pool that could never start a thread would hold its work for ever.
ThreadPoolLimits sane(ThreadPoolLimits limits) {
    limits.maximumThreads = std::max<std::size_t>(1, limits.maximumThreads);
    limits.coreThreads = std::clamp<std::size_t>(limits.coreThreads, 1, limits.maximumThreads);
    return limits;
}

}  // namespace

ThreadPool::ThreadPool(ThreadPoolLimits limits) : limits_(sane(limits)) {}

ThreadPool::~ThreadPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    workAvailable_.notify_all();
    monitorWake_.notify_all();
    threadEnded_.wait(lock, [this] { return threads_ == 0 && !monitorRunning_; });
}

ThreadPool& ThreadPool::shared() {
    // Deliberately never destroyed: joining at static destruction would hang on a blocked task
    // (or end the process when exit is called from a worker), and tasks still running then
    // may submit more work. The pool stays reachable, so the leak checker is content.
    static ThreadPool* const pool = new ThreadPool();
    return *pool;
}

void ThreadPool::submit(QualityOfService qos, DispatchTask task) {
    std::lock_guard lock(mutex_);
    queues_[static_cast<std::size_t>(qos)].push_back(std::move(task));
    ++pending_;
    if (idle_ > 0) {
        workAvailable_.notify_one();
    }
    if (pending_ > idle_) {
        if (threads_ < limits_.coreThreads) {
            spawnWorkerLocked();
        } else {
            wakeMonitorLocked();
        }
    }
}

std::size_t ThreadPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

void ThreadPool::spawnWorkerLocked() {
    ++threads_;
    try {
        std::thread([this] { workerLoop(); }).detach();
    } catch (const std::system_error&) {
        --threads_;
        // With a thread left the work still runs, later; with none it would be lost silently.
        if (threads_ == 0) {
            throw;
        }
    }
}

void ThreadPool::wakeMonitorLocked() {
    if (!monitorRunning_) {
        try {
            std::thread([this] { monitorLoop(); }).detach();
            monitorRunning_ = true;
        } catch (const std::system_error&) {
            return;  // the core threads still run everything, only without growth
        }
    }
    monitorWake_.notify_one();
}

bool ThreadPool::starvedLocked() const {
    return pending_ > 0 && idle_ == 0 && threads_ < limits_.maximumThreads;
}

void ThreadPool::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (pending_ == 0 && !stopping_) {
            ++idle_;
            const bool woken = workAvailable_.wait_for(
                lock, limits_.idleTimeout, [this] { return pending_ > 0 || stopping_; });
            --idle_;
            if (!woken && threads_ > limits_.coreThreads) {
                break;
            }
        }
        if (pending_ == 0) {
            break;  // retiring, or stopping with nothing left to run
        }
        DispatchTask task;
        for (auto& queue : queues_) {
            if (!queue.empty()) {
                task = std::move(queue.front());
                queue.pop_front();
                break;
            }
        }
        --pending_;
        ++started_;
        if (pending_ > 0) {
            if (idle_ > 0) {
                workAvailable_.notify_one();
            } else {
                wakeMonitorLocked();
            }
        }
        lock.unlock();
        runReportingErrors("the thread pool", task);
        task = nullptr;  // what it captured may submit work: release it outside the lock
        lock.lock();
    }
    --threads_;
    threadEnded_.notify_all();
}

void ThreadPool::monitorLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!starvedLocked()) {
            monitorWake_.wait(lock);
            continue;
        }
        const auto seen = started_;
        monitorWake_.wait_for(lock, limits_.stallInterval, [this] { return stopping_; });
        if (!stopping_ && starvedLocked() && started_ == seen) {
            try {
                spawnWorkerLocked();
            } catch (const std::system_error&) {
                // no thread at all: the next submit reports it
            }
        }
    }
    monitorRunning_ = false;
    threadEnded_.notify_all();
}

}  // namespace brivane::platform::detail
