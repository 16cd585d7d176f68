#include "performance/scan/performance_scan_reporting.h"

#include <utility>

namespace brivane {

PerformanceCapabilityProgress reportingProgress(std::weak_ptr<PerformanceScanReporting> sink,
                                                std::uint64_t generation) {
    return [sink = std::move(sink), generation](const std::string& text) {
        const std::shared_ptr<PerformanceScanReporting> target = sink.lock();
        if (!target)
            return;
        // The posted work keeps only the weak reference: the sink may go before it runs.
        target->post([sink, generation, text] {
            const std::shared_ptr<PerformanceScanReporting> current = sink.lock();
            if (current && current->scanGeneration() == generation)
                current->showScanProgress(text);
        });
    };
}

}  // namespace brivane
