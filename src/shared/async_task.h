// Main-thread tasks as C++ coroutines, so Smart Care's loops read step by step with
// their pauses and hand-offs. A task is started with spawnTask and runs on the main
// thread of its scheduler between suspension points; every resumption is posted to the
// main thread. Cancelling a task sets its flag and cuts its current sleep short; work
// handed to a background worker runs to its end regardless.
#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/dispatch/scheduler.h"
#include "scan/cancellation_error.h"

namespace brivane {

// The shared state of one top-level task.
class TaskState {
  public:
    explicit TaskState(platform::Scheduler& scheduler) : scheduler_(&scheduler) {}

    platform::Scheduler& scheduler() const { return *scheduler_; }
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }

    // Main thread only.
    void cancel();
    void setWake(std::function<void()> wake) { wake_ = std::move(wake); }
    void clearWake() { wake_ = nullptr; }
    void whenFinished(std::function<void()> callback);
    void markFinished();

  private:
    platform::Scheduler* scheduler_;
    bool cancelled_ = false;
    bool finished_ = false;
    std::function<void()> wake_;
    std::vector<std::function<void()>> onFinished_;
};

using TaskStatePtr = std::shared_ptr<TaskState>;

namespace detail {
// The task whose coroutine is running on this thread now; set around every resumption.
TaskStatePtr& currentTaskSlot();
void resumeInTask(const TaskStatePtr& task, std::coroutine_handle<> handle);
}  // namespace detail

// The running task, or none outside any task.
TaskStatePtr currentTask();
// Whether the running task was cancelled; false outside any task.
bool isCurrentTaskCancelled();
void throwIfCurrentTaskCancelled();

// A lazily started coroutine returning T; awaited by another coroutine of the same task.
template <class T>
class [[nodiscard]] Async {
  public:
    struct promise_type {
        std::variant<std::monostate, T, std::exception_ptr> result;
        std::coroutine_handle<> continuation;

        Async get_return_object() {
            return Async(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        template <class U>
        void return_value(U&& value) {
            result.template emplace<1>(std::forward<U>(value));
        }
        void unhandled_exception() { result.template emplace<2>(std::current_exception()); }
    };

    Async(Async&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Async& operator=(Async&&) = delete;
    ~Async() {
        if (handle_)
            handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        handle_.promise().continuation = parent;
        return handle_;
    }
    T await_resume() {
        auto& result = handle_.promise().result;
        if (result.index() == 2)
            std::rethrow_exception(std::get<2>(result));
        return std::move(std::get<1>(result));
    }

  private:
    explicit Async(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> handle_;
};

template <>
class [[nodiscard]] Async<void> {
  public:
    struct promise_type {
        std::exception_ptr failure;
        std::coroutine_handle<> continuation;

        Async get_return_object() {
            return Async(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { failure = std::current_exception(); }
    };

    Async(Async&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Async& operator=(Async&&) = delete;
    ~Async() {
        if (handle_)
            handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        handle_.promise().continuation = parent;
        return handle_;
    }
    void await_resume() {
        if (handle_.promise().failure)
            std::rethrow_exception(handle_.promise().failure);
    }

  private:
    friend class TaskHandle;
    explicit Async(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> handle_;
};

// A started top-level task. Dropping the handle does not stop the task.
class TaskHandle {
  public:
    explicit TaskHandle(TaskStatePtr state) : state_(std::move(state)) {}
    void cancel() const { state_->cancel(); }
    bool isCancelled() const { return state_->isCancelled(); }
    bool isFinished() const { return state_->isFinished(); }
    const TaskStatePtr& state() const { return state_; }

  private:
    TaskStatePtr state_;
};

using TaskHandlePtr = std::shared_ptr<TaskHandle>;

// Starts `body` as a new task on the scheduler's main thread, on a later turn. What it
// throws ends it quietly (a cancellation is a stop, not a failure).
TaskHandlePtr spawnTask(platform::Scheduler& scheduler, Async<void> body);

// A one-shot result that any thread may deliver once (later deliveries are dropped); the
// coroutine awaiting it resumes on the main thread.
template <class T>
class OneShot {
  public:
    // True when this delivery was the first.
    bool deliver(T value) { return settle(Outcome(std::in_place_index<1>, std::move(value))); }
    bool fail(std::exception_ptr error) {
        return settle(Outcome(std::in_place_index<2>, std::move(error)));
    }
    bool isSettled() const {
        std::lock_guard lock(mutex_);
        return outcome_.index() != 0;
    }

    struct Awaiter {
        std::shared_ptr<OneShot> box;
        bool await_ready() const { return box->isSettled(); }
        bool await_suspend(std::coroutine_handle<> handle) {
            std::lock_guard lock(box->mutex_);
            if (box->outcome_.index() != 0)
                return false;
            box->waiter_ = handle;
            box->task_ = currentTask();
            return true;
        }
        T await_resume() {
            std::lock_guard lock(box->mutex_);
            if (box->outcome_.index() == 2)
                std::rethrow_exception(std::get<2>(box->outcome_));
            return std::move(std::get<1>(box->outcome_));
        }
    };

  private:
    using Outcome = std::variant<std::monostate, T, std::exception_ptr>;

    bool settle(Outcome outcome) {
        std::coroutine_handle<> waiter;
        TaskStatePtr task;
        {
            std::lock_guard lock(mutex_);
            if (outcome_.index() != 0)
                return false;
            outcome_ = std::move(outcome);
            waiter = std::exchange(waiter_, {});
            task = std::move(task_);
        }
        if (waiter) {
            task->scheduler().postMain([task, waiter] { detail::resumeInTask(task, waiter); });
        }
        return true;
    }

    mutable std::mutex mutex_;
    Outcome outcome_;
    std::coroutine_handle<> waiter_;
    TaskStatePtr task_;
};

template <class T>
typename OneShot<T>::Awaiter awaitOneShot(std::shared_ptr<OneShot<T>> box) {
    return typename OneShot<T>::Awaiter{std::move(box)};
}

// A pause of the running task. A cancellation (before or during it) ends it at once with
// CancellationError.
struct SleepAwaiter {
    std::chrono::nanoseconds duration;
    struct Shared {
        bool fired = false;
        bool interrupted = false;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    TaskStatePtr task;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle);
    void await_resume();
};

inline SleepAwaiter sleepFor(std::chrono::nanoseconds duration) {
    SleepAwaiter awaiter;
    awaiter.duration = duration;
    return awaiter;
}

// Runs `work` on a background worker; awaiting the result resumes the task on the main
// thread with its value or its error. The work does not learn about the task's
// cancellation. A plain function, so the work is handed over before any suspension.
template <class Work>
auto onBackground(platform::QualityOfService qos, Work work) {
    using R = decltype(work());
    using Value = std::conditional_t<std::is_void_v<R>, bool, R>;
    auto box = std::make_shared<OneShot<Value>>();
    auto shared = std::make_shared<Work>(std::move(work));
    currentTask()->scheduler().postBackground(qos, [box, shared] {
        try {
            if constexpr (std::is_void_v<R>) {
                (*shared)();
                box->deliver(true);
            } else {
                box->deliver((*shared)());
            }
        } catch (...) {
            box->fail(std::current_exception());
        }
    });
    return awaitOneShot(std::move(box));
}

// Waits until another task has finished.
struct TaskFinishAwaiter {
    TaskStatePtr other;
    bool await_ready() const noexcept { return !other || other->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}
};

inline TaskFinishAwaiter waitForTask(const TaskHandlePtr& handle) {
    return TaskFinishAwaiter{handle ? handle->state() : nullptr};
}

}  // namespace brivane
