// The allocator behind a real memory release: anonymous mappings written page by page
// so the kernel must find room for them, a few pages rewritten now and then during the
// hold, and every mapping given back on release or when the allocator goes. Limits on a
// single chunk and on everything held at once keep it bounded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "performance/memory/performance_ram_release_chunk_allocating.h"
#include "platform/core/error.h"
#include "platform/system/memory_availability.h"

namespace brivane {

class PerformanceRAMReleaseSystemAllocator final : public PerformanceRAMReleaseChunkAllocating {
  public:
    class AllocationError : public Error {
      public:
        enum class Case : std::uint8_t {
            chunkTooLarge,
            outstandingLimitExceeded,
            allocationFailed
        };
        explicit AllocationError(Case errorCase);
        Case errorCase() const { return case_; }
        // The case name: chunkTooLarge, outstandingLimitExceeded, allocationFailed.
        std::string debugDescription() const;

      private:
        Case case_;
    };

    // What the kernel could hand out now; none when it cannot be read.
    using AvailabilityProvider = std::function<std::optional<platform::MemoryAvailability>()>;

    // With `availability`, every allocation must also keep everything held within the
    // safe share of the memory available plus what this allocator already holds (its own
    // pages no longer count as available), so memory that other programs take during a
    // release lowers the ceiling at once.
    PerformanceRAMReleaseSystemAllocator(std::uint64_t maximumChunkBytes,
                                         std::uint64_t maximumOutstandingBytes,
                                         AvailabilityProvider availability = {});
    // Gives back every mapping still recorded.
    ~PerformanceRAMReleaseSystemAllocator() override;
    PerformanceRAMReleaseSystemAllocator(const PerformanceRAMReleaseSystemAllocator&) = delete;
    PerformanceRAMReleaseSystemAllocator& operator=(const PerformanceRAMReleaseSystemAllocator&) =
        delete;

    // 256 MiB chunks; everything held at once at most the larger of physical memory and
    // 1.5 GiB, and never more than the safe share of the memory available (read from
    // /proc/meminfo at each allocation).
    static std::shared_ptr<PerformanceRAMReleaseChunkAllocating> makeDefault(
        AvailabilityProvider availability = [] { return platform::memoryAvailability(); });

    void allocate(const PerformanceRAMReleaseChunk& chunk) override;
    void release(const PerformanceRAMReleaseChunk& chunk) override;
    void touchLiveAllocations() override;

    std::uint64_t maximumChunkBytes() const { return maximumChunkBytes_; }
    std::uint64_t maximumOutstandingBytes() const { return maximumOutstandingBytes_; }
    std::uint64_t outstandingBytes() const;
    std::size_t liveAllocationCount() const;

  private:
    struct Allocation {
        std::uintptr_t address = 0;
        std::uint64_t bytes = 0;
    };

    static void giveBack(const Allocation& allocation);

    const std::uint64_t maximumChunkBytes_;
    const std::uint64_t maximumOutstandingBytes_;
    const AvailabilityProvider availability_;
    mutable std::mutex lock_;
    std::unordered_map<platform::Uuid, Allocation> allocations_;
    std::uint64_t outstandingBytes_ = 0;
};

}  // namespace brivane
