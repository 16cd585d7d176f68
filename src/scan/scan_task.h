// The interfaces of one scan task and of one feature's scan engine, and the standard
// predicate pass every task runs its findings through.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/scan_item.h"
#include "scan/scan_predicate.h"

namespace brivane {

struct ScanEngineResult;  // scan/scan_engine_result.h

// Receives each path a scan examines, on the scanning thread. May be empty.
using ScanProgress = std::function<void(const std::string&)>;
using ScanPredicates = std::vector<std::shared_ptr<const ScanPredicate>>;

// Runs off the main thread: on an engine's queue or the junk engine's operation queue.
class ScanTask {
  public:
    virtual ~ScanTask() = default;

    // The localized task name.
    virtual std::string name() const = 0;
    // Whether accepted items keep the selection their producer gave them.
    virtual bool isResultAutoselectable() const { return true; }
    // The task's findings. Throws on failure.
    virtual std::vector<ScanItem> scan(const ScanProgress& progress) = 0;
    // The findings that survive the predicates: scan, then applyScanPredicates with
    // this task's isResultAutoselectable. Tasks that filter on their own override it.
    // An error thrown by scan passes through unchanged.
    virtual std::vector<ScanItem> scanApplyingPredicates(const ScanProgress& progress,
                                                         const ScanPredicates& predicates);
};

// The standard pass. For each item the predicates are asked in order: a `reject`
// drops it at once; a `softReject` is remembered and the next predicate asked. A kept
// item with a soft rejection comes back unselected and marked `softReject`; any other
// comes back marked `accept`, unselected when `isResultAutoselectable` is false.
// Items stay in input order; empty predicate entries are passed over.
std::vector<ScanItem> applyScanPredicates(std::vector<ScanItem> items,
                                          const ScanPredicates& predicates,
                                          bool isResultAutoselectable);

class ScanEngine {
  public:
    virtual ~ScanEngine() = default;
    virtual std::string name() const = 0;
    // Runs off the main thread; throws on failure.
    virtual ScanEngineResult scan(const ScanProgress& progress) = 0;
};

}  // namespace brivane
