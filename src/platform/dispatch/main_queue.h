// The main thread and its queue. Work for the main thread goes through a pluggable executor:
// by default our own run loop, run by whoever calls runMainQueueUntil on the main thread (tests
// and headless runs); in the application, the Qt event loop (platform/qt/qt_main_executor.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/dispatch_types.h"

namespace brivane::platform {

// True on the process's initial thread. Needs no Qt object and no set-up.
bool isMainThread();

class MainExecutor {
  public:
    virtual ~MainExecutor() = default;
    // Queues a task for the main thread; callable from any thread. Tasks from one thread run
    // in the order they were posted.
    virtual void post(DispatchTask task) = 0;
    // On the main thread: runs the loop until predicate() holds or the timeout passes, and
    // returns whether it held. The predicate is checked on the main thread.
    virtual bool runUntil(const std::function<bool()>& predicate,
                          std::chrono::nanoseconds timeout) = 0;
    // Hands over the tasks not yet run, when another executor takes over.
    virtual std::vector<DispatchTask> takePendingTasks() { return {}; }
};

// Our own run loop: tasks wait in a list until the main thread runs them in runUntil.
class RunLoopExecutor final : public MainExecutor {
  public:
    void post(DispatchTask task) override;
    bool runUntil(const std::function<bool()>& predicate,
                  std::chrono::nanoseconds timeout) override;
    std::vector<DispatchTask> takePendingTasks() override;

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<DispatchTask> tasks_;
};

// Installs the main thread's executor and returns the one it replaces; tasks still waiting in
// the old one move to the new one, in order. Null puts back the default run loop.
std::shared_ptr<MainExecutor> setMainExecutor(std::shared_ptr<MainExecutor> executor);
std::shared_ptr<MainExecutor> mainExecutor();

// The serial queue of the main thread, over the installed executor.
DispatchQueue mainQueue();

// Runs the installed executor's loop; see MainExecutor::runUntil. Throws std::logic_error off
// the main thread.
bool runMainQueueUntil(const std::function<bool()>& predicate, std::chrono::nanoseconds timeout);

}  // namespace brivane::platform
