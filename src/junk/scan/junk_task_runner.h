// Runs the junk scan tasks, at most eight at a time, each on a worker thread that holds
// the scan's cancellation token for as long as the task runs, and gathers what they find
// after the scan predicates.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "scan/scan_cancellation_token.h"
#include "scan/scan_task.h"

namespace brivane {

namespace platform {
class OperationQueue;
}

inline constexpr int kMaxConcurrentJunkTasks = 8;

// Every finished task's items, each task's in its own order, tasks in the order they
// finished. A cancelled token (or a task that cancels itself) stops the tasks not yet
// started; a task that finishes after the token was cancelled adds nothing; a task that
// fails adds nothing and the run goes on. Blocks the calling thread until every task
// has ended or been dropped.
std::vector<ScanItem> runTasksConcurrently(const std::vector<std::shared_ptr<ScanTask>>& tasks,
                                           const ScanPredicates& predicates,
                                           const std::shared_ptr<ScanCancellationToken>& token,
                                           const ScanProgress& progress,
                                           int maxConcurrentTasks = kMaxConcurrentJunkTasks);

// What runs one task: the token installed on the thread (and the previous one put back),
// the task skipped when the scan is already cancelled, its items appended under the lock.
// A task that cancels itself cancels the queue's waiting operations, when there is a queue.
void runTaskOperation(ScanTask& task, const ScanPredicates& predicates,
                      const std::shared_ptr<ScanCancellationToken>& token,
                      const ScanProgress& progress, std::mutex& lock,
                      std::vector<ScanItem>& aggregate, platform::OperationQueue* queue);

// The progress a task reports, passed on while the token is not cancelled.
ScanProgress forwardTaskProgress(std::shared_ptr<ScanCancellationToken> token,
                                 ScanProgress progress);

}  // namespace brivane
