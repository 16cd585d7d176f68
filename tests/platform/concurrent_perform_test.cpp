/*
 * Checks a parallel loop that calls a function once for each index and returns when all calls are
 * done. The tests count calls per index, call the loop from inside pool tasks, throw from some
 * iterations, and try the variant that stays on the calling thread up to a limit. Counters are
 * atomic wherever iterations may overlap.
 */
#include "platform/dispatch/concurrent_perform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatch_group.h"
#include "platform/dispatch/dispatch_queue.h"

namespace brivane::platform {
namespace {

TEST(ConcurrentPerform, RunsEveryIndexExactlyOnce) {
    // Zero must make no call at all. 7 and 100,003 are prime, so equal blocks of several indices
    // leave a remainder, where an index could be lost or run twice.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7},
                                    std::size_t{1000}, std::size_t{100'003}}) {
        std::vector<std::atomic<int>> hits(count);
        concurrentPerform(count, [&](std::size_t i) { hits[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(hits[i].load(), 1) << i << " of " << count;
    }
}

TEST(ConcurrentPerform, FinishesWhenCalledFromManyPoolThreadsAtOnce) {
    // Every caller is itself a pool task, so helpers may never get a thread: the
    // callers' own iterations must carry the work.
    std::atomic<std::size_t> total{0};
    DispatchGroup group;
    for (int caller = 0; caller < 16; ++caller) {
        group.async(globalQueue(QualityOfService::utility),
                    [&total] { concurrentPerform(64, [&](std::size_t) { total.fetch_add(1); }); });
    }
    // The timeout turns a deadlock into a test failure.
    ASSERT_TRUE(group.wait(std::chrono::seconds(60)));
    EXPECT_EQ(total.load(), 16u * 64u);
}

TEST(ConcurrentPerform, RethrowsTheFirstErrorAfterEveryIterationRan) {
    std::atomic<int> ran{0};
    EXPECT_THROW(concurrentPerform(100,
                                   [&](std::size_t i) {
                                       // Counted before the throw, so the ten failing indices (3,
                                       // 13, up to 93) are included and a total of 100 shows that
                                       // none was skipped.
                                       ran.fetch_add(1);
                                       if (i % 10 == 3)
                                           throw std::runtime_error("iteration failed");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 100);
}

// Up to the limit the iterations run in order on the calling thread; past it, each still
// runs once.
TEST(ConcurrentPerform, AboveItsLimitOnly) {
    const std::thread::id caller = std::this_thread::get_id();
    // The vector and the flag have no lock. That is correct only because a count equal to the
    // limit, 8 of 8, still runs on the calling thread.
    std::vector<std::size_t> order;
    bool onCaller = true;
    concurrentPerformAbove(8, 8, [&](std::size_t i) {
        order.push_back(i);
        onCaller = onCaller && std::this_thread::get_id() == caller;
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(onCaller);
    // 500 is past the limit, so iterations may overlap and the counters are atomic again.
    std::vector<std::atomic<int>> hits(500);
    concurrentPerformAbove(8, hits.size(), [&](std::size_t i) { hits[i].fetch_add(1); });
    for (std::size_t i = 0; i < hits.size(); ++i)
        ASSERT_EQ(hits[i].load(), 1) << i;
}

}  // namespace
}  // namespace brivane::platform
