// Where the window's deferred work runs: later on the main thread, off it with the result
// back on it, or after a pause. The application's scheduler runs on the dispatch queues;
// tests give one they drive by hand.
#pragma once

#include <functional>

namespace brivane::shell {

struct ShellScheduler {
    // Runs the task on a later turn of the main queue.
    std::function<void(std::function<void()> task)> post;
    // Runs `work` off the main thread, then `done` on the main thread.
    std::function<void(std::function<void()> work, std::function<void()> done)> runDetached;
    // Runs the task on the main thread after the pause.
    std::function<void(double seconds, std::function<void()> task)> after;

    // Over the platform's main and global queues.
    static ShellScheduler dispatch();
};

}  // namespace brivane::shell
