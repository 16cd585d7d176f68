/*
 * Checks how stall figures become a pressure level, and that a new monitor reports normal before
 * it has sampled anything, whatever the pressure file says.
 */
#include "performance/memory/system_memory_pressure_monitor.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace brivane {
namespace {

TEST(SystemMemoryPressureMonitorTest, StallFiguresMapToLevels) {
    const SystemMemoryPressureMonitor::Options options;
    struct Row {
        std::optional<platform::MemoryPressureStall> stall;
        MemoryPressureLevel expected;
    };
    // Limits are inclusive: the first figure warns from 10 and is critical from 40, while the
    // second is critical from 10 whatever the first says. No figures at all count as normal.
    const Row rows[] = {
        {std::nullopt, MemoryPressureLevel::normal},
        {platform::MemoryPressureStall{0, 0}, MemoryPressureLevel::normal},
        {platform::MemoryPressureStall{9.99, 0}, MemoryPressureLevel::normal},
        {platform::MemoryPressureStall{10, 0}, MemoryPressureLevel::warning},
        {platform::MemoryPressureStall{39, 9.9}, MemoryPressureLevel::warning},
        {platform::MemoryPressureStall{40, 0}, MemoryPressureLevel::critical},
        {platform::MemoryPressureStall{12, 10}, MemoryPressureLevel::critical},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SystemMemoryPressureMonitor::level(row.stall, options), row.expected);
}

TEST(SystemMemoryPressureMonitorTest, StartsNormalUnderPressureUntilItsFirstSample) {
    testing::TempDir dir;
    dir.write("pressure/memory", "some avg10=90.00 avg60=0 avg300=0 total=1\n");
    SystemMemoryPressureMonitor::Options options;
    options.procRoot = dir.path();
    // No timed poll comes due before current() is read. The monitor must also shut down without
    // waiting out this hour.
    options.pollInterval = std::chrono::hours(1);
    const SystemMemoryPressureMonitor monitor(options);
    EXPECT_EQ(monitor.current(), MemoryPressureLevel::normal);
}

}  // namespace
}  // namespace brivane
