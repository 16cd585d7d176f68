/*
 * Floods the main queue from several threads while the calling thread runs it, then compares what
 * each poster's tasks recorded with the order of posting. The tasks write to locals of this
 * function through references, and the checks read them after the queue has run and the posters
 * are joined.
 */
#include "support/main_queue_checks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"

namespace brivane::testing {

void expectPostsRunOnTheMainThreadInOrderPerPoster(int posters, int perPoster,
                                                   std::chrono::milliseconds patience) {
    std::vector<std::vector<int>> seen(static_cast<std::size_t>(posters));  // main thread only
    int done = 0;
    // Atomic because it counts exactly the tasks that ran on a wrong thread, where several could
    // add at once.
    std::atomic<int> offMain{0};
    std::vector<std::thread> threads;
    for (int poster = 0; poster < posters; ++poster) {
        // `poster` is copied, as the loop changes it while the thread runs.
        threads.emplace_back([&, poster] {
            for (int i = 0; i < perPoster; ++i) {
                platform::mainQueue().async([&, poster, i] {
                    if (!platform::isMainThread()) {
                        ++offMain;
                    }
                    seen[static_cast<std::size_t>(poster)].push_back(i);
                    ++done;
                });
            }
        });
    }
    EXPECT_TRUE(platform::runMainQueueUntil([&] { return done == posters * perPoster; }, patience));
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(offMain, 0);
    std::vector<int> expected(static_cast<std::size_t>(perPoster));
    std::iota(expected.begin(), expected.end(), 0);
    // With three tasks per poster each sequence must be 0, 1, 2; a lost, repeated or swapped task
    // differs. How posters interleave is not checked.
    for (const auto& sequence : seen) {
        EXPECT_EQ(sequence, expected);
    }
}

}  // namespace brivane::testing
