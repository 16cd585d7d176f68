#include "junk/scan/junk_task_runner.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/core/trace.h"
#include "platform/dispatch/operation_queue.h"
#include "scan/cancellation_error.h"
#include "scan/folder_measurement_memo.h"

namespace brivane {

ScanProgress forwardTaskProgress(std::shared_ptr<ScanCancellationToken> token,
                                 ScanProgress progress) {
    return [token = std::move(token), progress = std::move(progress)](const std::string& path) {
        if (token->isCancelled() || !progress)
            return;
        progress(path);
    };
}

void runTaskOperation(ScanTask& task, const ScanPredicates& predicates,
                      const std::shared_ptr<ScanCancellationToken>& token,
                      const ScanProgress& progress, std::mutex& lock,
                      std::vector<ScanItem>& aggregate, platform::OperationQueue* queue,
                      ScanReadRecord* read, std::vector<ScanTask*>* retry) {
    const ScopedScanCancellationToken installed(token);
    if (token->isCancelled())
        return;
    const auto own = std::make_shared<ScanReadRecord>();
    const ScopedScanReadRecord recording(own);
    bool cancelled = false;
    try {
        std::vector<ScanItem> items =
            task.scanApplyingPredicates(forwardTaskProgress(token, progress), predicates);
        if (token->isCancelled()) {
            cancelled = true;
        } else if (retry != nullptr && own->result().shortOfDescriptors()) {
            std::lock_guard guard(lock);
            retry->push_back(&task);
        } else {
            if (read != nullptr)
                read->add(*own);
            std::lock_guard guard(lock);
            if (aggregate.empty()) {
                aggregate = std::move(items);
            } else {
                // Grown geometrically, as one item at a time would, but in one step.
                const std::size_t needed = aggregate.size() + items.size();
                if (needed > aggregate.capacity())
                    aggregate.reserve(std::max(needed, 2 * aggregate.capacity()));
                std::move(items.begin(), items.end(), std::back_inserter(aggregate));
            }
        }
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (...) {
        // A failed task adds nothing; the scan goes on without it.
    }
    if (cancelled && queue != nullptr)
        queue->cancelAllOperations();
}

std::vector<ScanItem> runTasksConcurrently(const std::vector<std::shared_ptr<ScanTask>>& tasks,
                                           const ScanPredicates& predicates,
                                           const std::shared_ptr<ScanCancellationToken>& token,
                                           const ScanProgress& progress, int maxConcurrentTasks,
                                           platform::FolderTreeWalkResult* read) {
    std::mutex lock;
    std::vector<ScanItem> aggregate;
    ScanReadRecord scanRead;
    std::vector<ScanTask*> retry;
    platform::OperationQueue queue("com.brivane.junkScan.concurrent", maxConcurrentTasks);
    // One scan's tasks share what they measured, so overlapping folders are walked once;
    // the next scan starts with nothing known.
    const auto measured = std::make_shared<FolderMeasurementMemo>();
    // Every operation ends before this function returns (it waits for them), so they may
    // refer to the queue, the lock and the aggregate on this stack.
    for (const auto& task : tasks) {
        if (!task)
            continue;
        queue.addOperation([&, task] {
            const ScopedFolderMeasurementMemo installed(measured);
            runTaskOperation(*task, predicates, token, progress, lock, aggregate, &queue, &scanRead,
                             &retry);
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    // Every other task has let go of its descriptors: what it could not open for want of
    // one it may open now. What it finds on this run is what counts, whatever it reads.
    {
        const ScopedFolderMeasurementMemo installed(measured);
        for (ScanTask* task : retry) {
            platform::emitTrace(platform::TraceLine("junk.scan.task.retry")
                                    .add("task", task->name())
                                    .add("reason", "descriptors"));
            runTaskOperation(*task, predicates, token, progress, lock, aggregate, nullptr,
                             &scanRead, nullptr);
        }
    }
    if (read != nullptr)
        *read = scanRead.result();
    return aggregate;
}

}  // namespace brivane
