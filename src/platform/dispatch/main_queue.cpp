#include "platform/dispatch/main_queue.h"

#include <algorithm>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sys/types.h>
#include <unistd.h>
#endif

namespace brivane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How often runUntil looks at its predicate while no task arrives: the predicate may turn
// true without anything being posted (a flag set by a worker).
constexpr auto predicatePollInterval = std::chrono::milliseconds(5);

#if !defined(__linux__)
// Static initialisation runs on the initial thread.
const std::thread::id initialThread = std::this_thread::get_id();
#endif

// The installed executor. Posting takes the lock shared, switching takes it exclusively, so no
// task can land in an executor after its pending tasks were handed over.
struct ExecutorSlot {
    std::shared_mutex mutex;
    std::shared_ptr<MainExecutor> defaultExecutor = std::make_shared<RunLoopExecutor>();
    std::shared_ptr<MainExecutor> current = defaultExecutor;
};

ExecutorSlot& slot() {
    // Never destroyed: workers may still post to the main thread during static destruction.
    static ExecutorSlot* const instance = new ExecutorSlot();
    return *instance;
}

void postToMain(DispatchTask task) {
    auto& s = slot();
    std::shared_lock lock(s.mutex);
    s.current->post(std::move(task));
}

void requireMainThread(const char* what) {
    if (!isMainThread()) {
        throw std::logic_error(std::string(what) + " must be called on the main thread");
    }
}

class MainQueue final : public detail::QueueImpl {
  public:
    MainQueue()
        : QueueImpl("com.brivane.main-thread", QueueKind::serial,
                    QualityOfService::userInteractive) {}

    void async(DispatchTask task) override { postToMain(std::move(task)); }

    void sync(const std::function<void()>& work) override {
        // The main thread runs main-queue tasks one at a time, so running inline there keeps the
        // queue's exclusivity instead of waiting for itself.
        if (isMainThread()) {
            work();
            return;
        }
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
        std::exception_ptr failure;
        postToMain([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            done = true;
            doneChanged.notify_one();
        });
        std::unique_lock lock(mutex);
        doneChanged.wait(lock, [&] { return done; });
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
};

}  // namespace

bool isMainThread() {
#if defined(__linux__)
    // The initial thread's id is the process id.
    thread_local const bool isMain = ::gettid() == ::getpid();
    return isMain;
#else
    return std::this_thread::get_id() == initialThread;
#endif
}

void RunLoopExecutor::post(DispatchTask task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_one();
}

bool RunLoopExecutor::runUntil(const std::function<bool()>& predicate,
                               std::chrono::nanoseconds timeout) {
    requireMainThread("runUntil");
    const auto deadline = detail::deadlineAfter(timeout);
    for (;;) {
        if (predicate()) {
            return true;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        DispatchTask task;
        {
            std::unique_lock lock(mutex_);
            const auto wakeAt = std::min(deadline, now + predicatePollInterval);
            if (!posted_.wait_until(lock, wakeAt, [this] { return !tasks_.empty(); })) {
                continue;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        detail::runReportingErrors("the main queue", task);
    }
}

std::vector<DispatchTask> RunLoopExecutor::takePendingTasks() {
    std::lock_guard lock(mutex_);
    std::vector<DispatchTask> pending(std::make_move_iterator(tasks_.begin()),
                                      std::make_move_iterator(tasks_.end()));
    tasks_.clear();
    return pending;
}

std::shared_ptr<MainExecutor> setMainExecutor(std::shared_ptr<MainExecutor> executor) {
    auto& s = slot();
    std::unique_lock lock(s.mutex);
    if (!executor) {
        executor = s.defaultExecutor;
    }
    auto previous = std::exchange(s.current, executor);
    if (previous != executor) {
        for (auto& task : previous->takePendingTasks()) {
            executor->post(std::move(task));
        }
    }
    return previous;
}

std::shared_ptr<MainExecutor> mainExecutor() {
    auto& s = slot();
    std::shared_lock lock(s.mutex);
    return s.current;
}

DispatchQueue mainQueue() {
    static const DispatchQueue* const queue = new DispatchQueue(std::make_shared<MainQueue>());
    return *queue;
}

bool runMainQueueUntil(const std::function<bool()>& predicate, std::chrono::nanoseconds timeout) {
    requireMainThread("runMainQueueUntil");
    return mainExecutor()->runUntil(predicate, timeout);
}

}  // namespace brivane::platform
