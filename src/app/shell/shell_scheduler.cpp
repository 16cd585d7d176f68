/*
 * Builds a scheduler from three closures over the platform's queues; they capture nothing, so
 * copies of it act alike.
 */
#include "app/shell/shell_scheduler.h"

#include <chrono>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"

namespace brivane::shell {

ShellScheduler ShellScheduler::dispatch() {
    ShellScheduler scheduler;
    scheduler.post = [](std::function<void()> task) {
        platform::mainQueue().async(std::move(task));
    };
    scheduler.runDetached = [](std::function<void()> work, std::function<void()> done) {
        platform::globalQueue(platform::QualityOfService::userInitiated)
            .async([work = std::move(work), done = std::move(done)]() mutable {
                // done is queued once work has returned, so it can use what work produced. The
                // closure is mutable so that done is moved out of it; a const capture would be
                // copied.
                work();
                platform::mainQueue().async(std::move(done));
            });
    };
    scheduler.after = [](double seconds, std::function<void()> task) {
        // The cast drops any fraction of a nanosecond: 0.25 s becomes 250,000,000 ns.
        platform::mainQueue().asyncAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::duration<double>(seconds)),
                                         std::move(task));
    };
    return scheduler;
}

}  // namespace brivane::shell
