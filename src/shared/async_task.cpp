/*
 * Runs top-level coroutine tasks and keeps track of which one is current. spawnTask wraps the body
 * in a detached coroutine and posts its first step; each later step goes through resumeInTask, so
 * code inside can find its own task. Sleeps and waits register callbacks that bring the coroutine
 * back.
 */
#include "shared/async_task.h"

namespace brivane {

void TaskState::cancel() {
    cancelled_ = true;
    // Emptying the slot before the call means one wake runs at most once.
    if (auto wake = std::exchange(wake_, nullptr)) {
        wake();
    }
}

void TaskState::whenFinished(std::function<void()> callback) {
    if (finished_) {
        callback();
        return;
    }
    onFinished_.push_back(std::move(callback));
}

void TaskState::markFinished() {
    finished_ = true;
    wake_ = nullptr;
    // The list is taken out first, so a callback cannot disturb the loop; as the flag is already
    // set, a callback registered now runs at once.
    auto callbacks = std::exchange(onFinished_, {});
    for (auto& callback : callbacks) {
        callback();
    }
}

namespace detail {

TaskStatePtr& currentTaskSlot() {
    thread_local TaskStatePtr slot;
    return slot;
}

void resumeInTask(const TaskStatePtr& task, std::coroutine_handle<> handle) {
    // Restoring the previous task keeps the slot right when one resumption happens inside another.
    TaskStatePtr previous = std::exchange(currentTaskSlot(), task);
    handle.resume();
    currentTaskSlot() = std::move(previous);
}

}  // namespace detail

TaskStatePtr currentTask() {
    return detail::currentTaskSlot();
}

bool isCurrentTaskCancelled() {
    const TaskStatePtr& task = detail::currentTaskSlot();
    return task && task->isCancelled();
}

void throwIfCurrentTaskCancelled() {
    if (isCurrentTaskCancelled()) {
        throw CancellationError();
    }
}

namespace {

// The coroutine that owns a top-level task's body: it starts suspended, and its frame
// frees itself when the body is over.
struct Detached {
    struct promise_type {
        Detached get_return_object() {
            return Detached{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        // Starting suspended lets spawnTask post the first step, so the body never runs before its
        // task is current.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    std::coroutine_handle<promise_type> handle;
};

// The frame holds both parameters, keeping the body and state alive until the end.
Detached runDetached(Async<void> body, TaskStatePtr state) {
    try {
        co_await std::move(body);
    } catch (...) {
        // A task's own errors are its business; a stop is not a failure.
    }
    state->markFinished();
}

}  // namespace

TaskHandlePtr spawnTask(platform::Scheduler& scheduler, Async<void> body) {
    auto state = std::make_shared<TaskState>(scheduler);
    Detached detached = runDetached(std::move(body), state);
    std::coroutine_handle<> handle = detached.handle;
    scheduler.postMain([state, handle] { detail::resumeInTask(state, handle); });
    return std::make_shared<TaskHandle>(state);
}

bool SleepAwaiter::await_suspend(std::coroutine_handle<> handle) {
    task = currentTask();
    if (!task || task->isCancelled()) {
        // Returning false continues without a pause: a cancelled task then throws, while code
        // outside a task simply goes on.
        shared->interrupted = task != nullptr;
        return false;
    }
    auto state = shared;
    TaskStatePtr owner = task;
    // Wake and timer share `fired`, so whichever comes first resumes the coroutine and the other
    // does nothing.
    task->setWake([state, owner, handle] {
        if (state->fired)
            return;
        state->fired = true;
        state->interrupted = true;
        owner->scheduler().postMain([owner, handle] { detail::resumeInTask(owner, handle); });
    });
    task->scheduler().postMainAfter(duration, [state, owner, handle] {
        if (state->fired)
            return;
        state->fired = true;
        detail::resumeInTask(owner, handle);
    });
    return true;
}

void SleepAwaiter::await_resume() {
    // Drops the wake of this finished sleep, so a later cancel does not call it.
    if (task)
        task->clearWake();
    if (shared->interrupted) {
        throw CancellationError();
    }
}

void TaskFinishAwaiter::await_suspend(std::coroutine_handle<> handle) {
    TaskStatePtr waiting = currentTask();
    // Posting gives the waiter its own turn instead of running it inside the other task's
    // markFinished.
    other->whenFinished([waiting, handle] {
        waiting->scheduler().postMain([waiting, handle] { detail::resumeInTask(waiting, handle); });
    });
}

}  // namespace brivane
