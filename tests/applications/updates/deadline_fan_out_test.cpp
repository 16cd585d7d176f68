/*
 * Pins what a fan-out does with work that outlives its 0.2 second deadline. Semaphores hold an
 * item past that point, so the result does not depend on how quickly the work runs.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "applications/updates/update_check_support.h"
#include "platform/dispatch/dispatch_semaphore.h"

namespace brivane {
namespace {

TEST(DeadlineFanOutTest, AnAbandonedItemNoLongerReachesTheCallersProgress) {
    std::atomic<int> calls{0};
    platform::DispatchSemaphore started(0);
    platform::DispatchSemaphore release(0);
    platform::DispatchSemaphore finished(0);
    {
        DeadlineFanOut fanOut("com.brivane.tests.fanout", 2, 0.2);
        const UpdateProgress progress = fanOut.guarded([&](const std::string&) { ++calls; });
        fanOut.submit([=] {
            progress("before");
            started.signal();
            release.wait();
            progress("after the phase");
            finished.signal();
        });
        ASSERT_TRUE(started.wait(std::chrono::seconds(5)));
        EXPECT_FALSE(fanOut.wait());
    }
    // Released only after the fan-out is gone, so the second progress call comes from an abandoned
    // item and must be dropped, leaving the count at 1.
    release.signal();
    ASSERT_TRUE(finished.wait(std::chrono::seconds(5)));
    EXPECT_EQ(calls.load(), 1);
}

TEST(DeadlineFanOutTest, ItemsNotStartedByTheDeadlineNeverRun) {
    std::atomic<int> ran{0};
    platform::DispatchSemaphore release(0);
    {
        // With a width of 1 the blocked item keeps the single slot, so the five counting items are
        // still queued at the deadline.
        DeadlineFanOut fanOut("com.brivane.tests.fanout", 1, 0.2);
        fanOut.submit([=] { release.wait(); });
        for (int i = 0; i < 5; ++i)
            fanOut.submit([&ran] { ++ran; });
        EXPECT_FALSE(fanOut.wait());
    }
    release.signal();
    EXPECT_EQ(ran.load(), 0);
}

}  // namespace
}  // namespace brivane
