// The kernel's memory-pressure level as a release sees it, and the monitor that follows
// it. Linux reports pressure as stall times (/proc/pressure/memory) rather than as
// events, so the monitor samples them on a thread of its own; a kernel without stall
// figures leaves the level at normal. A fixed monitor stands in for it in tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/system/memory_availability.h"

namespace brivane {

enum class MemoryPressureLevel : std::uint8_t { normal = 0, warning = 1, critical = 2 };

class PerformanceRAMReleasePressureMonitoring {
  public:
    virtual ~PerformanceRAMReleasePressureMonitoring() = default;
    // The latest level; safe from any thread.
    virtual MemoryPressureLevel current() const = 0;
};

class SystemMemoryPressureMonitor final : public PerformanceRAMReleasePressureMonitoring {
  public:
    using Level = MemoryPressureLevel;

    struct Options {
        std::string procRoot = "/proc";
        std::chrono::milliseconds pollInterval{100};
        // Shares of the last ten seconds (percent) that some task, or every task, spent
        // waiting for memory.
        double warningSomeAverage = 10;
        double criticalSomeAverage = 40;
        double criticalFullAverage = 10;
    };

    // Starts watching at once; the level is normal until the first sample, one interval on.
    explicit SystemMemoryPressureMonitor(Options options);
    SystemMemoryPressureMonitor() : SystemMemoryPressureMonitor(Options{}) {}
    // Stops the sampling thread.
    ~SystemMemoryPressureMonitor() override;
    SystemMemoryPressureMonitor(const SystemMemoryPressureMonitor&) = delete;
    SystemMemoryPressureMonitor& operator=(const SystemMemoryPressureMonitor&) = delete;

    Level current() const override;

    // The level a sample stands for; none (no figures) is normal.
    static Level level(const std::optional<platform::MemoryPressureStall>& stall,
                       const Options& options);

  private:
    void watch();

    Options options_;
    mutable std::mutex lock_;
    Level current_ = Level::normal;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// A level set by hand.
class FixedMemoryPressureMonitor final : public PerformanceRAMReleasePressureMonitoring {
  public:
    explicit FixedMemoryPressureMonitor(MemoryPressureLevel level = MemoryPressureLevel::normal)
        : level_(level) {}
    MemoryPressureLevel current() const override { return level_.load(); }
    void set(MemoryPressureLevel level) { level_.store(level); }

  private:
    std::atomic<MemoryPressureLevel> level_;
};

}  // namespace brivane
