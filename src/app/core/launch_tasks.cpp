/*
 * Queues the plugged-in tasks as separate blocks; the warm-up consists of asking for the knowledge
 * base's shared instance and dropping the result.
 */
#include "app/core/launch_tasks.h"

#include "scan/knowledge_base.h"

namespace brivane {

void warmUpKnowledgeBase() {
    (void)KnowledgeBase::shared();
}

void startLaunchTasks(const LaunchTasks& tasks, platform::DispatchQueue queue) {
    for (const auto* task : {&tasks.sweepInterruptedJunkRuns, &tasks.sweepTier2Diagnostics,
                             &tasks.warmUpKnowledgeBase}) {
        if (*task) {
            queue.async(*task);
        }
    }
}

}  // namespace brivane
