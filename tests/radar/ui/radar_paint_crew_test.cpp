#include "radar/ui/radar_paint_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>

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

// A helper the system has not run by the time the caller has done the whole frame holds
// the frame up no longer: the round closes without it, and when it runs at last it takes
// no part in the round gone by, whose work is no more.
TEST(RadarPaintCrew, AFrameEndsWithoutAHelperThatHasNotRunYet) {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    RadarPaintCrew crew([&](std::size_t helper) {
        if (helper != 1)
            return;
        std::unique_lock lock(mutex);
        if (released)
            return;
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    const auto release = [&] {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };
    std::atomic<int> ran{0};
    const std::function<void()> work = [&] { ++ran; };
    auto frame = std::async(std::launch::async, [&] { crew.run(2, work); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    // Only a bound on a fault: a frame that waited for the held helper never ends.
    const bool ended = frame.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release();
    frame.wait();
    EXPECT_TRUE(ended) << "the frame waited for a helper that never ran";
    const int first = ran.load();
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 2);  // the caller, and the other helper if it came in time

    // The held helper, running at last, joins the next round and not the closed one.
    std::latch together(3);
    std::atomic<int> second{0};
    crew.run(2, [&] {
        together.arrive_and_wait();
        ++second;
    });
    EXPECT_EQ(second.load(), 3);
    EXPECT_EQ(ran.load(), first);
}

}  // namespace
}  // namespace brivane::radar::ui
