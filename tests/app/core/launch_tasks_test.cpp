/*
 * Starts the launch tasks with only some of them set, and checks that those run, the first one off
 * the calling thread.
 */
#include "app/core/launch_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace brivane {
namespace {

TEST(LaunchTasks, RunsEveryPluggedTaskInTheBackgroundAndSkipsTheRest) {
    std::atomic<int> ran{0};
    std::atomic<bool> offCaller{true};
    const auto caller = std::this_thread::get_id();
    LaunchTasks tasks;
    tasks.sweepInterruptedJunkRuns = [&] {
        // The flag is stored before the count rises, so once ran reaches 2 the flag already has
        // its final value.
        offCaller = offCaller && std::this_thread::get_id() != caller;
        ++ran;
    };
    tasks.warmUpKnowledgeBase = [&] { ++ran; };
    startLaunchTasks(tasks);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ran < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(offCaller);
}

}  // namespace
}  // namespace brivane
