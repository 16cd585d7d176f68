// The whole performance scan behind the shared scan-engine interface: the four phases in
// order, their reports merged, and every task turned into one findings item, filed by
// task group and by safety or kind category.
#pragma once

#include <string>
#include <vector>

#include "helper/model/performance_optimization_report.h"
#include "performance/scan/engine/performance_optimization_scanner.h"
#include "platform/core/error.h"
#include "scan/scan_engine_result.h"
#include "scan/scan_item.h"
#include "scan/scan_task.h"

namespace brivane {

// Thrown when the scan's token is cancelled before a phase starts. Nothing to report to
// the user: the caller asked for it.
class PerformanceScanCancellationError : public Error {
  public:
    PerformanceScanCancellationError() : Error("Performance scan cancelled") {}
};

class PerformanceScanEngine final : public ScanEngine {
  public:
    explicit PerformanceScanEngine(
        PerformanceOptimizationScanner scanner = PerformanceOptimizationScanner());

    const PerformanceOptimizationScanner& scanner() const { return scanner_; }

    std::string name() const override;

    // Blocks on the calling thread for all four phases. Cancellation (the calling
    // thread's scan token) is looked at before each phase. `progress` gets every label
    // of the phases, one call at a time, also while application bundles are examined on
    // worker threads.
    ScanEngineResult scan(const ScanProgress& progress) override;

    // "Background Items", "Login Items" or "Maintenance Tasks", by kind.
    static std::string treeGroup(const PerformanceTask& task);
    // A confirmation or administrator decision first, then by kind (a selected
    // background item is a stale one).
    static std::string treeCategory(const PerformanceTask& task);

    // Every task of the report, quick actions first, as one item each in that order.
    // A login or background item whose target (else title) is an absolute path after "~"
    // is expanded is that file. Every other task is no file, so it gets an identity of
    // its own that no file shares: its list, its capability and its target, numbered
    // when the same one repeats; its row shows the last part of its target.
    static std::vector<ScanItem> scanItems(const PerformanceOptimizationReport& report);

  private:
    PerformanceOptimizationScanner scanner_;
};

}  // namespace brivane
