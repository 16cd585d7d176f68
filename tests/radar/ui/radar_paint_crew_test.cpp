#include "radar/ui/radar_paint_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "radar_ui_test_support.h"

namespace brivane::radar::ui {
namespace {

// Every helper asked for runs at the same time as the caller, however few processors
// there are: here each waits until all have come, which a bounded pool would never let
// happen once it is full.
TEST(RadarPaintCrew, EveryHelperRunsAtOnceWithTheCaller) {
    RadarPaintCrew crew;
    const auto rounds = [&] {
        for (const int helpers : {0, 1, 3, 8, 2}) {
            std::latch together(helpers + 1);
            std::atomic<int> ran{0};
            crew.run(helpers, [&] {
                together.arrive_and_wait();
                ++ran;
            });
            EXPECT_EQ(ran.load(), helpers + 1) << helpers << " helpers";
        }
    };
    rounds();
    {
        const testing::ScopedSingleProcessor one;
        rounds();
    }
    EXPECT_EQ(crew.threadCount(), 8u);  // made when first asked for, then kept
}

}  // namespace
}  // namespace brivane::radar::ui
