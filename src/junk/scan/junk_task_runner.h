// Runs the junk scan tasks, at most eight at a time, each on a worker thread that holds
// the scan's cancellation token for as long as the task runs, and gathers what they find
// after the scan predicates.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/fs/folder_walk_result.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_read_record.h"
#include "scan/scan_task.h"

namespace brivane {

namespace platform {
class OperationQueue;
}

inline constexpr int kMaxConcurrentJunkTasks = 8;

// Every finished task's items, each task's in its own order, tasks in the order they
// finished. A cancelled token (or a task that cancels itself) stops the tasks not yet
// started; a task that finishes after the token was cancelled adds nothing; a task that
// fails adds nothing and the run goes on. A task that ran short of descriptors while the
// others held theirs runs once more after them, alone, and only that run's items count.
// `read`, when given, receives what the tasks could not read, as one walk result. Blocks
// the calling thread until every task has ended or been dropped.
std::vector<ScanItem> runTasksConcurrently(const std::vector<std::shared_ptr<ScanTask>>& tasks,
                                           const ScanPredicates& predicates,
                                           const std::shared_ptr<ScanCancellationToken>& token,
                                           const ScanProgress& progress,
                                           int maxConcurrentTasks = kMaxConcurrentJunkTasks,
                                           platform::FolderTreeWalkResult* read = nullptr);

// What runs one task: the token installed on the thread (and the previous one put back),
// a record of what it could not read installed too, the task skipped when the scan is
// already cancelled, its items appended under the lock and its record added to `read`.
// With `retry`, a task that ran short of descriptors is put there instead, its items and
// record set aside. A task that cancels itself cancels the queue's waiting operations,
// when there is a queue.
void runTaskOperation(ScanTask& task, const ScanPredicates& predicates,
                      const std::shared_ptr<ScanCancellationToken>& token,
                      const ScanProgress& progress, std::mutex& lock,
                      std::vector<ScanItem>& aggregate, platform::OperationQueue* queue,
                      ScanReadRecord* read = nullptr, std::vector<ScanTask*>* retry = nullptr);

// The progress a task reports, passed on while the token is not cancelled.
ScanProgress forwardTaskProgress(std::shared_ptr<ScanCancellationToken> token,
                                 ScanProgress progress);

}  // namespace brivane
