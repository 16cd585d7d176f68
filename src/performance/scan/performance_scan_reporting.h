// What a performance scan tells the object that shows its progress (the performance
// view model) while it runs. The scan never waits for that object and never touches
// its state from the scanning thread: each progress text goes out as a unit of work the
// object runs where its state lives, and that work drops the text once a newer scan has
// begun.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "performance/scan/performance_capability.h"

namespace brivane {

class PerformanceScanReporting {
  public:
    virtual ~PerformanceScanReporting() = default;

    // Queues `work` to run later where this object's state lives (for the view model, its
    // main thread). Called from the scanning thread, and from several worker threads at
    // once while application bundles are examined; must return without running or
    // awaiting `work`.
    virtual void post(std::function<void()> work) = 0;

    // The generation of the scan this object shows now; moved on by every new scan. Read
    // only inside posted work.
    virtual std::uint64_t scanGeneration() const = 0;

    // Shows a progress text of the current scan: a path, or a short label. Called only
    // inside posted work, and only while the posting scan's generation is current.
    virtual void showScanProgress(const std::string& text) = 0;
};

// The progress closure of a scan that reports to `sink`. Each text is posted as work
// that holds the sink weakly, so a scan keeps going when the sink is gone, and does
// nothing once the sink is gone or its generation differs from `generation`. Safe to
// call from several threads at once when the sink's `post` is.
PerformanceCapabilityProgress reportingProgress(std::weak_ptr<PerformanceScanReporting> sink,
                                                std::uint64_t generation);

}  // namespace brivane
