// Doubles for memory-release tests: an allocator that records chunks without touching
// memory and can be told to refuse, a clock that only moves when the run sleeps, and
// snapshots of chosen page counts.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "performance/memory/performance_ram_release_chunk_allocating.h"
#include "performance/scan/performance_memory_pressure_snapshot.h"
#include "platform/core/clock.h"

namespace brivane::ram_test {

class RecordingAllocator final : public PerformanceRAMReleaseChunkAllocating {
  public:
    // Throws on the n-th call of allocate (1-based); 0 never.
    int failOnCall = 0;
    // Called inside allocate, before recording; may advance a clock.
    std::function<void(const PerformanceRAMReleaseChunk&)> onAllocate;

    void allocate(const PerformanceRAMReleaseChunk& chunk) override {
        const int call = ++calls_;
        if (onAllocate)
            onAllocate(chunk);
        if (failOnCall != 0 && call == failOnCall)
            throw std::runtime_error("refused");
        std::lock_guard guard(lock_);
        live_[chunk.id] = chunk.bytes;
        allocatedTotal_ += chunk.bytes;
    }
    void release(const PerformanceRAMReleaseChunk& chunk) override {
        std::lock_guard guard(lock_);
        const auto found = live_.find(chunk.id);
        if (found == live_.end())
            return;
        releasedTotal_ += found->second;
        live_.erase(found);
    }
    void touchLiveAllocations() override { ++touches_; }

    std::size_t liveCount() const {
        std::lock_guard guard(lock_);
        return live_.size();
    }
    std::uint64_t allocatedTotal() const {
        std::lock_guard guard(lock_);
        return allocatedTotal_;
    }
    std::uint64_t releasedTotal() const {
        std::lock_guard guard(lock_);
        return releasedTotal_;
    }
    int touches() const { return touches_.load(); }
    int calls() const { return calls_.load(); }

  private:
    mutable std::mutex lock_;
    std::map<platform::Uuid, std::uint64_t> live_;
    std::uint64_t allocatedTotal_ = 0;
    std::uint64_t releasedTotal_ = 0;
    std::atomic<int> touches_{0};
    std::atomic<int> calls_{0};
};

// Wall time that moves only when told to; safe from several threads.
class SteppedClock {
  public:
    explicit SteppedClock(platform::WallTime start = platform::WallTime{} +
                                                     std::chrono::hours(1000))
        : start_(start) {}
    platform::WallTime now() const { return start_ + std::chrono::nanoseconds(offset_.load()); }
    void advance(double seconds) { offset_ += static_cast<std::int64_t>(seconds * 1e9); }

  private:
    platform::WallTime start_;
    std::atomic<std::int64_t> offset_{0};
};

// Plenty reclaimable (inactive) and a low pressure score.
inline PerformanceMemoryPressureSnapshot relaxedSnapshot() {
    PerformanceMemoryPressureSnapshot s;
    s.pageSize = 4096;
    s.freePages = 100'000;
    s.activePages = 100'000;
    s.inactivePages = 200'000;
    s.wiredPages = 10'000;
    s.compressedPages = 0;
    return s;
}

}  // namespace brivane::ram_test
