/*
 * Checks volumeCapacity on a real temporary directory and capacityBytes on plain numbers, so
 * overflow can be tested without a huge disk.
 */
#include "platform/system/volume_capacity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

TEST(VolumeCapacity, ReadsThePlainFigureOnly) {
    const testing::TempDir dir;
    const auto capacity = volumeCapacity(dir.path());
    // A failure has to stop the test here, because the lines below dereference the optional.
    ASSERT_TRUE(capacity);
    EXPECT_GE(capacity->availableBytes, 0);
    EXPECT_FALSE(capacity->importantUsageAvailableBytes);
    EXPECT_FALSE(capacity->opportunisticUsageAvailableBytes);

    EXPECT_FALSE(volumeCapacity(dir / "missing"));
    EXPECT_FALSE(volumeCapacity(""));
}

TEST(VolumeCapacity, ByteCountSaturatesInsteadOfWrapping) {
    EXPECT_EQ(capacityBytes(0, 4096), 0);
    EXPECT_EQ(capacityBytes(1000, 4096), 4'096'000);
    EXPECT_EQ(capacityBytes(std::uint64_t{1} << 51, 4096), kLargest);  // 2^63: one too many
    // A plain 64-bit product would wrap to 2^64 - 2, which reads as -2 once signed.
    EXPECT_EQ(capacityBytes(std::numeric_limits<std::uint64_t>::max(), 2), kLargest);
}

}  // namespace
}  // namespace brivane::platform
