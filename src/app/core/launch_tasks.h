// The three tasks every normal launch starts in the background: the interrupted junk-run
// sweep, the session-diagnostics sweep and the knowledge-base warm-up. The sweeps belong
// to the junk journal and are plugged in by it; a task not plugged in is skipped.
#pragma once

#include <functional>

#include "platform/dispatch/dispatch_queue.h"

namespace brivane {

struct LaunchTasks {
    std::function<void()> sweepInterruptedJunkRuns;
    std::function<void()> sweepTier2Diagnostics;
    std::function<void()> warmUpKnowledgeBase;
};

// Loads the knowledge base now, so the first scan does not pay for it.
void warmUpKnowledgeBase();

// Queues each task, in the order above, on `queue` (the utility pool by default) and
// returns at once; nothing waits for them or cancels them.
void startLaunchTasks(
    const LaunchTasks& tasks,
    platform::DispatchQueue queue = platform::globalQueue(platform::QualityOfService::utility));

}  // namespace brivane
