// The junk feature's scan engine: one call runs every junk task concurrently, merges
// what they found (one finding per path, each byte counted once), drops what is out of
// the junk scope, checks
// each default selection again and returns the findings tree with its summary lines.
// The engine keeps nothing between scans; one instance serves any number of them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "junk/scan/junk_deliverability_policy.h"
#include "junk/scan/junk_task_runner.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_engine_result.h"
#include "scan/scan_task.h"

namespace brivane {

// The four generic cache categories, looked up afresh.
std::vector<std::string> genericJunkCacheCategories();

// Whether `newcomer` should replace `existing` for the same path: the item that is not
// in a generic cache category, then the one with a sub-category, then the one with a
// display name, then the longer category; otherwise the existing item stays.
bool isPreferredDuplicate(const ScanItem& newcomer, const ScanItem& existing,
                          const std::vector<std::string>& genericCategories);

// One item per standardised path, in first-seen order; a path stays selected by default
// only when every task that found it selected it.
std::vector<ScanItem> deduplicateByPath(std::vector<ScanItem> items);

// A finding inside another keeps its size; the one around it (the nearest enclosing
// finding) leaves out what the findings inside it report, never going below 0. So every
// byte counts once in any sum of findings, whichever of them are selected. Paths as
// de-duplication keys them; run it on unique paths.
void resolveNestedFindings(std::vector<ScanItem>& items);

class JunkScanEngine : public ScanEngine {
  public:
    using TaskListFactory = std::function<std::vector<std::shared_ptr<ScanTask>>()>;
    // The running-application snapshot and the other predicates, built once per scan.
    using PredicateFactory = std::function<ScanPredicates()>;

    // The product's task list and predicates.
    JunkScanEngine();
    JunkScanEngine(TaskListFactory makeTasks, JunkDeliverabilityPolicy policy = {},
                   PredicateFactory makePredicates = {},
                   int maxConcurrentTasks = kMaxConcurrentJunkTasks);

    // The reachability, size, knowledge-base and process predicates, in that order.
    static ScanPredicates defaultPredicates();

    std::string name() const override;
    // With the calling thread's token (or a fresh one); a cancellation throws.
    ScanEngineResult scan(const ScanProgress& progress) override;
    // Throws CancellationError when the token is cancelled before the tasks start, and,
    // unless `returnPartialOnCancel`, when it is cancelled by the time they end; with it,
    // the result holds what the tasks that finished in time found.
    ScanEngineResult runFullScan(const ScanProgress& progress,
                                 const std::shared_ptr<ScanCancellationToken>& token,
                                 bool returnPartialOnCancel);

  private:
    TaskListFactory makeTasks_;
    JunkDeliverabilityPolicy policy_;
    PredicateFactory makePredicates_;
    int maxConcurrentTasks_;
};

}  // namespace brivane
