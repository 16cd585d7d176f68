/*
 * Checks that PathRingBuffer serves as a place to look up the newest path: push stores one, pop
 * returns the latest without using it up, and reset empties the buffer until the next push. Two
 * tests go past the ring's size on one thread, and the last mixes pushes and pops from four
 * threads.
 */
#include "scan/path_ring_buffer.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/core/trace.h"

namespace brivane {
namespace {

TEST(PathRingBuffer, PopShowsTheNewestPushUntilTheNextOne) {
    PathRingBuffer ring;
    EXPECT_EQ(ring.pop(), std::nullopt);
    platform::ScopedTraceCapture trace;
    for (int i = 1; i <= 65; ++i)
        ring.push("/p" + std::to_string(i));
    // The 65th push went round to slot 0.
    EXPECT_EQ(trace.lines()[64], "pathRing.push index=64 path=/p65");
    // Popping twice gives the same path, since pop does not consume it. The trace reports index
    // 64, the running push number, not the slot it wrapped to.
    EXPECT_EQ(ring.pop(), "/p65");
    EXPECT_EQ(ring.pop(), "/p65");
    EXPECT_EQ(trace.lines().back(), "pathRing.pop index=64 path=/p65");
    ring.push("/p66");
    EXPECT_EQ(ring.pop(), "/p66");

    ring.reset();
    EXPECT_EQ(ring.pop(), std::nullopt);
    EXPECT_EQ(ring.pop(), std::nullopt);
    ring.push("/after");
    EXPECT_EQ(ring.pop(), "/after");
}

TEST(PathRingBuffer, KeepsShowingTheNewestPathWhenThePushCountStopsGrowing) {
    PathRingBuffer ring(3);
    for (const char* path : {"/a", "/b", "/c", "/d", "/e"})
        ring.push(path);
    EXPECT_EQ(ring.pop(), "/e");
    ring.push("/f");
    EXPECT_EQ(ring.pop(), "/f");
    EXPECT_EQ(ring.pop(), "/f");
    ring.reset();
    EXPECT_EQ(ring.pop(), std::nullopt);
    ring.push("/g");
    EXPECT_EQ(ring.pop(), "/g");
}

TEST(PathRingBuffer, PushesFromManyThreadsLeaveAWholePath) {
    PathRingBuffer ring;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ring, t] {
            for (int i = 0; i < 500; ++i) {
                ring.push("/thread" + std::to_string(t) + "/" + std::to_string(i));
                ring.pop();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    const auto newest = ring.pop();
    ASSERT_TRUE(newest.has_value());
    EXPECT_TRUE(newest->starts_with("/thread")) << *newest;
    // Each thread pushes 0 to 499 in order, so whichever push came last overall was some thread's
    // own final one, such as /thread2/499.
    EXPECT_EQ(newest->substr(newest->size() - 4), "/499");
    EXPECT_EQ(PathRingBuffer::shared(), PathRingBuffer::shared());
}

}  // namespace
}  // namespace brivane
