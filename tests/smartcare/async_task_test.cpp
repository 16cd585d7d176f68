/*
 * Checks the coroutine tasks and the virtual scheduler they run on. The tests move the scheduler's
 * clock themselves with advance(), so long sleeps take no real time and can be checked to the
 * millisecond. The coroutines report through references to the test's locals, which have to
 * outlive the task.
 */
#include "shared/async_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/scheduler.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;

TEST(VirtualSchedulerTest, TimersFireInDueOrderAsTheClockMoves) {
    platform::VirtualScheduler scheduler;
    std::vector<std::string> fired;
    scheduler.postMainAfter(200ms, [&] { fired.push_back("b"); });
    scheduler.postBackgroundAfter(platform::QualityOfService::utility, 100ms,
                                  [&] { fired.push_back("a"); });
    // Due at the same time as b and posted after it, so it has to fire after b.
    scheduler.postMainAfter(200ms, [&] { fired.push_back("c"); });
    scheduler.advance(150ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"a"}));
    scheduler.advance(50ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(VirtualSchedulerTest, HeldBackgroundWorkWaitsUntilReleased) {
    platform::VirtualScheduler scheduler;
    scheduler.setBackgroundHeld(true);
    bool ran = false;
    scheduler.postBackground(platform::QualityOfService::userInitiated, [&] { ran = true; });
    // Time alone must not start held work; it takes the explicit release below.
    scheduler.advance(1h);
    EXPECT_FALSE(ran);
    EXPECT_EQ(scheduler.heldBackgroundCount(), 1u);
    EXPECT_TRUE(scheduler.runOneHeldBackground());
    EXPECT_TRUE(ran);
}

Async<int> doubledAfterSleep(int value, std::vector<std::string>& log) {
    co_await sleepFor(500ms);
    log.push_back("slept");
    co_return value * 2;
}

Async<void> body(std::vector<std::string>& log, int& result) {
    log.push_back("start");
    result = co_await doubledAfterSleep(21, log);
    // The awaited coroutine gives 42 and the background step adds 1, which makes 43.
    result += co_await onBackground(platform::QualityOfService::userInitiated, [] { return 1; });
    log.push_back("end");
}

TEST(AsyncTaskTest, RunsStepsOnTheVirtualClock) {
    platform::VirtualScheduler scheduler;
    std::vector<std::string> log;
    int result = 0;
    auto task = spawnTask(scheduler, body(log, result));
    EXPECT_TRUE(log.empty());  // starts on a later turn
    scheduler.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    // One millisecond short of the sleep's end, so nothing new may be logged yet.
    scheduler.advance(499ms);
    EXPECT_EQ(log.size(), 1u);
    scheduler.advance(1ms);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "slept", "end"}));
    EXPECT_EQ(result, 43);
    EXPECT_TRUE(task->isFinished());
}

Async<void> sleeper(bool& interrupted, platform::MonotonicTime& wokeAt) {
    try {
        co_await sleepFor(10s);
    } catch (const CancellationError&) {
        interrupted = true;
    }
    wokeAt = currentTask()->scheduler().now();
    // A cancelled task's further sleeps end at once.
    try {
        co_await sleepFor(10s);
    } catch (const CancellationError&) {
    }
}

TEST(AsyncTaskTest, CancelCutsTheSleepShortAndLaterSleepsFailAtOnce) {
    platform::VirtualScheduler scheduler;
    bool interrupted = false;
    platform::MonotonicTime wokeAt{};
    auto task = spawnTask(scheduler, sleeper(interrupted, wokeAt));
    scheduler.advance(1s);
    const auto cancelledAt = scheduler.now();
    task->cancel();
    // Runs what is ready without moving the clock, so the sleeper has to wake at 1s and not at
    // 10s.
    scheduler.runUntilIdle();
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(wokeAt, cancelledAt);
    EXPECT_TRUE(task->isFinished());
}

Async<void> failing() {
    co_await sleepFor(1ms);
    throw Error("boom");
}

Async<void> catcher(std::string& caught) {
    try {
        co_await failing();
    } catch (const Error& e) {
        caught = e.description();
    }
}

TEST(AsyncTaskTest, ErrorsPropagateToTheAwaiter) {
    platform::VirtualScheduler scheduler;
    std::string caught;
    // The handle is dropped at once, yet the task still has to run to its end.
    spawnTask(scheduler, catcher(caught));
    scheduler.advance(1ms);
    EXPECT_EQ(caught, "boom");
}

// The handle is taken by value, so the coroutine keeps its own while it is suspended.
Async<void> waiter(TaskHandlePtr other, bool& resumed) {
    co_await waitForTask(other);
    resumed = true;
}

TEST(AsyncTaskTest, OneTaskWaitsForAnother) {
    platform::VirtualScheduler scheduler;
    std::vector<std::string> log;
    int result = 0;
    auto first = spawnTask(scheduler, body(log, result));
    bool resumed = false;
    spawnTask(scheduler, waiter(first, resumed));
    scheduler.advance(100ms);
    EXPECT_FALSE(resumed);
    // Together 500ms, the length of the first task's sleep; its remaining steps and the waiter's
    // resumption follow in the same advance.
    scheduler.advance(400ms);
    EXPECT_TRUE(resumed);
}

TEST(OneShotTest, OnlyTheFirstDeliveryCounts) {
    OneShot<int> box;
    EXPECT_TRUE(box.deliver(1));
    EXPECT_FALSE(box.deliver(2));
    EXPECT_FALSE(box.fail(std::make_exception_ptr(Error("late"))));
}

}  // namespace
}  // namespace brivane
