/*
 * Reserves, fills and tracks memory mappings under a byte budget. An allocation first books its
 * bytes in outstandingBytes_, then maps and fills the region, and last records it under the chunk
 * id; a release goes the other way, removing the record before unmapping. The lock covers only the
 * bookkeeping, so slow kernel calls and page writes run outside it.
 */
#include "performance/memory/performance_ram_release_system_allocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "performance/memory/performance_ram_release_safety.h"
#include "platform/core/random.h"

namespace brivane {

namespace {

// A fast generator for filling pages: the bytes only need to defeat page deduplication
// and compression, not to be secret. Seeded once per thread from the kernel.
class PageFiller {
  public:
    PageFiller() {
        std::uint64_t seed = 0;
        try {
            // A failing random source must not stop an allocation, so the catch falls back to the
            // object's address mixed with the process id. That is weaker, yet still varies between
            // threads of a process.
            const auto bytes = platform::secureRandomBytes(sizeof seed);
            std::memcpy(&seed, bytes.data(), sizeof seed);
        } catch (...) {
            seed = reinterpret_cast<std::uintptr_t>(this) ^ static_cast<std::uint64_t>(::getpid());
        }
        // Setting the lowest bit keeps the state from being zero, which the shifts and XORs in
        // next() would never leave.
        state_ = seed | 1;
    }

    std::uint64_t next() {
        // An xorshift step. The multiplication scrambles only the returned value; the stored state
        // stays unmultiplied.
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }

    void fill(unsigned char* start, std::uint64_t bytes) {
        std::uint64_t offset = 0;
        // Whole words first, then the tail. For 20 bytes the loop writes 0 to 15, and the branch
        // after it copies 4 bytes of a third word.
        for (; offset + sizeof(std::uint64_t) <= bytes; offset += sizeof(std::uint64_t)) {
            const std::uint64_t value = next();
            std::memcpy(start + offset, &value, sizeof value);
        }
        if (offset < bytes) {
            const std::uint64_t value = next();
            std::memcpy(start + offset, &value, bytes - offset);
        }
    }

  private:
    std::uint64_t state_ = 1;
};

PageFiller& filler() {
    // One generator per thread lets next() change its state without a lock.
    thread_local PageFiller instance;
    return instance;
}

std::string_view describe(PerformanceRAMReleaseSystemAllocator::AllocationError::Case errorCase) {
    using Case = PerformanceRAMReleaseSystemAllocator::AllocationError::Case;
    switch (errorCase) {
        case Case::chunkTooLarge:
            return "RAM release chunk exceeds the configured safety limit.";
        case Case::outstandingLimitExceeded:
            return "RAM release outstanding allocation would exceed the configured safety limit.";
        case Case::allocationFailed:
            return "RAM release allocation failed.";
    }
    return "RAM release allocation failed.";
}

}  // namespace

PerformanceRAMReleaseSystemAllocator::AllocationError::AllocationError(Case errorCase)
    : Error(std::string(describe(errorCase))), case_(errorCase) {}

std::string PerformanceRAMReleaseSystemAllocator::AllocationError::debugDescription() const {
    switch (case_) {
        case Case::chunkTooLarge:
            return "chunkTooLarge";
        case Case::outstandingLimitExceeded:
            return "outstandingLimitExceeded";
        case Case::allocationFailed:
            return "allocationFailed";
    }
    return "allocationFailed";
}

PerformanceRAMReleaseSystemAllocator::PerformanceRAMReleaseSystemAllocator(
    std::uint64_t maximumChunkBytes, std::uint64_t maximumOutstandingBytes,
    AvailabilityProvider availability)
    : maximumChunkBytes_(maximumChunkBytes),
      maximumOutstandingBytes_(maximumOutstandingBytes),
      availability_(std::move(availability)) {}

PerformanceRAMReleaseSystemAllocator::~PerformanceRAMReleaseSystemAllocator() {
    // Records are moved out under the lock and unmapped after it is dropped, as in release().
    std::vector<Allocation> remaining;
    {
        std::lock_guard guard(lock_);
        for (const auto& [id, allocation] : allocations_)
            remaining.push_back(allocation);
        allocations_.clear();
        outstandingBytes_ = 0;
    }
    for (const Allocation& allocation : remaining)
        giveBack(allocation);
}

std::shared_ptr<PerformanceRAMReleaseChunkAllocating>
PerformanceRAMReleaseSystemAllocator::makeDefault(AvailabilityProvider availability) {
    return std::make_shared<PerformanceRAMReleaseSystemAllocator>(
        PerformanceRAMReleaseSafety::kMaximumChunkBytes,
        PerformanceRAMReleaseSafety::uncappedMaximumBytes(), std::move(availability));
}

void PerformanceRAMReleaseSystemAllocator::allocate(const PerformanceRAMReleaseChunk& chunk) {
    const std::uint64_t bytes = chunk.bytes;
    // An empty chunk is refused with the same case as an oversized one, so mmap never sees a zero
    // length.
    if (bytes == 0 || bytes > maximumChunkBytes_)
        throw AllocationError(AllocationError::Case::chunkTooLarge);
    // A chunk that could not fit even with nothing held is refused before the availability is
    // read.
    if (bytes > maximumOutstandingBytes_)
        throw AllocationError(AllocationError::Case::outstandingLimitExceeded);
    // Read before taking the lock, so a slow provider does not block other callers. A provider
    // that throws leaves this empty, the same as one that returns nothing.
    std::optional<platform::MemoryAvailability> memory;
    if (availability_) {
        try {
            memory = availability_();
        } catch (...) {
        }
    }
    {
        std::lock_guard guard(lock_);
        std::uint64_t limit = maximumOutstandingBytes_;
        // Held bytes are added back before the safe share is worked out: with 3 GiB available and
        // 1 GiB held, the share is taken of 4 GiB. The addition stops at UINT64_MAX instead of
        // wrapping.
        if (availability_) {
            // Unknown availability allows nothing.
            if (memory)
                memory->availableBytes +=
                    std::min(outstandingBytes_, UINT64_MAX - memory->availableBytes);
            limit = std::min(limit, PerformanceRAMReleaseSafety::safeBytes(memory));
        }
        // Landing exactly on the limit is allowed: with a limit of 1024 MiB and 896 held, 128 more
        // passes and 256 more throws.
        if (outstandingBytes_ + bytes > limit)
            throw AllocationError(AllocationError::Case::outstandingLimitExceeded);
        // Booked before mapping, so that a second thread allocating at the same time counts these
        // bytes too. A failed mmap takes them off again.
        outstandingBytes_ += bytes;
    }
    void* region =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED || region == nullptr) {
        std::lock_guard guard(lock_);
        outstandingBytes_ = outstandingBytes_ >= bytes ? outstandingBytes_ - bytes : 0;
        throw AllocationError(AllocationError::Case::allocationFailed);
    }
    // Writing every page is what makes the kernel find room for it.
    filler().fill(static_cast<unsigned char*>(region), bytes);
    // Recorded only once filled, so touchLiveAllocations() and release() cannot reach a region
    // that is still being written.
    std::lock_guard guard(lock_);
    allocations_[chunk.id] = Allocation{reinterpret_cast<std::uintptr_t>(region), bytes};
}

void PerformanceRAMReleaseSystemAllocator::release(const PerformanceRAMReleaseChunk& chunk) {
    Allocation allocation;
    {
        std::lock_guard guard(lock_);
        const auto found = allocations_.find(chunk.id);
        // An id without a record is ignored, so releasing a chunk twice, or one whose allocation
        // failed, changes nothing.
        if (found == allocations_.end())
            return;
        allocation = found->second;
        allocations_.erase(found);
        // Uses the recorded size rather than the one in the chunk passed in, so the total drops by
        // what was booked.
        outstandingBytes_ =
            outstandingBytes_ >= allocation.bytes ? outstandingBytes_ - allocation.bytes : 0;
    }
    giveBack(allocation);
}

void PerformanceRAMReleaseSystemAllocator::touchLiveAllocations() {
    std::vector<Allocation> live;
    {
        std::lock_guard guard(lock_);
        for (const auto& [id, allocation] : allocations_)
            live.push_back(allocation);
    }
    const long reported = ::getpagesize();
    const std::uint64_t pageSize = reported > 0 ? static_cast<std::uint64_t>(reported) : 1;
    PageFiller& random = filler();
    for (const Allocation& allocation : live) {
        if (allocation.address == 0 || allocation.bytes <= pageSize)
            continue;
        // Rounds down, so a partial last page is never picked: 10,000 bytes with 4,096-byte pages
        // give 2 pages, at offsets 0 and 4,096. The early skip of small regions keeps the divisor
        // of the modulo below above zero.
        const std::uint64_t pages = allocation.bytes / pageSize;
        for (int touch = 0; touch < 4; ++touch) {
            // The four draws are independent and may hit the same page more than once.
            const std::uint64_t page = random.next() % pages;
            const std::uint64_t offset = page * pageSize;
            const std::uint64_t length = std::min(pageSize, allocation.bytes - offset);
            random.fill(reinterpret_cast<unsigned char*>(allocation.address) + offset, length);
        }
    }
}

std::uint64_t PerformanceRAMReleaseSystemAllocator::outstandingBytes() const {
    std::lock_guard guard(lock_);
    return outstandingBytes_;
}

std::size_t PerformanceRAMReleaseSystemAllocator::liveAllocationCount() const {
    std::lock_guard guard(lock_);
    return allocations_.size();
}

void PerformanceRAMReleaseSystemAllocator::giveBack(const Allocation& allocation) {
    if (allocation.address == 0 || allocation.bytes == 0)
        return;
    void* region = reinterpret_cast<void*>(allocation.address);
    // Tell the kernel the pages are free to reuse at once, then drop the mapping.
    ::madvise(region, allocation.bytes, MADV_DONTNEED);
    ::munmap(region, allocation.bytes);
}

}  // namespace brivane
