/*
 * Checks the allocator that takes real memory for a release run. Each chunk is recorded under its
 * id, and allocate() refuses one that is empty or over the chunk limit, or that would take the
 * total held past the outstanding limit or the safe share of available memory. release() gives a
 * recorded chunk's bytes back to that total, and touchLiveAllocations() goes over whatever is
 * held. Sizes are given in pages of the machine running the test.
 */
#include "performance/memory/performance_ram_release_system_allocator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "performance/memory/performance_ram_release_safety.h"

namespace brivane {
namespace {

using Allocator = PerformanceRAMReleaseSystemAllocator;
using Case = Allocator::AllocationError::Case;

// A fresh id each time, so two chunks of equal size are still separate records.
PerformanceRAMReleaseChunk chunk(std::uint64_t bytes) {
    return {platform::Uuid::random(), bytes};
}

// Returns why an allocation was refused. FAIL() needs a void function, so an allocation that
// succeeds is reported with ADD_FAILURE, and the value returned after it is one that no caller
// here expects.
Case refusal(Allocator& allocator, std::uint64_t bytes) {
    try {
        allocator.allocate(chunk(bytes));
    } catch (const Allocator::AllocationError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "allocated " << bytes;
    return Case::allocationFailed;
}

const std::uint64_t kPage = static_cast<std::uint64_t>(::getpagesize());

TEST(PerformanceRAMReleaseSystemAllocatorTest, ChunkSizeLimits) {
    Allocator allocator(16 * kPage, 64 * kPage);
    // An empty chunk shares the error of an oversized one; there is no separate case for it.
    EXPECT_EQ(refusal(allocator, 0), Case::chunkTooLarge);
    EXPECT_EQ(refusal(allocator, 16 * kPage + 1), Case::chunkTooLarge);
    allocator.allocate(chunk(16 * kPage));
    EXPECT_EQ(allocator.outstandingBytes(), 16 * kPage);

    // The chunk limit is above the total limit here, so 9 pages pass the first check and fail the
    // second.
    Allocator small(16 * kPage, 8 * kPage);
    EXPECT_EQ(refusal(small, 9 * kPage), Case::outstandingLimitExceeded);

    EXPECT_EQ(std::string(Allocator::AllocationError(Case::chunkTooLarge).what()),
              "RAM release chunk exceeds the configured safety limit.");
    EXPECT_EQ(std::string(Allocator::AllocationError(Case::outstandingLimitExceeded).what()),
              "RAM release outstanding allocation would exceed the configured safety limit.");
    EXPECT_EQ(std::string(Allocator::AllocationError(Case::allocationFailed).what()),
              "RAM release allocation failed.");
    EXPECT_EQ(Allocator::AllocationError(Case::outstandingLimitExceeded).debugDescription(),
              "outstandingLimitExceeded");
}

TEST(PerformanceRAMReleaseSystemAllocatorTest, TheOutstandingLimitHoldsAndFreesOnRelease) {
    // Six chunks fit; the seventh would pass the limit until one is given back.
    Allocator allocator(4 * kPage, 24 * kPage);
    std::vector<PerformanceRAMReleaseChunk> chunks;
    for (int index = 0; index < 6; ++index) {
        chunks.push_back(chunk(4 * kPage));
        allocator.allocate(chunks.back());
    }
    EXPECT_EQ(refusal(allocator, 4 * kPage), Case::outstandingLimitExceeded);
    EXPECT_EQ(allocator.outstandingBytes(), 24 * kPage);

    allocator.release(chunks.front());
    allocator.release(chunks.front());    // twice: nothing more
    // Same size as a real chunk but an unknown id: release() goes by the id, so the total stays at
    // 20 pages.
    allocator.release(chunk(4 * kPage));  // never recorded
    EXPECT_EQ(allocator.outstandingBytes(), 20 * kPage);
    // This chunk is not kept in the vector. The loop below therefore frees the five still held
    // from it, passes over the first, which is already gone, and leaves this one as the single
    // live record.
    allocator.allocate(chunk(4 * kPage));
    EXPECT_EQ(allocator.liveAllocationCount(), 6u);

    allocator.touchLiveAllocations();
    for (const auto& held : chunks)
        allocator.release(held);
    EXPECT_EQ(allocator.liveAllocationCount(), 1u);
}

TEST(PerformanceRAMReleaseSystemAllocatorTest, TouchingSmallOrNoRecordsIsHarmless) {
    Allocator allocator(4 * kPage, 24 * kPage);
    allocator.touchLiveAllocations();
    allocator.allocate(chunk(kPage));
    // Far smaller than a page, so touching must not step past its end. The total counts the 3
    // bytes asked for, not a rounded-up page.
    allocator.allocate(chunk(3));
    allocator.touchLiveAllocations();
    EXPECT_EQ(allocator.outstandingBytes(), kPage + 3);
}

TEST(PerformanceRAMReleaseSystemAllocatorTest, HoldsNoMoreThanTheSafeShareOfAvailableMemory) {
    // The kernel reports 8 pages available less what is held: half of 8 may be taken.
    Allocator* self = nullptr;
    // The callback follows a pointer that is set only after construction, so the constructor must
    // not call it.
    Allocator allocator(4 * kPage, 64 * kPage, [&self]() {
        return std::optional(platform::MemoryAvailability{0, 8 * kPage - self->outstandingBytes()});
    });
    self = &allocator;
    allocator.allocate(chunk(2 * kPage));
    allocator.allocate(chunk(2 * kPage));
    // What is held has to be added back before halving: 4 available plus 4 held is 8, and half is
    // 4, already reached. Halving the 4 available alone would allow 2 more pages, and the share
    // would creep up with each chunk.
    EXPECT_EQ(refusal(allocator, kPage), Case::outstandingLimitExceeded);
    EXPECT_EQ(allocator.outstandingBytes(), 4 * kPage);

    // Unknown availability allows nothing.
    Allocator blind(4 * kPage, 64 * kPage,
                    [] { return std::optional<platform::MemoryAvailability>(); });
    EXPECT_EQ(refusal(blind, kPage), Case::outstandingLimitExceeded);
    EXPECT_EQ(blind.outstandingBytes(), 0u);
}

TEST(PerformanceRAMReleaseSystemAllocatorTest, TheDefaultsCeilings) {
    const auto allocator = std::dynamic_pointer_cast<Allocator>(Allocator::makeDefault());
    ASSERT_TRUE(allocator);
    EXPECT_EQ(allocator->maximumChunkBytes(), 268'435'456u);
    EXPECT_EQ(allocator->maximumOutstandingBytes(),
              PerformanceRAMReleaseSafety::uncappedMaximumBytes());
    // 1.5 GiB, room for six full chunks of 256 MiB.
    EXPECT_GE(allocator->maximumOutstandingBytes(), 1'610'612'736u);
}

}  // namespace
}  // namespace brivane
