/*
 * Polls the kernel's stall averages on a background thread and keeps the latest level for
 * current() to return. lock_ guards both that level and the stop flag, and the destructor wakes
 * the thread and joins it.
 */
#include "performance/memory/system_memory_pressure_monitor.h"

namespace brivane {

SystemMemoryPressureMonitor::SystemMemoryPressureMonitor(Options options)
    : options_(std::move(options)) {
    thread_ = std::thread([this] { watch(); });
}

SystemMemoryPressureMonitor::~SystemMemoryPressureMonitor() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

MemoryPressureLevel SystemMemoryPressureMonitor::current() const {
    std::lock_guard guard(lock_);
    return current_;
}

MemoryPressureLevel SystemMemoryPressureMonitor::level(
    const std::optional<platform::MemoryPressureStall>& stall, const Options& options) {
    if (!stall)
        return Level::normal;
    if (stall->fullAverage10 >= options.criticalFullAverage ||
        stall->someAverage10 >= options.criticalSomeAverage) {
        return Level::critical;
    }
    if (stall->someAverage10 >= options.warningSomeAverage)
        return Level::warning;
    return Level::normal;
}

void SystemMemoryPressureMonitor::watch() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        // Returns true only when stopping, so shutdown need not wait out the interval.
        if (wake_.wait_for(guard, options_.pollInterval, [this] { return stopping_; }))
            break;
        // Sampling reads files, so the lock is dropped meanwhile and current() is not held up.
        guard.unlock();
        const Level sampled = level(platform::memoryPressureStall(options_.procRoot), options_);
        guard.lock();
        current_ = sampled;
    }
}

}  // namespace brivane
