// Each feature's scan held where it is in the product's window: the feature's own scan is
// replaced by one that reports a path, as a real scan does, and then waits until the test
// lets it go, finding nothing. So a test can look at a scanning screen as long as it likes.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/application_entry.h"
#include "app/main_window.h"
#include "app/smart_care_pages.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "junk/viewmodel/junk_cleanup_services.h"
#include "performance/scan/performance_scan_reporting.h"
#include "performance/viewmodel/performance_view_model_services.h"
#include "scan/scan_task.h"
#include "smartcare/smart_care_modules.h"
#include "smartcare/smart_care_scanner.h"

namespace brivane::app::pages {

// Where a held scan waits; letting it go (or dropping the last hold) ends every wait.
class ScanHold {
  public:
    // On the scan's thread: reports `path` and waits until let go.
    void hold(const ScanProgress& progress, const std::string& path) {
        progress(path);
        std::unique_lock lock(mutex_);
        reached_ = true;
        released_.wait(lock, [this] { return free_; });
    }
    bool reached() const {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            free_ = true;
        }
        released_.notify_all();
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool reached_ = false;
    bool free_ = false;
};

// A path as long as a real scan reports deep in a home.
inline std::string longScanPath(const std::string& home) {
    return home +
           "/Library/Application Support/com.example.editor/Caches/Renderer/Shared Dictionary/"
           "cache_data/index-dir/the-real-index";
}

// A Smart Care module's engine that holds its scan.
class HeldScanEngine final : public ScanEngine {
  public:
    HeldScanEngine(std::string name, std::shared_ptr<ScanHold> hold, std::string path)
        : name_(std::move(name)), hold_(std::move(hold)), path_(std::move(path)) {}
    std::string name() const override { return name_; }
    ScanEngineResult scan(const ScanProgress& progress) override {
        hold_->hold(progress, path_);
        return {};
    }

  private:
    std::string name_;
    std::shared_ptr<ScanHold> hold_;
    std::string path_;
};

// A Smart Care module's engine that holds its scan where it starts, then scans as the
// product's engine does: the cards of a running scan are read at rest, and the review after
// it has what a real scan finds.
class HeldThenLiveScanEngine final : public ScanEngine {
  public:
    HeldThenLiveScanEngine(std::shared_ptr<ScanEngine> live, std::shared_ptr<ScanHold> hold,
                           std::string path)
        : live_(std::move(live)), hold_(std::move(hold)), path_(std::move(path)) {}
    std::string name() const override { return live_->name(); }
    ScanEngineResult scan(const ScanProgress& progress) override {
        hold_->hold(progress, path_);
        return live_->scan(progress);
    }

  private:
    std::shared_ptr<ScanEngine> live_;
    std::shared_ptr<ScanHold> hold_;
    std::string path_;
};

// The product's window services with Smart Care's junk and performance scans each held
// where it starts by its own hold, reporting `path`, and then run as the product's.
inline MainWindowServices servicesHoldingSmartCareScans(std::shared_ptr<ScanHold> junk,
                                                        std::shared_ptr<ScanHold> performance,
                                                        std::string path) {
    MainWindowServices services = productWindowServices({"brivane"}, AppServices{}, nullptr);
    plugInSmartCare(services, [junk, performance, path] {
        SmartCareModuleParts parts = SmartCareModuleParts::live();
        parts.junkEngine = std::make_shared<HeldThenLiveScanEngine>(parts.junkEngine, junk, path);
        parts.performanceEngine =
            std::make_shared<HeldThenLiveScanEngine>(parts.performanceEngine, performance, path);
        return SmartCareScanner::make(defaultModules(parts),
                                      SmartCareScanner::Dependencies::live());
    });
    return services;
}

enum class HeldFeature { junk, performance, applications, clutter, smartCare };

// The product's window services with `feature`'s scan held by `hold`, reporting `path`.
inline MainWindowServices servicesHolding(HeldFeature feature, std::shared_ptr<ScanHold> hold,
                                          std::string path) {
    MainWindowServices services = productWindowServices({"brivane"}, AppServices{}, nullptr);
    switch (feature) {
        case HeldFeature::junk:
            plugInJunkCleanup(services, [hold, path] {
                JunkCleanupServices junk = JunkCleanupServices::live();
                junk.runFullScan = [hold, path](const ScanProgress& progress,
                                                const std::shared_ptr<ScanCancellationToken>&) {
                    hold->hold(progress, path);
                    return ScanEngineResult{};
                };
                return junk;
            });
            break;
        case HeldFeature::performance:
            plugInPerformance(services, [hold, path] {
                PerformanceViewModelServices performance = PerformanceViewModelServices::live();
                performance.runScanPhase =
                    [hold, path](PerformanceScanPhase, std::weak_ptr<PerformanceScanReporting> sink,
                                 std::uint64_t generation) {
                        const auto progress = reportingProgress(sink, generation);
                        hold->hold([&](const std::string& text) { progress(text); }, path);
                        return PerformanceOptimizationReport::empty();
                    };
                return performance;
            });
            break;
        case HeldFeature::applications:
            plugInApplications(services, [hold, path] {
                ApplicationsViewModel::Services applications = windowApplicationsServices();
                applications.scanApplications = [hold, path](const ScanProgress& progress) {
                    hold->hold(progress, path);
                    return ApplicationsScanOutput{};
                };
                return applications;
            });
            break;
        case HeldFeature::clutter:
            plugInClutter(services, [hold, path] {
                ClutterViewModel::Dependencies clutter;
                clutter.runScan = [hold, path](ClutterScanProfile, const ClutterScanScope&,
                                               const ClutterCancellationTokenPtr&,
                                               const ScanProgress& progress) {
                    hold->hold(progress, path);
                    return ClutterScanOutput{};
                };
                return clutter;
            });
            break;
        case HeldFeature::smartCare:
            plugInSmartCare(services, [hold, path] {
                SmartCareModuleParts parts = SmartCareModuleParts::live();
                parts.junkEngine = std::make_shared<HeldScanEngine>("Smart Care Junk", hold, path);
                return SmartCareScanner::make(defaultModules(parts),
                                              SmartCareScanner::Dependencies::live());
            });
            break;
    }
    return services;
}

// The product's scheduler, but a timer of a second or more posted while `holding` waits
// until release(): a countdown stands still on the second it shows, so a test reads it
// without racing the clock.
class CountdownGate final : public platform::Scheduler {
  public:
    platform::MonotonicTime now() const override { return live_.now(); }
    void postMain(platform::DispatchTask task) override { live_.postMain(std::move(task)); }
    void postMainAfter(std::chrono::nanoseconds delay, platform::DispatchTask task) override {
        if (holding && delay >= std::chrono::seconds(1)) {
            held_.push_back(std::move(task));
            return;
        }
        live_.postMainAfter(delay, std::move(task));
    }
    void postBackground(platform::QualityOfService qos, platform::DispatchTask task) override {
        live_.postBackground(qos, std::move(task));
    }
    void postBackgroundAfter(platform::QualityOfService qos, std::chrono::nanoseconds delay,
                             platform::DispatchTask task) override {
        live_.postBackgroundAfter(qos, delay, std::move(task));
    }
    // Lets the held timers go, at once, and holds no more.
    void release() {
        holding = false;
        for (platform::DispatchTask& task : std::exchange(held_, {}))
            live_.postMain(std::move(task));
    }
    bool holding = false;

  private:
    platform::Scheduler& live_ = platform::Scheduler::live();
    std::vector<platform::DispatchTask> held_;
};

// The product's window services with the clutter removal's countdown behind `gate`.
inline MainWindowServices servicesWithCountdownGate(std::shared_ptr<CountdownGate> gate) {
    MainWindowServices services = productWindowServices({"brivane"}, AppServices{}, nullptr);
    plugInClutter(services, [gate] {
        ClutterViewModel::Dependencies clutter;
        clutter.scheduler = gate;
        return clutter;
    });
    return services;
}

}  // namespace brivane::app::pages
